// A platform that hands every call to another one. A test's, a tool's or a benchmark's
// platform that differs from a working one in a few members derives from it and overrides
// only those.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace morvek {

// The wrapped platform's calls to itself stay its own: its ReadLocalLine reads its own
// keyboard and waits in its own Idle. A wrapper whose line editor must see its overrides
// returns Platform::ReadLocalLine from its own.
class ForwardingPlatform : public Platform {
 public:
  explicit ForwardingPlatform(Platform& inner) : inner_(inner) {}

  ScreenBuffer& screen() override { return inner_.screen(); }
  Console& console() override { return inner_.console(); }
  Keyboard& keyboard() override { return inner_.keyboard(); }
  Clock& clock() override { return inner_.clock(); }
  Files& files() override { return inner_.files(); }
  std::unique_ptr<CommPort> MakePort(int port) override { return inner_.MakePort(port); }
  void Idle(const std::optional<LocalTime>& until, CommPort* port) override {
    inner_.Idle(until, port);
  }
  std::uint32_t RandomSeed() override { return inner_.RandomSeed(); }
  std::string CallerAddress() const override { return inner_.CallerAddress(); }
  bool IsOwnAddress(std::string_view address) const override {
    return inner_.IsOwnAddress(address);
  }
  std::optional<RloginHandshake> RloginCaller() const override { return inner_.RloginCaller(); }
  std::string ReadLocalLine(std::size_t max_length) override {
    return inner_.ReadLocalLine(max_length);
  }

 private:
  Platform& inner_;
};

}  // namespace morvek
