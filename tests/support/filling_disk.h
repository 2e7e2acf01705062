// A disk that fills up at a chosen write, under the real files layer: every write system
// call is counted, and the chosen one writes half of its bytes before the disk is full (or
// none, to see where a write that failed cleanly would leave the files). From then on the
// rest of that write fails with ENOSPC, and so does every write that would grow a file;
// bytes inside a file's present size still land, as their room on the disk is taken.
#pragma once

#include "platform/files.h"

namespace morvek::testing {

class FillingDisk : public DiskWrites {
 public:
  // The disk fills at write number `write_number` from now (-1: never), counted from 0,
  // after half of that write's bytes or none of them.
  void FillAt(int write_number, bool half = true) {
    fill_at_ = write_number;
    half_ = half;
    count_ = 0;
    full_ = false;
    fail_next_ = false;
  }
  int writes() const { return count_; }
  bool full() const { return full_; }

  long Write(int fd, const void* data, std::size_t size, std::int64_t offset) override;

 private:
  int fill_at_ = -1;
  bool half_ = true;
  int count_ = 0;
  bool full_ = false;
  bool fail_next_ = false;
};

}  // namespace morvek::testing
