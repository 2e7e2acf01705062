// A data tool's command run in the test's process: its exit status and what it wrote.
#pragma once

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace morvek::testing {

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// `command` is one of the tool's Run...Command(args, out, err).
template <class Command>
ToolRun RunTool(Command command, const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  ToolRun run;
  run.status = command(args, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

}  // namespace morvek::testing
