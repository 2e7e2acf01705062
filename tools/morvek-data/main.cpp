// morvek-data: the sysop's tool for the game's data files.
//   morvek-data compile <content-dir> <out-dir>
//   morvek-data dump <file>
//   morvek-data check <game-dir or out-dir>
//   morvek-data repair <game-dir>
//   morvek-data balance [--careful | --knowing] <out-dir> [runs [seed]]
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "balance.h"
#include "commands.h"
#include "database_check.h"
#include "dump.h"

namespace {

int Usage() {
  std::cerr << "usage: morvek-data compile <content-dir> <out-dir>\n"
               "       morvek-data dump <file>\n"
               "       morvek-data check <game-dir or out-dir>\n"
               "       morvek-data repair <game-dir>\n"
               "       morvek-data balance [--careful | --knowing] <out-dir> [runs [seed]]\n";
  return 2;
}

int Report(const morvek::data::Faults& faults) {
  for (const auto& f : faults) std::cerr << f.where << ": " << f.what << "\n";
  return faults.empty() ? 0 : 1;
}

}  // namespace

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
    std::cout << morvek::data::DescribeCheck(args[1], checked, faults) << std::flush;
    return Report(faults);
  }
  if (args.size() == 2 && args[0] == "repair") {
    std::vector<std::string> done;
    const auto faults = morvek::data::RepairDatabase(args[1], done);
    for (const auto& line : done) std::cout << line << "\n";
    if (done.empty() && faults.empty()) std::cout << args[1] << ": no torn database files\n";
    return Report(faults);
  }
  if (args.size() >= 2 && args[0] == "balance") {
    morvek::data::BalanceOptions options;
    std::vector<bool> players = {false, true};
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (!rest.empty() && (rest[0] == "--careful" || rest[0] == "--knowing")) {
      players = {rest[0] == "--careful"};
      rest.erase(rest.begin());
    }
    if (rest.empty() || rest.size() > 3) return Usage();
    try {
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
      return Usage();
    } catch (const std::exception& e) {
      std::cerr << e.what() << "\n";
      return 1;
    }
    return 0;
  }
  return Usage();
}
