/*
 * Cuts each write to what a filling disk would take and passes the rest to the real descriptor, so
 * the caller meets a short count first and ENOSPC on its next write.
 */
#include "support/filling_disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace morvek::testing {

long FillingDisk::Write(int fd, const void* data, std::size_t size, std::int64_t offset) {
  const int number = count_++;
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  off_t at = offset;
  if (at < 0) at = (fcntl(fd, F_GETFL) & O_APPEND) != 0 ? st.st_size : lseek(fd, 0, SEEK_CUR);
  std::size_t allowed = size;
  if (number == fill_at_) {
    full_ = true;
    allowed = half_ ? size / 2 : 0;
    // A one-byte write halves to 0 and fails at once, so no failure is left over.
    fail_next_ = allowed > 0;
  } else if (fail_next_) {
    fail_next_ = false;
    allowed = 0;
  } else if (full_ && at + static_cast<off_t>(size) > st.st_size) {
    allowed = st.st_size > at ? static_cast<std::size_t>(st.st_size - at) : 0;
  }
  if (allowed == 0) {
    errno = ENOSPC;
    return -1;
  }
  return offset < 0 ? write(fd, data, allowed) : pwrite(fd, data, allowed, offset);
}

}  // namespace morvek::testing
