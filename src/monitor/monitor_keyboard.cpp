/*
 * Merges two keyboards into one stream of key bytes by choosing a source for every read, local
 * first unless the last byte read was a 0.
 */
#include "monitor/monitor_keyboard.h"

namespace morvek {

MonitorKeyboard::Source MonitorKeyboard::Next() {
  if (after_zero_ == Source::kLocal && local_.KeyWaiting()) return Source::kLocal;
  if (after_zero_ == Source::kMonitor && monitor_.KeyWaiting()) return Source::kMonitor;
  if (local_.KeyWaiting()) return Source::kLocal;
  if (monitor_.KeyWaiting()) return Source::kMonitor;
  return Source::kNone;
}

bool MonitorKeyboard::KeyWaiting() { return Next() != Source::kNone; }

std::uint8_t MonitorKeyboard::ReadKey() {
  const Source from = Next();
  std::uint8_t key = 0;
  if (from == Source::kLocal) {
    key = local_.ReadKey();
  } else if (from == Source::kMonitor) {
    key = monitor_.ReadKey();
  }
  // For 0 then 72 from the monitor, the 0 stores kMonitor and the 72 clears it again.
  after_zero_ = key == 0 ? from : Source::kNone;
  return key;
}

}  // namespace morvek
