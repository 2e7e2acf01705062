// The screen-file typer and its local ANSI interpreter: the input is a screen file, typed to a
// remote caller (who answers every page pause) and onto the sysop's screen, then read as a
// text-line file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "door/screenfile.h"
#include "fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvek;
  fuzz::PrepareWorld();
  fuzz::WriteWorldFile("ansi/fuzz.ans",
                       std::string_view(reinterpret_cast<const char*>(data), size));
  fuzz::RunInGame(std::string(64, '\r'), fuzz::kKnownCaller, [](Game& g) {
    const Text path("ansi\\fuzz.ans");
    ShowTextFile(g.term, path, 22);
    for (int line = 0; line <= 3; ++line) PickTextLine(g.term, g.random, path, line);
  });
  return 0;
}
