// The colour layer over any bytes a door may write (a sysop's screen file holds anything):
// byte 1 is the size of the pieces it is written in (0: one write), the rest the door's
// bytes. Taking the added sequences out must give the door's bytes back, and the layer's
// output, through a fresh layer, must come out unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/colour_layer.h"
#include "support/added_colours.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvek;
  if (size == 0) return 0;
  const std::size_t piece = data[0] == 0 ? size : data[0];
  const std::string_view door(reinterpret_cast<const char*>(data) + 1, size - 1);
  ColourLayer layer;
  std::string sent;
  for (std::size_t at = 0; at < door.size(); at += piece)
    layer.Encode(door.substr(at, piece), sent);
  if (!testing::OnlyColoursAdded(sent, door)) std::abort();
  ColourLayer again;
  std::string twice;
  again.Encode(sent, twice);
  if (twice != sent) std::abort();
  return 0;
}
