// morvek-data: the sysop's tool for the game's data files.
//   morvek-data compile <content-dir> <out-dir>
//   morvek-data dump <file>
//   morvek-data check <game-dir or out-dir>
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "dump.h"

namespace {

int Usage() {
  std::cerr << "usage: morvek-data compile <content-dir> <out-dir>\n"
               "       morvek-data dump <file>\n"
               "       morvek-data check <game-dir or out-dir>\n";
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
    return Report(morvek::data::CompileContent(args[1], args[2]));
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
    const auto faults = morvek::data::CheckInstallation(args[1]);
    if (faults.empty()) std::cout << args[1] << ": no faults found\n";
    return Report(faults);
  }
  return Usage();
}
