// morvek-data: the sysop's tool for the game's data files.
//   morvek-data compile <content-dir> <out-dir>
//   morvek-data dump <file>
//   morvek-data check <game-dir or out-dir>
//   morvek-data repair <game-dir>
//   morvek-data balance [--careful | --knowing] <out-dir> [runs [seed]]
//   morvek-data dorinfo [--dropfile FILE | --user NAME | --login] [--bbs NAME]
//                       [--minutes M] <node-dir>
//   morvek-data accounts <game-dir or account file> [list | approve|lock|delete NAME]
//   morvek-data bbs <game-dir or bbses file> [list | add TAG ADDRESSES NODES | remove TAG]
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "accounts_command.h"
#include "balance.h"
#include "bbs_command.h"
#include "commands.h"
#include "database_check.h"
#include "dump.h"
#include "node_dropfile.h"

namespace {

// Returns the exit status 2 so that callers can write `return Usage()`. A command line that is
// wrong thus differs from work that failed, which this file reports as 1.
int Usage() {
  std::cerr << "usage: morvek-data compile <content-dir> <out-dir>\n"
               "       morvek-data dump <file>\n"
               "       morvek-data check <game-dir or out-dir>\n"
               "       morvek-data repair <game-dir>\n"
               "       morvek-data balance [--careful | --knowing] <out-dir> [runs [seed]]\n"
               "       morvek-data dorinfo [--dropfile FILE | --user NAME | --login] [--bbs NAME]\n"
               "                           [--minutes M] <node-dir>\n"
               "       morvek-data accounts <game-dir or account file> [list]\n"
               "       morvek-data accounts <game-dir or account file> approve|lock|delete <name>\n"
               "       morvek-data bbs <game-dir or bbses file> [list]\n"
               "       morvek-data bbs <game-dir or bbses file> add <tag> <addresses> <nodes>\n"
               "       morvek-data bbs <game-dir or bbses file> remove <tag>\n";
  return 2;
}

// dorinfo: the node's DORINFO1.DEF from a BBS's drop file or a caller without a BBS. Its
// messages are single lines, for the door starter to pass on.
int WriteDorinfo(const std::vector<std::string>& args) {
  morvek::data::NodeDropFileRequest request;
  // Counts the options that say who the caller is. They exclude one another, so a second one, even
  // the same again, leads to the usage text. None at all is let through and left to
  // WriteNodeDropFile.
  int sources = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option that needs a value but stands last matches none of the value branches, and its
    // leading "--" keeps it from being taken as the directory, so it ends at Usage.
    const bool has_value = i + 1 < args.size();
    if (a == "--login") {
      request.login = true;
      ++sources;
    } else if (has_value && a == "--dropfile") {
      // The increment consumes the value, so the loop does not look at it as an argument of its
      // own, even when it begins with "--".
      request.bbs_drop_file = args[++i];
      ++sources;
    } else if (has_value && a == "--user") {
      request.user = args[++i];
      ++sources;
    } else if (has_value && a == "--bbs") {
      request.bbs = args[++i];
    } else if (has_value && a == "--minutes") {
      request.minutes = args[++i];
      // The minutes stay text and are never converted, so their size is not limited here. An empty
      // value, "-5" and "1.5" are refused.
      if (request.minutes.empty() ||
          request.minutes.find_first_not_of("0123456789") != std::string::npos) {
        std::cerr << "--minutes takes a number, not '" << request.minutes << "'\n";
        return 1;
      }
    } else if (i + 1 == args.size() && !a.starts_with("--")) {
      // The node directory is accepted as the last argument and nowhere else; a bare word earlier
      // ends at Usage.
      request.node_dir = a;
    } else {
      return Usage();
    }
  }
  // The directory is still empty when there were no arguments or when the last one was an option
  // or its value.
  if (request.node_dir.empty() || sources > 1) return Usage();
  const std::string message = morvek::data::WriteNodeDropFile(request);
  if (message.empty()) return 0;
  std::cerr << message << "\n";
  return 1;
}

// Writes the faults to stderr, one per line, and turns them into the exit status: 0 for none,
// otherwise 1.
int Report(const morvek::data::Faults& faults) {
  for (const auto& f : faults) std::cerr << f.where << ": " << f.what << "\n";
  return faults.empty() ? 0 : 1;
}

}  // namespace

// The first argument picks the command. The commands with a fixed form also test the argument
// count, so a wrong count matches no branch and falls through to the usage text at the end.
int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "compile") {
    std::string summary;
    const auto faults = morvek::data::CompileContent(args[1], args[2], &summary);
    if (faults.empty()) std::cout << summary << "\n";
    return Report(faults);
  }
  if (args.size() == 2 && args[0] == "dump") {
    std::string error;
    const auto text = morvek::data::DumpFile(args[1], error);
    if (!text) {
      std::cerr << error << "\n";
      return 1;
    }
    std::cout << *text;
    return 0;
  }
  if (args.size() == 2 && args[0] == "check") {
    std::vector<morvek::data::CheckedDir> checked;
    const auto faults = morvek::data::CheckInstallation(args[1], &checked);
    // Flushed so that the description on stdout comes before the fault lines that Report sends to
    // stderr.
    std::cout << morvek::data::DescribeCheck(args[1], checked, faults) << std::flush;
    return Report(faults);
  }
  if (args.size() == 2 && args[0] == "repair") {
    std::vector<std::string> done;
    const auto faults = morvek::data::RepairDatabase(args[1], done);
    for (const auto& line : done) std::cout << line << "\n";
    // Without this line a run that found nothing to cut would print nothing at all.
    if (done.empty() && faults.empty()) std::cout << args[1] << ": no torn database files\n";
    return Report(faults);
  }
  if (args.size() >= 2 && args[0] == "balance") {
    morvek::data::BalanceOptions options;
    // Each entry is a value for options.careful. Both players run by default, the knowing one
    // first; a flag reduces the list to one.
    std::vector<bool> players = {false, true};
    std::vector<std::string> rest(args.begin() + 1, args.end());
    // The flag is recognised directly after "balance" and then removed, so the directory is
    // rest[0] either way.
    if (!rest.empty() && (rest[0] == "--careful" || rest[0] == "--knowing")) {
      players = {rest[0] == "--careful"};
      rest.erase(rest.begin());
    }
    if (rest.empty() || rest.size() > 3) return Usage();
    try {
      // Text that is no number makes stoi throw invalid_argument, which ends in the usage text. A
      // number too large throws out_of_range, which the general handler below prints with status
      // 1.
      if (rest.size() >= 2) options.runs = std::stoi(rest[1]);
      if (rest.size() >= 3) options.seed = static_cast<std::uint32_t>(std::stoul(rest[2]));
      if (options.runs < 1) return Usage();
      for (const bool careful : players) {
        options.careful = careful;
        const auto report = morvek::data::RunBalance(rest[0], options);
        std::cout << (careful ? "\nThe careful player, who knows what the screen shows:\n\n"
                              : "The knowing player, who knows the monsters' numbers:\n\n");
        std::cout << morvek::data::FormatBalanceTable(report);
        std::cout << "\n" << morvek::data::FormatBalanceCounts(report);
      }
    } catch (const std::invalid_argument&) {
      // invalid_argument is itself a std::exception, so its handler has to stand before the
      // general one.
      return Usage();
    } catch (const std::exception& e) {
      std::cerr << e.what() << "\n";
      return 1;
    }
    return 0;
  }
  if (!args.empty() && args[0] == "accounts") {
    // The command name is dropped and the rest is passed on unchecked; the subcommands, their
    // argument counts and the exit status are up to the called function. The same goes for bbs.
    return morvek::data::RunAccountsCommand(std::vector<std::string>(args.begin() + 1, args.end()),
                                            std::cout, std::cerr);
  }
  if (!args.empty() && args[0] == "bbs") {
    return morvek::data::RunBbsCommand(std::vector<std::string>(args.begin() + 1, args.end()),
                                       std::cout, std::cerr);
  }
  if (!args.empty() && args[0] == "dorinfo") {
    return WriteDorinfo(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  // Reached with no arguments, an unknown command or a wrong number of arguments.
  return Usage();
}
