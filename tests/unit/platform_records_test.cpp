/*
 * Tests files of fixed-size records opened through Files::OpenRecords: where records land, which
 * error numbers come back, and how locks keep several nodes from harming each other. Records count
 * from 1, and a write to number 0 appends. Another node is played either by a second open of the
 * same file or by a forked child, with pipes to order the steps. Children leave through _exit, so
 * they never reach the fixture's TearDown, which would delete the directory under the parent.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/files.h"
#include "support/lock_waits.h"

namespace morvek {
namespace {

namespace fs = std::filesystem;

// Record n starts at byte (n - 1) * 8, so record 2 fills bytes 8 to 15.
constexpr std::size_t kSize = 8;

// One byte value throughout, so a record mixed from two writes equals no Rec and shows up in a
// comparison.
std::vector<std::uint8_t> Rec(std::uint8_t fill) { return std::vector<std::uint8_t>(kSize, fill); }

class RecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "morvek-records-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = (dir_ / "players.db").string();
    files_ = MakePosixFiles();
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::unique_ptr<RecordFile> Open(Files::Mode mode = Files::Mode::kCreate) {
    // The default mode makes the file if it is missing; kExisting fails with ENOENT instead.
    return files_->OpenRecords(path_, kSize, mode);
  }
  std::vector<std::uint8_t> ReadRec(RecordFile& f, std::uint32_t n) {
    std::vector<std::uint8_t> out(kSize);
    f.Read(n, out);
    return out;
  }
  // The lock another open file description would meet on the whole file, or F_UNLCK.
  short LockSeenByOthers(short wanted) {
    // A separate open is the point: locks of this kind conflict between open file descriptions,
    // even within one process.
    const int fd = open(path_.c_str(), O_RDWR);
    // Zero start and length span the file from its first byte to the end and beyond. The zeroed
    // l_pid is required by the F_OFD commands.
    struct flock probe {};
    probe.l_type = wanted;
    probe.l_whence = SEEK_SET;
    // Nothing is locked here. The call overwrites probe with a lock that stands in the way, or
    // sets its type to F_UNLCK. A shared probe is stopped by an exclusive lock alone, an exclusive
    // one by either kind.
    EXPECT_EQ(fcntl(fd, F_OFD_GETLK, &probe), 0);
    close(fd);
    return probe.l_type;
  }
  static int ErrorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const FileError& e) {
      return e.error_number;
    }
    // 0 means that nothing was thrown, so expecting an error number also catches a call that
    // wrongly succeeds.
    return 0;
  }

  fs::path dir_;
  std::string path_;
  std::unique_ptr<Files> files_;
};

TEST_F(RecordsTest, WholeRecordsAtTheirPlaces) {
  auto f = Open();
  EXPECT_EQ(f->Count(), 0u);
  EXPECT_EQ(f->Write(0, Rec('a')), 1u);
  EXPECT_EQ(f->Write(0, Rec('b')), 2u);
  EXPECT_EQ(f->Write(0, Rec('c')), 3u);
  // Writing to an existing number replaces that record and returns the same number; the count
  // stays at 3.
  EXPECT_EQ(f->Write(2, Rec('B')), 2u);
  EXPECT_EQ(f->Count(), 3u);
  EXPECT_EQ(ReadRec(*f, 2), Rec('B'));
  EXPECT_EQ(ReadRec(*f, 3), Rec('c'));
  f.reset();
  EXPECT_EQ(fs::file_size(path_), 3 * kSize);
  std::ifstream in(path_, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes, "aaaaaaaaBBBBBBBBcccccccc");

  f = Open(Files::Mode::kExisting);
  f->Truncate();
  EXPECT_EQ(f->Count(), 0u);
  // Numbering starts again at 1 once the file has been emptied.
  EXPECT_EQ(f->Write(0, Rec('z')), 1u);
}

TEST_F(RecordsTest, ErrorsCarryTheirNumbers) {
  EXPECT_EQ(ErrorOf([&] { Open(Files::Mode::kExisting); }), ENOENT);
  auto f = Open();
  f->Write(0, Rec('a'));
  EXPECT_EQ(ErrorOf([&] { ReadRec(*f, 2); }), EIO) << "past the end";
  // Number 0 means "append" to a write but names no record to read.
  EXPECT_EQ(ErrorOf([&] { ReadRec(*f, 0); }), EINVAL);
  // Nine bytes are not a whole number of records. A longer run is fine when its length is a
  // multiple of the size.
  std::vector<std::uint8_t> wrong(kSize + 1);
  EXPECT_EQ(ErrorOf([&] { f->Write(1, wrong); }), EINVAL);
  fs::create_directory(dir_ / "adir");
  EXPECT_EQ(
      ErrorOf([&] { files_->OpenRecords((dir_ / "adir").string(), kSize, Files::Mode::kCreate); }),
      EISDIR);
}

TEST_F(RecordsTest, TruncatedFileIsDamaged) {
  // 19 bytes: two whole records and 3 bytes of a third. Record 2 ends at byte 15 and can still be
  // read, record 3 would need bytes up to 23, and an append would start at 19, which is no
  // record's place.
  std::ofstream(path_, std::ios::binary) << std::string(2 * kSize + 3, 'x');
  auto f = Open(Files::Mode::kExisting);
  EXPECT_EQ(ErrorOf([&] { f->Count(); }), EIO);
  EXPECT_EQ(ErrorOf([&] { f->Write(0, Rec('a')); }), EIO) << "an append would misalign";
  EXPECT_EQ(ErrorOf([&] { ReadRec(*f, 3); }), EIO) << "the cut-short record";
  EXPECT_EQ(ReadRec(*f, 2), Rec('x'));
  EXPECT_EQ(fs::file_size(path_), 2 * kSize + 3) << "nothing was written";
}

TEST_F(RecordsTest, LocksAreReleasedAfterEachCallButHeldByLockWhole) {
  auto f = Open();
  f->Write(0, Rec('a'));
  ReadRec(*f, 1);
  f->Count();
  EXPECT_EQ(LockSeenByOthers(F_RDLCK), F_UNLCK);

  f->LockWhole();
  // The calls made under the whole-file lock must not give it up piecemeal.
  ReadRec(*f, 1);
  f->Write(1, Rec('b'));
  f->Write(0, Rec('c'));
  f->Count();
  EXPECT_EQ(LockSeenByOthers(F_RDLCK), F_WRLCK);
  // Closing the file is what gives up the whole-file lock.
  f.reset();
  EXPECT_EQ(LockSeenByOthers(F_RDLCK), F_UNLCK);
}

// Each call locks its own span: shared to read, exclusive to write, an append and a run that
// grows the file to the end and past it. A call waits for another node whose lock it meets,
// and only for that one.
TEST_F(RecordsTest, EachCallWaitsForTheLocksItMeets) {
  struct Case {
    const char* what;
    short other_type;             // the other node's lock ...
    std::uint32_t other_first;    // ... from this record
    std::uint32_t other_records;  // ... over so many (0: to the end and past it)
    std::function<void(RecordFile&)> call;
    bool waits;
  };
  const auto read = [this](std::uint32_t n) { return [this, n](RecordFile& f) { ReadRec(f, n); }; };
  // Builds a call that writes a run of consecutive records starting at n, or appends when n is 0.
  // Values are captured by copy because the returned function outlives this one. Within this test
  // the two names hide the system calls read and write.
  const auto write = [](std::uint32_t n, int records = 1) {
    return [n, records](RecordFile& f) {
      std::vector<std::uint8_t> run;
      for (int i = 0; i < records; ++i) run.insert(run.end(), kSize, 'w');
      f.Write(n, run);
    };
  };
  // With three records in the file, write(3, 2) covers records 3 and 4, yet it must wait for a
  // lock on record 5 at byte 32, because a growing write locks to the end and past it. The append
  // case locks from byte 24, where record 4 would go, with length 0 for "to the end".
  const Case cases[] = {
      {"counting waits for a writer", F_WRLCK, 2, 1, [](RecordFile& f) { f.Count(); }, true},
      {"a read waits for a writer of its record", F_WRLCK, 2, 1, read(2), true},
      {"a read leaves another reader be", F_RDLCK, 2, 1, read(2), false},
      {"a read leaves the writer of another record be", F_WRLCK, 2, 1, read(1), false},
      {"a write waits for a reader of its record", F_RDLCK, 2, 1, write(2), true},
      {"a write leaves the reader of another record be", F_RDLCK, 2, 1, write(1), false},
      {"a run growing the file waits for a node past its end", F_RDLCK, 5, 1, write(3, 2), true},
      {"an append waits for another append", F_WRLCK, 4, 0, write(0), true},
      {"emptying the file waits for a reader", F_RDLCK, 2, 1, [](RecordFile& f) { f.Truncate(); },
       true},
      {"the whole lock waits for a reader", F_RDLCK, 2, 1, [](RecordFile& f) { f.LockWhole(); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto f = Open();
    // The file is left over from the case before, so it is emptied and refilled. This has to come
    // before the other node's lock, which would hold up these writes.
    f->Truncate();
    for (int i = 0; i < 3; ++i) f->Write(0, Rec('a'));
    testing::OtherNodesLock other(path_, c.other_type, (c.other_first - 1) * kSize,
                                  c.other_records * kSize);
    EXPECT_EQ(testing::WaitsForLock(path_, other, [&] { c.call(*f); }), c.waits);
  }
}

TEST_F(RecordsTest, LockWholeKeepsAnotherProcessWaiting) {
  Open()->Write(0, Rec('a'));
  // go lets the parent start the child, done carries the child's answer back.
  int go[2], done[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(done), 0);
  // Forked before the parent opens the file, so the child shares no descriptor with it.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(go[1]);
    close(done[0]);
    char c;
    // Waits for the parent's signal. Exit status 2 means that it never came, 1 that a file call
    // failed.
    if (read(go[0], &c, 1) != 1) _exit(2);
    try {
      auto files = MakePosixFiles();
      auto g = files->OpenRecords(path_, kSize, Files::Mode::kExisting);
      std::vector<std::uint8_t> out(kSize);
      g->Read(1, out);
      const char seen = static_cast<char>(out[0]);
      (void)!write(done[1], &seen, 1);
    } catch (const FileError&) {
      _exit(1);
    }
    _exit(0);
  }
  close(go[0]);
  close(done[1]);
  auto f = Open(Files::Mode::kExisting);
  f->LockWhole();
  // Sent only once the lock is held; a child started earlier could read the record quite properly
  // before it.
  ASSERT_EQ(write(go[1], "g", 1), 1);
  pollfd p{done[0], POLLIN, 0};
  // poll returns 0 when the 200 milliseconds pass with no answer, which is the sign that the child
  // is waiting.
  EXPECT_EQ(poll(&p, 1, 200), 0) << "the reader got past the whole-file lock";
  // Changed while the lock is still held, so the child has to report b; an a would mean that it
  // read before the release.
  f->Write(1, Rec('b'));
  f.reset();
  char seen = 0;
  EXPECT_EQ(read(done[0], &seen, 1), 1);
  EXPECT_EQ(seen, 'b');
  close(go[1]);
  close(done[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(RecordsTest, ARunOfRecordsWaitsForAReaderOfAnyOfThem) {
  Open()->Write(0, Rec('a'));
  Open()->Write(0, Rec('a'));
  // Another node in the middle of reading record 2.
  const int reader = open(path_.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  // Bytes 8 to 15, so record 1 stays free: a write that locked just the first record of its run
  // would get through.
  lock.l_start = kSize;
  lock.l_len = kSize;
  ASSERT_EQ(fcntl(reader, F_OFD_SETLK, &lock), 0);

  int done[2];
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(done[0]);
    // After fork both processes hold the same open file, and its lock lasts until the last copy is
    // closed. Without this close the parent's own close would release nothing, and the child would
    // wait on a lock it was keeping alive itself.
    close(reader);  // the lock belongs to the parent's open file only
    try {
      std::vector<std::uint8_t> run = Rec('b');
      run.insert(run.end(), kSize, 'b');
      // 16 bytes from record 1 on, so a single call covers records 1 and 2.
      MakePosixFiles()->OpenRecords(path_, kSize, Files::Mode::kExisting)->Write(1, run);
    } catch (const FileError&) {
      _exit(1);
    }
    (void)!write(done[1], "w", 1);
    _exit(0);
  }
  close(done[1]);
  pollfd p{done[0], POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 200), 0) << "the run was written under a reader of its second record";
  close(reader);
  char c = 0;
  // The parent has closed its copy of the write end, so if the child fails this read returns 0
  // instead of hanging.
  EXPECT_EQ(read(done[0], &c, 1), 1);
  close(done[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  auto f = Open(Files::Mode::kExisting);
  EXPECT_EQ(ReadRec(*f, 2), Rec('b'));
}

TEST_F(RecordsTest, AppendsFromTwoProcessesNeverCollide) {
  // Both writers open with kExisting, so the file has to be there before the fork.
  Open();  // create it
  constexpr int kEach = 300;
  auto append = [&](std::uint8_t fill) {
    auto files = MakePosixFiles();
    for (int i = 0; i < kEach; ++i) {
      // Reopens the file for each record, as separate short visits by two nodes would, so the
      // appends of both processes can interleave.
      files->OpenRecords(path_, kSize, Files::Mode::kExisting)->Write(0, Rec(fill));
    }
  };
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    try {
      append('c');
    } catch (const FileError&) {
      _exit(1);
    }
    _exit(0);
  }
  append('p');
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  auto f = Open(Files::Mode::kExisting);
  // 600 records: two appends that picked the same place would leave fewer.
  ASSERT_EQ(f->Count(), 2u * kEach);
  int parent = 0, other = 0;
  for (std::uint32_t n = 1; n <= f->Count(); ++n) {
    const auto r = ReadRec(*f, n);
    ASSERT_TRUE(r == Rec('p') || r == Rec('c')) << "record " << n << " is torn";
    (r[0] == 'p' ? parent : other)++;
  }
  // Equal shares show that no record of one writer was replaced by the other's.
  EXPECT_EQ(parent, kEach);
  EXPECT_EQ(other, kEach);
}

}  // namespace
}  // namespace morvek
