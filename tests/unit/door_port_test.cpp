// The door's comm port: speed codes, a port that cannot be opened, the line parameters.
#include <gtest/gtest.h>

#include "door/port.h"
#include "support/game_fixture.h"

namespace morvek {
namespace {

TEST(DoorPort, SpeedCodes) {
  const struct {
    std::uint32_t speed;
    int code;
  } cases[] = {
      {600, 3},   {1200, 4},   {2400, 5}, {4800, 6}, {9600, 7},  {19200, 0}, {38400, 1},
      {57600, 1}, {115200, 1}, {300, 2},  {0, 2},    {14400, 2}, {38399, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(SpeedCode(c.speed), c.code) << c.speed;
}

TEST(DoorPort, APortThatCannotBeOpenedIsMissing) {
  testing::TempGameDir dir;
  testing::FakePlatform platform;
  platform.caller().SetOpens(false);
  auto game = testing::MakeGame(platform);  // local: port 0, speed 0
  EXPECT_TRUE(game->term.door.port_missing);
  EXPECT_EQ(game->term.door.time_warning, TimeWarning::kArmed);
  EXPECT_EQ(platform.last_port_number(), 0);
  EXPECT_EQ(platform.caller().parameter_byte(), 0x43);  // still issued
  SendByte(game->term, 'x');  // the layer above never sends locally; the port operation just passes it on
  ClosePort(game->term);
  EXPECT_TRUE(platform.caller().closed());
}

TEST(DoorPort, RemotePortParameters) {
  testing::TempGameDir dir;
  testing::FakePlatform platform;
  auto game = testing::MakeGame(platform, {.remote = true, .line_speed = 2400, .port = 1});
  EXPECT_FALSE(game->term.door.port_missing);
  EXPECT_EQ(platform.last_port_number(), 1);
  EXPECT_EQ(platform.caller().line_speed(), 2400u);
  EXPECT_EQ(platform.caller().parameter_byte(), 0xA3);
  platform.caller().Type("k");
  ASSERT_TRUE(ByteWaiting(game->term));
  EXPECT_EQ(ReceiveByte(game->term), 'k');
  EXPECT_TRUE(CarrierPresent(game->term));
  platform.caller().DropCarrier();
  EXPECT_FALSE(CarrierPresent(game->term));
}

}  // namespace
}  // namespace morvek
