/*
 * Drives TByteFile against real files, devices and pipes, and checks both what the handle answers
 * and which bytes reach the disk. Steps return no status: a failing one leaves a code that
 * PendingIOResult() shows and IOResult() hands out and clears. Because written bytes wait in a
 * buffer, a full disk often shows only at a later seek, large block or close. Faults injected
 * through the faults namespace count steps and make a chosen one fail or kill the process. The
 * code and the fault settings outlive a handle, so the fixture clears both around each test.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/ByteFile.h"
#include "platform/Faults.h"
#include "platform/InOut.h"
#include "support/Files.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testsupport::Bytes;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

// The buffer size the tests build their edge cases around. It has to agree with the handle's own
// buffer, or the runs that are meant to cross its end no longer do.
constexpr std::int64_t kBuffer = 64 * 1024;

// The second term keeps the bytes from repeating every 256. Index 0 gives 0, while index 65536
// gives 0 + 261, which is 5 as a byte, so data shifted by a whole buffer is noticed.
Bytes Pattern(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return b;
}

// Each test gets a fresh directory and clean global state.
class ByteFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    faults::Clear();
    // Called for its effect: reading the code sets it back to 0.
    IOResult();
  }
  // Runs even when an assertion ended the test early, so a fault still armed cannot hit the next
  // test.
  void TearDown() override {
    faults::Clear();
    IOResult();
  }
  std::string File(const std::string& name) const { return dir.File(name); }

  // Writes the bytes through a handle, one per step, checking each step.
  void WriteThrough(TByteFile& f, const Bytes& bytes) {
    for (std::uint8_t b : bytes) f.WriteByte(b);
    // Looks at the code without clearing it. A failed ASSERT leaves only this helper, not the test
    // that called it.
    ASSERT_EQ(PendingIOResult(), 0);
  }
  // A byte that could not be read is appended as 0, so the result has n bytes in any case. The
  // check is an EXPECT because ASSERT cannot be used in a function that returns a value.
  Bytes ReadThrough(TByteFile& f, std::size_t n) {
    Bytes out;
    for (std::size_t i = 0; i < n; ++i) {
      std::uint8_t b = 0;
      f.ReadByte(b);
      out.push_back(b);
    }
    EXPECT_EQ(PendingIOResult(), 0);
    return out;
  }

  testsupport::TempDir dir;
};

// --- opening, erasing and the error codes of real failures ---------------

enum class Step { Reset, Rewrite, Erase };

// The handle must have its name already. The code is left pending for the caller to read.
void RunStep(TByteFile& f, Step s) {
  switch (s) {
    case Step::Reset: f.Reset(); break;
    case Step::Rewrite: f.Rewrite(); break;
    case Step::Erase: f.Erase(); break;
  }
}

TEST_F(ByteFileTest, OpenAndEraseFailuresGiveTheirCodes) {
  WriteBytes(File("plain"), {1, 2, 3});
  fs::create_directory(File("dir"));
  // A link that points to itself, so resolving it ends in ELOOP.
  fs::create_symlink(File("loop"), File("loop"));
  // Longer than the 255 bytes that common Linux file systems allow for one name.
  const std::string longName = File(std::string(300, 'x'));
  const struct {
    const char* what;
    std::string path;
    Step step;
    // Something that does not exist gives 2, an unusable path 3 and a directory taken for a file
    // 5. The link loop shows the other form: 1000 plus the errno value.
    int code;
  } cases[] = {
      {"missing file, open", File("none.tdb"), Step::Reset, 2},
      {"missing file, erase", File("none.tdb"), Step::Erase, 2},
      {"missing directory, open", File("nodir/a.tdb"), Step::Reset, 2},
      {"missing directory, create", File("nodir/a.tdb"), Step::Rewrite, 2},
      {"file as directory, open", File("plain/a.tdb"), Step::Reset, 3},
      {"file as directory, create", File("plain/a.tdb"), Step::Rewrite, 3},
      {"name too long, create", longName, Step::Rewrite, 3},
      {"directory, open", File("dir"), Step::Reset, 5},
      {"directory, create", File("dir"), Step::Rewrite, 5},
      {"directory, erase", File("dir"), Step::Erase, 5},
      {"symlink loop, open", File("loop"), Step::Reset, 1000 + ELOOP},
      {"empty path, open", "", Step::Reset, 2},
      {"empty path, create", "", Step::Rewrite, 2},
      {"empty path, erase", "", Step::Erase, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new handle per case, so nothing carries over from the case before.
    TByteFile f;
    f.Assign(c.path);
    RunStep(f, c.step);
    EXPECT_EQ(IOResult(), c.code);
    EXPECT_FALSE(f.IsOpen());
  }
  // The refused steps must have no side effects: the file keeps its bytes although it was used as
  // a directory, and creating a file does not create its directory.
  EXPECT_EQ(ReadBytes(File("plain")), (Bytes{1, 2, 3}));
  EXPECT_TRUE(fs::is_directory(File("dir")));
  EXPECT_FALSE(fs::exists(File("nodir")));
}

TEST_F(ByteFileTest, ResetOpensExistingAtStartAndRewriteEmpties) {
  WriteBytes(File("a"), {9, 8, 7});
  TByteFile f;
  f.Assign(File("a"));
  EXPECT_EQ(f.Name(), File("a"));
  f.Reset();
  EXPECT_EQ(f.FilePos(), 0);
  EXPECT_EQ(f.FileSize(), 3);
  EXPECT_EQ(ReadThrough(f, 3), (Bytes{9, 8, 7}));
  f.Close();
  EXPECT_EQ(IOResult(), 0);

  // Close keeps the name, so the handle can be opened again without another Assign.
  f.Rewrite();
  EXPECT_EQ(f.FileSize(), 0);
  EXPECT_TRUE(f.Eof());
  f.Close();
  EXPECT_EQ(IOResult(), 0);
  EXPECT_TRUE(ReadBytes(File("a")).empty());

  f.Assign(File("new"));
  f.Rewrite();
  f.WriteByte(42);
  f.Close();
  EXPECT_EQ(IOResult(), 0);
  EXPECT_EQ(ReadBytes(File("new")), Bytes{42});

  // Erase works by name on a handle that is already closed.
  f.Erase();
  EXPECT_EQ(IOResult(), 0);
  EXPECT_FALSE(fs::exists(File("new")));
}

// Root ignores permission bits, so the steps run without its privileges.
TEST_F(ByteFileTest, ReadOnlyFileCannotBeOpenedCreatedOrErased) {
  const std::string path = File("ro.tdb");
  WriteBytes(path, {1, 2, 3});
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // The directory itself lets anybody remove and create files.
  fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::others_exec |
                                  fs::perms::others_write | fs::perms::others_read);
  for (Step s : {Step::Reset, Step::Rewrite, Step::Erase}) {
    SCOPED_TRACE(static_cast<int>(s));
    const auto run = testsupport::RunWithoutPrivileges(path, [&] {
      TByteFile f;
      f.Assign(path);
      RunStep(f, s);
      // The code is handed back as the result of the callback, and run.code carries it to the
      // checks below.
      return IOResult();
    });
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    // Erase is refused too, although the directory would allow the removal. The file's own
    // permissions decide.
    EXPECT_EQ(run.code, 5);
    EXPECT_EQ(ReadBytes(path), (Bytes{1, 2, 3}));
  }
}

TEST_F(ByteFileTest, TooManyOpenFilesGives4) {
  WriteBytes(File("a"), {1});
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit low = old;
  // A low limit keeps the loop below short; only the soft limit changes, so it can be raised
  // again.
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> fds;
  // Takes descriptors until open() fails, which leaves none for the Reset under test.
  for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) fds.push_back(fd);
  TByteFile f;
  f.Assign(File("a"));
  f.Reset();
  // The code is taken first; then the descriptors and the limit are given back, so that the checks
  // and the removal of the directory can open files again.
  int code = IOResult();
  for (int fd : fds) close(fd);
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_EQ(code, 4);
  EXPECT_FALSE(f.IsOpen());
}

// --- failures that show only when buffered bytes are written ------------

TEST_F(ByteFileTest, FullDeviceReportsDiskFullAtTheFlushingStep) {
  if (access("/dev/full", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  TByteFile f;
  f.Assign("/dev/full");
  f.Reset();
  ASSERT_EQ(IOResult(), 0);
  f.WriteByte(1);
  f.WriteByte(2);
  EXPECT_EQ(PendingIOResult(), 0);  // still buffered
  // Seek has to write the two waiting bytes out first, and the device refuses each write as if the
  // disk were full.
  f.Seek(0);
  EXPECT_EQ(IOResult(), 101);

  f.WriteByte(3);
  EXPECT_EQ(PendingIOResult(), 0);
  f.Close();
  EXPECT_EQ(IOResult(), 101);
  // A Close that fails still lets go of the file.
  EXPECT_FALSE(f.IsOpen());

  // The destructor writes what is left but keeps quiet about it.
  {
    TByteFile g;
    g.Assign("/dev/full");
    g.Rewrite();
    g.WriteByte(4);
    ASSERT_EQ(IOResult(), 0);
  }
  EXPECT_EQ(PendingIOResult(), 0);
}

// Lowers the file size limit for the process and restores it afterwards.
class FileSizeLimit {
 public:
  // The limit holds from construction to destruction, for all files the process writes. Check ok()
  // before relying on it.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lim = old_;
    lim.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &lim) == 0;
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error that the handle can report.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  bool ok() const { return ok_; }

 private:
  rlimit old_{};
  bool ok_ = false;
  void (*oldHandler_)(int) = nullptr;
};

TEST_F(ByteFileTest, FileTooLargeIsDiskFullAtClose) {
  const std::string path = File("big.tdb");
  {
    FileSizeLimit limit(100);
    ASSERT_TRUE(limit.ok());
    TByteFile f;
    f.Assign(path);
    f.Rewrite();
    WriteThrough(f, Pattern(200));
    // The size counts bytes still in the buffer, so it says 200 although the disk will take only
    // 100.
    EXPECT_EQ(f.FileSize(), 200);
    f.Close();
    EXPECT_EQ(IOResult(), 101);
    EXPECT_FALSE(f.IsOpen());
  }
  Bytes expected = Pattern(100);
  // What fitted before the limit stays in the file; the failing Close does not undo it.
  EXPECT_EQ(ReadBytes(path), expected);
}

TEST_F(ByteFileTest, PartlyWrittenRecordCanBeCutOffOnAFullDisk) {
  const std::string path = File("cut.tdb");
  FileSizeLimit limit(100);
  ASSERT_TRUE(limit.ok());
  TByteFile f;
  f.Assign(path);
  f.Rewrite();
  WriteThrough(f, Pattern(96));
  f.Seek(96);  // the first 96 bytes reach the disk
  ASSERT_EQ(IOResult(), 0);
  WriteThrough(f, Bytes(8, 0xEE));
  f.Seek(96);  // only 4 of the 8 bytes fit
  EXPECT_EQ(IOResult(), 101);
  // The position is where the seek wanted to go, although the seek reported a failure. The
  // Truncate that follows depends on this: it cuts at 96 and removes the 4 bytes that got through.
  EXPECT_EQ(f.FilePos(), 96);
  f.Truncate();
  EXPECT_EQ(f.FileSize(), 96);
  f.Close();
  // Nothing is left to write, so the bytes that failed do not come back at Close.
  EXPECT_EQ(IOResult(), 0);
  EXPECT_EQ(ReadBytes(path), Pattern(96));
}

// --- sharing -------------------------------------------------------------

TEST_F(ByteFileTest, HeldFileRefusesEveryFurtherWriterInTheSameProcess) {
  const std::string path = File("held.tdb");
  const Bytes content = Pattern(20);
  // Both ways of opening must lock the file, not only the one that empties it.
  for (Step holdBy : {Step::Reset, Step::Rewrite}) {
    SCOPED_TRACE(static_cast<int>(holdBy));
    WriteBytes(path, content);
    TByteFile holder;
    holder.Assign(path);
    RunStep(holder, holdBy);
    ASSERT_EQ(IOResult(), 0);
    // Rewrite has just emptied the file, so the content is put back for the comparisons below.
    if (holdBy == Step::Rewrite) WriteThrough(holder, content);
    holder.Seek(0);  // flushes, so the disk shows what the holder wrote

    for (Step s : {Step::Reset, Step::Rewrite, Step::Erase}) {
      TByteFile other;
      other.Assign(path);
      RunStep(other, s);
      // The lock must work between two handles of one process. Record locks that belong to the
      // process as a whole would let the second handle in.
      EXPECT_EQ(IOResult(), 32) << static_cast<int>(s);
      EXPECT_FALSE(other.IsOpen());
    }
    // Also shows that a refused Rewrite did not empty the file: the lock has to be won before the
    // content is touched.
    EXPECT_EQ(ReadBytes(path), content);  // plain readers may still read
    EXPECT_EQ(ReadThrough(holder, 20), content);

    holder.Close();
    ASSERT_EQ(IOResult(), 0);
    // Close must give up the lock, or this open would be refused as well.
    TByteFile later;
    later.Assign(path);
    later.Reset();
    EXPECT_EQ(IOResult(), 0);
    later.Close();
  }
}

TEST_F(ByteFileTest, FileHeldByAnotherProcessCannotBeOpenedOrErased) {
  const std::string path = File("shared.tdb");
  const Bytes content = Pattern(30);
  WriteBytes(path, content);
  // One pipe tells the parent that the child holds the file, the other tells the child to let go.
  // Without them the parent could try before the lock exists or after it is gone.
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    TByteFile f;
    f.Assign(path);
    f.Reset();
    char c = IOResult() == 0 ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(2);
    // Blocks with the file held until the parent has finished its attempts.
    if (read(release[0], &c, 1) != 1) _exit(3);
    f.Close();
    // _exit skips the destructors and the rest of the test run, which belong to the parent; a
    // normal return would carry on with the tests in the child as well.
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');

  for (Step s : {Step::Reset, Step::Rewrite, Step::Erase}) {
    TByteFile f;
    f.Assign(path);
    RunStep(f, s);
    EXPECT_EQ(IOResult(), 32) << static_cast<int>(s);
    EXPECT_FALSE(f.IsOpen());
  }
  EXPECT_EQ(ReadBytes(path), content);

  ASSERT_EQ(write(release[1], "x", 1), 1);
  int status = 0;
  // Waiting for the child to end makes sure its lock is gone before the Erase below.
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);

  TByteFile f;
  f.Assign(path);
  f.Erase();
  EXPECT_EQ(IOResult(), 0);
  EXPECT_FALSE(fs::exists(path));
}

// --- buffered reads and writes ---------------------------------------------

TEST_F(ByteFileTest, RunsAcrossTheBufferSizeReadBackExactly) {
  const std::string path = File("run.tdb");
  // 196731 bytes: three full buffers and a partly filled fourth.
  const Bytes content = Pattern(3 * kBuffer + 123);
  TByteFile f;
  f.Assign(path);
  f.Rewrite();
  WriteThrough(f, content);
  EXPECT_EQ(f.FileSize(), static_cast<std::int64_t>(content.size()));
  EXPECT_EQ(f.FilePos(), static_cast<std::int64_t>(content.size()));
  EXPECT_TRUE(f.Eof());

  // A value that would show if the failed read below wrote to its argument.
  std::uint8_t b = 0x55;
  f.ReadByte(b);  // at the end
  // Reading at the end gives 100 and moves nothing.
  EXPECT_EQ(IOResult(), 100);
  EXPECT_EQ(b, 0x55);
  EXPECT_EQ(f.FilePos(), static_cast<std::int64_t>(content.size()));

  f.Seek(0);
  EXPECT_FALSE(f.Eof());
  EXPECT_EQ(ReadThrough(f, content.size()), content);
  EXPECT_TRUE(f.Eof());
  f.Close();
  EXPECT_EQ(IOResult(), 0);
  EXPECT_EQ(ReadBytes(path), content);

  // And once more through a fresh handle, stopping at each end test.
  f.Reset();
  Bytes back;
  // Eof turns true exactly behind the last byte, so the loop never makes a read that fails.
  while (!f.Eof()) {
    f.ReadByte(b);
    back.push_back(b);
  }
  EXPECT_EQ(IOResult(), 0);
  EXPECT_EQ(back, content);
  f.Close();
}

TEST_F(ByteFileTest, WritesInsideReadBytesAreSeenAtOnce) {
  const std::string path = File("mixed.tdb");
  Bytes model = Pattern(100);
  WriteBytes(path, model);
  TByteFile f;
  f.Assign(path);
  f.Reset();
  EXPECT_EQ(ReadThrough(f, 10), Bytes(model.begin(), model.begin() + 10));
  // Reads and writes share one position. These bytes replace 10 to 12, the next read starts at 13,
  // and the single write after it lands on 18.
  WriteThrough(f, {0xA0, 0xA1, 0xA2});
  EXPECT_EQ(ReadThrough(f, 5), Bytes(model.begin() + 13, model.begin() + 18));
  WriteThrough(f, {0xB0});
  for (int i = 0; i < 3; ++i) model[10 + i] = static_cast<std::uint8_t>(0xA0 + i);
  model[18] = 0xB0;
  // Overwriting does not grow the file.
  EXPECT_EQ(f.FileSize(), 100);
  f.Seek(0);
  EXPECT_EQ(ReadThrough(f, 100), model);
  f.Close();
  EXPECT_EQ(IOResult(), 0);
  EXPECT_EQ(ReadBytes(path), model);
}

TEST_F(ByteFileTest, SeekBeyondTheEndThenWriteLeavesZeroGap) {
  const std::string path = File("gap.tdb");
  TByteFile f;
  f.Assign(path);
  f.Rewrite();
  f.WriteByte(0xAA);
  // Position 70536, beyond the reach of the buffer that holds the first byte.
  const std::int64_t far = kBuffer + 5000;
  f.Seek(far);
  EXPECT_EQ(f.FileSize(), 1);  // a seek alone does not grow the file
  EXPECT_TRUE(f.Eof());
  f.WriteByte(0xBB);
  // The write makes the file reach from 0 to 70536, and the bytes between the two written ones
  // read as zero.
  EXPECT_EQ(f.FileSize(), far + 1);
  f.Seek(1);
  // Starts as 1, so the 0 expected below must have come from the file.
  std::uint8_t b = 1;
  f.ReadByte(b);
  EXPECT_EQ(b, 0);
  f.Close();
  EXPECT_EQ(IOResult(), 0);

  Bytes expected(static_cast<std::size_t>(far + 1), 0);
  expected.front() = 0xAA;
  expected.back() = 0xBB;
  EXPECT_EQ(ReadBytes(path), expected);
}

TEST_F(ByteFileTest, TruncateCutsAtThePosition) {
  const std::string path = File("cut.tdb");
  const Bytes content = Pattern(2 * kBuffer);
  WriteBytes(path, content);
  TByteFile f;
  f.Assign(path);
  f.Reset();
  ReadThrough(f, 40);  // the buffer now holds bytes on both sides of the cut
  f.Seek(30);
  f.Truncate();
  EXPECT_EQ(f.FileSize(), 30);
  EXPECT_TRUE(f.Eof());
  std::uint8_t b = 0;
  f.ReadByte(b);
  EXPECT_EQ(IOResult(), 100);
  // Bytes written behind the cut are not mixed up with the old ones.
  WriteThrough(f, {1, 2});
  f.Seek(28);
  // The read crosses the cut: 28 and 29 are old bytes, 30 and 31 new ones, and 32 is the end.
  // Bytes from before the cut, still in memory, must not show up there.
  EXPECT_EQ(ReadThrough(f, 4), (Bytes{content[28], content[29], 1, 2}));
  f.ReadByte(b);
  EXPECT_EQ(IOResult(), 100);
  f.Close();
  EXPECT_EQ(IOResult(), 0);

  Bytes expected(content.begin(), content.begin() + 30);
  expected.push_back(1);
  expected.push_back(2);
  EXPECT_EQ(ReadBytes(path), expected);
}

// --- block steps ---------------------------------------------------------

TEST_F(ByteFileTest, BlockReadGivesWhatIsThereUpToTheCount) {
  const std::string path = File("blocks.tdb");
  const Bytes content = Pattern(3 * kBuffer + 123);
  const auto size = static_cast<std::int64_t>(content.size());
  WriteBytes(path, content);
  const struct {
    std::int64_t at;
    std::size_t count;
    std::size_t done;
  } cases[] = {
      {0, 0, 0},
      {0, 100, 100},
      {kBuffer - 3, 10, 10},  // across the end of the first buffer load
      {5, 2 * kBuffer, 2 * kBuffer},
      {0, static_cast<std::size_t>(size) + 1000, static_cast<std::size_t>(size)},
      {size - 5, 100, 5},
      {size - 5, 3 * kBuffer, 5},
      {size, 1, 0},  // at the end, and beyond it: nothing, and no failure
      {size + 10, 2 * kBuffer, 0},
  };
  TByteFile f;
  f.Assign(path);
  f.Reset();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " at " << c.at);
    f.Seek(c.at);
    // One byte more than asked for, filled with a mark, to catch a read that writes too far.
    Bytes got(c.count + 1, 0xEE);
    // A value no case expects, so the call has to set it even when it reads nothing.
    std::size_t done = 12345;
    f.BlockRead(got.data(), c.count, done);
    EXPECT_EQ(IOResult(), 0);
    ASSERT_EQ(done, c.done);
    // A start beyond the end is pulled back to the end; an iterator past it would be invalid even
    // for comparing nothing.
    const auto from = content.begin() + std::min(c.at, size);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(done), from));
    EXPECT_EQ(got[done], 0xEE);  // nothing beyond what was read
    // The position moves by what was read, not by what was asked: 100 bytes asked for 5 before the
    // end move it by 5.
    EXPECT_EQ(f.FilePos(), c.at + static_cast<std::int64_t>(done));
  }
  f.Close();
  EXPECT_EQ(IOResult(), 0);
}

// A block over bytes the buffer holds must neither read stale bytes nor let
// stale ones reach the disk later.
TEST_F(ByteFileTest, BlocksAndBufferedBytesSeeEachOther) {
  const std::string path = File("overlap.tdb");
  Bytes model = Pattern(4 * kBuffer);
  WriteBytes(path, model);
  TByteFile f;
  f.Assign(path);
  f.Reset();
  EXPECT_EQ(ReadThrough(f, 10), Bytes(model.begin(), model.begin() + 10));  // loads a buffer
  WriteThrough(f, {0xA0, 0xA1});  // dirty bytes inside it
  model[10] = 0xA0;
  model[11] = 0xA1;

  // A large block over the buffered bytes, read past the buffer, sees them.
  f.Seek(8);
  Bytes got(2 * kBuffer);
  std::size_t done = 0;
  // Covers bytes 10 and 11, which so far exist only in the buffer. A block fetched straight from
  // the disk would return their old values.
  f.BlockRead(got.data(), got.size(), done);
  ASSERT_EQ(done, got.size());
  EXPECT_TRUE(std::equal(got.begin(), got.end(), model.begin() + 8));

  // A large block over the buffered bytes goes to the disk at once; bytes
  // read afterwards are the new ones.
  f.Seek(4);
  const Bytes big(kBuffer + 100, 0xC3);
  // Covers 4 to 65639, including the changed bytes 10 and 11. If the buffer still counted them as
  // unwritten, a later flush would put them back over this block.
  f.BlockWrite(big.data(), big.size(), done);
  ASSERT_EQ(done, big.size());
  std::copy(big.begin(), big.end(), model.begin() + 4);
  EXPECT_EQ(f.FilePos(), 4 + static_cast<std::int64_t>(big.size()));
  f.Seek(0);
  EXPECT_EQ(ReadThrough(f, 20), Bytes(model.begin(), model.begin() + 20));

  // A small block lands in the buffer and is read back from it.
  f.Seek(kBuffer);
  const Bytes small = {1, 2, 3, 4, 5};
  f.BlockWrite(small.data(), small.size(), done);
  ASSERT_EQ(done, small.size());
  std::copy(small.begin(), small.end(), model.begin() + kBuffer);
  f.Seek(kBuffer - 2);
  // Nine bytes from 65534: two of the large block, the five just written, and two more of the
  // large block.
  EXPECT_EQ(ReadThrough(f, 9), Bytes(model.begin() + kBuffer - 2, model.begin() + kBuffer + 7));
  EXPECT_EQ(f.FileSize(), static_cast<std::int64_t>(model.size()));
  f.Close();
  EXPECT_EQ(IOResult(), 0);
  EXPECT_EQ(ReadBytes(path), model);
}

TEST_F(ByteFileTest, BlockWriteBeyondTheEndGrowsTheFileWithAZeroGap) {
  const std::string path = File("grow.tdb");
  TByteFile f;
  f.Assign(path);
  f.Rewrite();
  const Bytes small = {7, 8, 9};
  const Bytes big = Pattern(2 * kBuffer + 7);
  std::size_t done = 0;
  f.Seek(10);
  f.BlockWrite(small.data(), small.size(), done);
  // Three bytes at position 10 end at 13; the ten before them become a gap.
  EXPECT_EQ(f.FileSize(), 13);
  f.Seek(100);
  f.BlockWrite(big.data(), big.size(), done);
  EXPECT_EQ(done, big.size());
  // 100 plus 131079 is 131179. The gap from 13 to 99 is filled with zeros.
  const std::int64_t end = 100 + static_cast<std::int64_t>(big.size());
  EXPECT_EQ(f.FileSize(), end);
  EXPECT_EQ(f.FilePos(), end);
  EXPECT_TRUE(f.Eof());
  f.Close();
  EXPECT_EQ(IOResult(), 0);

  Bytes expected(10, 0);
  expected.insert(expected.end(), small.begin(), small.end());
  expected.resize(100, 0);
  expected.insert(expected.end(), big.begin(), big.end());
  EXPECT_EQ(ReadBytes(path), expected);
}

TEST_F(ByteFileTest, FullDeviceFailsABlockWhenItReachesTheDisk) {
  if (access("/dev/full", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  TByteFile f;
  f.Assign("/dev/full");
  f.Reset();
  ASSERT_EQ(IOResult(), 0);
  const Bytes small(100, 1);
  const Bytes big(2 * kBuffer, 2);
  std::size_t done = 0;

  // A small block is buffered like single bytes: the seek reports it.
  f.BlockWrite(small.data(), small.size(), done);
  // The count says what the handle accepted, not what is on the disk.
  EXPECT_EQ(done, small.size());
  EXPECT_EQ(PendingIOResult(), 0);
  f.Seek(0);
  EXPECT_EQ(IOResult(), 101);

  // A large one fails at once, and nothing of it was written.
  f.BlockWrite(big.data(), big.size(), done);
  EXPECT_EQ(IOResult(), 101);
  EXPECT_EQ(done, 0u);

  // Buffered bytes that a block pushes out fail that block.
  f.Seek(0);
  f.BlockWrite(small.data(), small.size(), done);
  ASSERT_EQ(IOResult(), 0);
  // Set to something other than 0, so the check below proves that the failing call resets it.
  done = 1;
  f.BlockWrite(big.data(), kBuffer, done);
  EXPECT_EQ(IOResult(), 101);
  // The 100 waiting bytes have to go out first. Their failure is charged to this block, of which
  // nothing was written.
  EXPECT_EQ(done, 0u);
  f.Close();
  // The failed bytes are no longer waiting, so Close has nothing to write and succeeds even on
  // this device.
  EXPECT_EQ(IOResult(), 0);
}

TEST_F(ByteFileTest, BlockThatOnlyPartlyFitsTellsHowMuchWasWritten) {
  const std::string path = File("part.tdb");
  // 66536 bytes. Ten are in the file before the block, so 66526 of its 131072 fit.
  constexpr std::int64_t kLimit = kBuffer + 1000;
  FileSizeLimit limit(kLimit);
  ASSERT_TRUE(limit.ok());
  TByteFile f;
  f.Assign(path);
  f.Rewrite();
  WriteThrough(f, Pattern(10));
  const Bytes big = Pattern(2 * kBuffer);
  std::size_t done = 0;
  f.BlockWrite(big.data(), big.size(), done);
  EXPECT_EQ(IOResult(), 101);
  EXPECT_EQ(done, static_cast<std::size_t>(kLimit - 10));
  // Position and size follow what was really written, so a caller can cut the partial block off
  // again.
  EXPECT_EQ(f.FilePos(), kLimit);
  EXPECT_EQ(f.FileSize(), kLimit);
  f.Close();
  EXPECT_EQ(IOResult(), 0);
  Bytes expected = Pattern(10);
  expected.insert(expected.end(), big.begin(), big.begin() + (kLimit - 10));
  EXPECT_EQ(ReadBytes(path), expected);
}

// A long mixed run of byte and block steps against a plain byte vector.
TEST_F(ByteFileTest, RandomStepsMatchAModel) {
  const std::string path = File("model.tdb");
  // More than one buffer from the start, so seeks soon leave the loaded part.
  Bytes model = Pattern(100000);
  WriteBytes(path, model);
  TByteFile f;
  f.Assign(path);
  f.Reset();
  std::int64_t pos = 0;
  // A fixed seed makes every run take the same steps, so a failure can be repeated.
  std::uint32_t seed = 12345;
  // Gives 0 to n - 1, and n must not be 0. The multiplication wraps at 32 bits by design; the
  // lowest 8 bits are dropped because they repeat after short periods in this kind of generator.
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  // Blocks of a few bytes, of about the buffer's size, and of several buffers.
  auto blockSize = [&next] {
    switch (next(3)) {
      case 0: return 1 + next(20);
      // 65526 to 65545, just under and just over the buffer size, where the handling of a block
      // changes.
      case 1: return static_cast<std::uint32_t>(kBuffer) - 10 + next(20);
      default: return 1 + next(4 * static_cast<std::uint32_t>(kBuffer));
    }
  };
  for (int op = 0; op < 600; ++op) {
    SCOPED_TRACE(op);
    const std::int64_t size = static_cast<std::int64_t>(model.size());
    switch (next(14)) {
      case 0:
      case 1: {
        // May land up to 1999 bytes past the end, so reads at the end and writes that leave a gap
        // both occur.
        pos = next(static_cast<std::uint32_t>(size + 2000));
        f.Seek(pos);
        break;
      }
      case 2:
      case 3:
      case 4: {
        std::uint32_t run = 1 + next(next(2) ? 20 : 70000);
        for (std::uint32_t i = 0; i < run; ++i, ++pos) {
          std::uint8_t b = 0;
          f.ReadByte(b);
          if (pos >= static_cast<std::int64_t>(model.size())) {
            ASSERT_EQ(IOResult(), 100);
            // Leaves before pos is advanced, as a failed read does not move the handle either.
            break;
          }
          ASSERT_EQ(b, model[static_cast<std::size_t>(pos)]) << "at " << pos;
        }
        break;
      }
      case 5:
      case 6:
      case 7: {
        std::uint32_t run = 1 + next(next(2) ? 20 : 70000);
        for (std::uint32_t i = 0; i < run; ++i, ++pos) {
          std::uint8_t b = static_cast<std::uint8_t>(next(256));
          f.WriteByte(b);
          // Resizing fills a gap left by an earlier seek with zeros, as the file does.
          if (pos >= static_cast<std::int64_t>(model.size())) model.resize(pos + 1, 0);
          model[static_cast<std::size_t>(pos)] = b;
        }
        break;
      }
      case 8:
        // Only one in four of these cuts is carried out, so that the file does not stay short most
        // of the time.
        if (next(4) == 0) {
          f.Truncate();
          // Works in both directions: with the position past the end, Truncate lengthens the file
          // with zeros.
          model.resize(static_cast<std::size_t>(pos), 0);
        }
        break;
      case 9:
        EXPECT_EQ(f.Eof(), pos >= static_cast<std::int64_t>(model.size()));
        break;
      case 10:
      case 11: {
        Bytes got(blockSize(), 0);
        std::size_t done = 1;
        f.BlockRead(got.data(), got.size(), done);
        // What is left from pos to the end, at most the block's size. With 100 bytes and pos 90, a
        // block of 20 gets 10; with pos 120 it gets 0.
        const auto want = static_cast<std::size_t>(
            std::clamp<std::int64_t>(size - pos, 0, static_cast<std::int64_t>(got.size())));
        ASSERT_EQ(done, want);
        ASSERT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(done),
                               model.begin() + pos))
            << "block at " << pos;
        pos += static_cast<std::int64_t>(done);
        break;
      }
      default: {
        Bytes put(blockSize());
        for (auto& b : put) b = static_cast<std::uint8_t>(next(256));
        std::size_t done = 0;
        f.BlockWrite(put.data(), put.size(), done);
        ASSERT_EQ(done, put.size());
        const auto end = static_cast<std::size_t>(pos) + put.size();
        if (end > model.size()) model.resize(end, 0);
        std::copy(put.begin(), put.end(), model.begin() + pos);
        pos = static_cast<std::int64_t>(end);
        break;
      }
    }
    // Compared after each operation, so a mismatch is reported at the operation that caused it.
    // The code is 0 here even after a read past the end, because that case has already taken its
    // 100.
    ASSERT_EQ(IOResult(), 0);
    ASSERT_EQ(f.FilePos(), pos);
    ASSERT_EQ(f.FileSize(), static_cast<std::int64_t>(model.size()));
  }
  f.Close();
  ASSERT_EQ(IOResult(), 0);
  EXPECT_EQ(ReadBytes(path), model);
}

// --- steps on a handle that is not open, and a negative seek -------------

TEST_F(ByteFileTest, StepsOnAClosedHandleFail) {
  TByteFile f;
  f.Assign(File("never"));
  std::uint8_t b = 0;
  std::uint8_t block[4] = {1, 2, 3, 4};
  // Not 0, so the block steps must set the count although they fail.
  std::size_t done = 9;
  const struct {
    const char* what;
    std::function<void()> step;
    // The two writing steps give 5, the others 103. FileSize and FilePos answer -1 as well, and
    // Eof answers true, so a loop that runs until Eof ends even on a closed handle.
    int code;
  } cases[] = {
      {"ReadByte", [&] { f.ReadByte(b); }, 103},
      {"WriteByte", [&] { f.WriteByte(1); }, 5},
      {"BlockRead", [&] { f.BlockRead(block, 4, done); EXPECT_EQ(done, 0u); }, 103},
      {"BlockWrite", [&] { f.BlockWrite(block, 4, done); EXPECT_EQ(done, 0u); }, 5},
      {"Seek", [&] { f.Seek(0); }, 103},
      {"FileSize", [&] { EXPECT_EQ(f.FileSize(), -1); }, 103},
      {"FilePos", [&] { EXPECT_EQ(f.FilePos(), -1); }, 103},
      {"Eof", [&] { EXPECT_TRUE(f.Eof()); }, 103},
      {"Truncate", [&] { f.Truncate(); }, 103},
      {"Sync", [&] { f.Sync(); }, 103},
      {"Close", [&] { f.Close(); }, 103},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.step();
    EXPECT_EQ(IOResult(), c.code);
  }
  // None of the steps opened or created the file behind the handle's back.
  EXPECT_FALSE(fs::exists(File("never")));
}

TEST_F(ByteFileTest, SyncWritesTheBufferOutAndIsAStep) {
  WriteBytes(File("a"), Pattern(20));
  TByteFile f;
  f.Assign(File("a"));
  f.Reset();
  f.Seek(20);
  WriteThrough(f, {1, 2, 3});
  f.Sync();
  EXPECT_EQ(IOResult(), 0);
  Bytes expected = Pattern(20);
  expected.insert(expected.end(), {1, 2, 3});
  EXPECT_EQ(ReadBytes(File("a")), expected);  // before the close
  // Sets the step count back to 0, so the 1 expected below stands for the Sync alone.
  faults::Clear();
  faults::FailStep(1, 1005);
  f.Sync();
  EXPECT_EQ(IOResult(), 1005);
  EXPECT_EQ(faults::StepsTaken(), 1);
  f.Close();
  EXPECT_EQ(IOResult(), 0);
}

// Kill points sit at each step and before each system call that changes
// the file: a cut that first writes the buffer out has three.
TEST_F(ByteFileTest, KillPointsFallBetweenTheSystemCallsOfAStep) {
  const Bytes start = Pattern(20);
  // Each point gets the same starting file and a process of its own, since a kill ends the
  // process. The result tells whether the kill happened.
  auto runKilledAt = [&](long point) {
    WriteBytes(File("a"), start);
    const pid_t pid = fork();
    if (pid == 0) {
      TByteFile f;
      f.Assign(File("a"));
      f.Reset();
      f.Seek(4);
      for (std::uint8_t b : {0xEE, 0xEF}) f.WriteByte(b);
      // Starts the count after the opening steps, so point 1 is the entry into Truncate.
      faults::Clear();
      faults::KillAtPoint(point);
      f.Truncate();  // writes the two bytes out, then cuts after them
      // Reached only when the chosen point lies beyond the last one. It also skips the handle's
      // destructor, which could write on its own.
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  };
  Bytes written = start;
  written[4] = 0xEE;
  written[5] = 0xEF;
  const Bytes cut(written.begin(), written.begin() + 6);
  const struct {
    long point;
    bool killed;
    // Points 1 and 2 come before the write and leave the 20 old bytes. Point 3 lies between write
    // and cut: still 20 bytes, two of them new. Point 4 is never reached, and the file ends up 6
    // bytes long.
    Bytes file;
  } cases[] = {{1, true, start}, {2, true, start}, {3, true, written}, {4, false, cut}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.point);
    EXPECT_EQ(runKilledAt(c.point), c.killed);
    EXPECT_EQ(ReadBytes(File("a")), c.file);
  }
}

TEST_F(ByteFileTest, RegularFilesOnlyRefusesAFifoWithoutBlocking) {
  const std::string fifo = File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  alarm(20);  // a hang ends the test instead of stalling the suite
  TByteFile any;
  any.Assign(fifo);
  any.Reset();  // served, as devices are
  EXPECT_EQ(IOResult(), 0);
  any.Close();
  // Any code from closing the pipe is dropped, so the checks below see only their own.
  IOResult();
  TByteFile f;
  f.Assign(fifo);
  // Set once after Assign, it holds for all three steps that follow.
  f.RegularFilesOnly();
  for (const auto& step : std::vector<std::function<void()>>{
           [&] { f.Reset(); }, [&] { f.Rewrite(); }, [&] { f.Erase(); }}) {
    step();
    EXPECT_EQ(IOResult(), ioAccessDenied);
    EXPECT_FALSE(f.IsOpen());
  }
  // A pending alarm would otherwise end the process in the middle of a later test.
  alarm(0);
  struct stat st {};
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  // The refused Erase left the pipe in place.
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(ByteFileTest, NegativeSeekFailsAndKeepsThePosition) {
  TByteFile f;
  f.Assign(File("a"));
  f.Rewrite();
  WriteThrough(f, {1, 2, 3});
  f.Seek(-8);
  EXPECT_EQ(IOResult(), 131);
  // The three bytes are still in the buffer at this point; the refused seek must lose neither them
  // nor the position.
  EXPECT_EQ(f.FilePos(), 3);
  f.Close();
  EXPECT_EQ(IOResult(), 0);
  EXPECT_EQ(ReadBytes(File("a")), (Bytes{1, 2, 3}));
}

// --- the fault seam ----------------------------------------------------------

TEST_F(ByteFileTest, InjectedStepFailsWithTheChosenCodeAndDoesNothing) {
  const std::string path = File("f.tdb");
  TByteFile f;
  f.Assign(path);  // no step
  EXPECT_EQ(faults::StepsTaken(), 0);
  f.Rewrite();
  // Counts from this call on: the first WriteByte passes and the second fails, although Rewrite
  // was a step before.
  faults::FailStep(2, 101);
  f.WriteByte(1);
  f.WriteByte(2);  // fails
  EXPECT_EQ(PendingIOResult(), 101);
  f.WriteByte(3);
  // The failed write does not advance the position, so the 3 lands directly behind the 1.
  EXPECT_EQ(f.FilePos(), 2);
  f.Close();
  // Rewrite, three writes, FilePos and Close. Asking for the position is a step too; Assign and
  // reading the code are not.
  EXPECT_EQ(faults::StepsTaken(), 6);
  // The steps that succeeded after the failure did not clear its code.
  EXPECT_EQ(IOResult(), 101);
  EXPECT_EQ(ReadBytes(path), (Bytes{1, 3}));

  // Failed opens, seeks and erases leave everything as it was.
  faults::FailStep(1, 32);
  f.Reset();
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(IOResult(), 32);
  f.Reset();
  faults::FailStep(1, 131);
  f.Seek(1);
  EXPECT_EQ(IOResult(), 131);
  EXPECT_EQ(f.FilePos(), 0);
  faults::FailStep(1, 7);
  // FileSize can fail like any other step, and its answer is then -1.
  EXPECT_EQ(f.FileSize(), -1);
  EXPECT_EQ(IOResult(), 7);
  faults::FailStep(1, 7);
  f.Truncate();
  EXPECT_EQ(IOResult(), 7);
  f.Close();
  faults::FailStep(1, 5);
  f.Erase();
  EXPECT_EQ(IOResult(), 5);
  EXPECT_EQ(ReadBytes(path), (Bytes{1, 3}));
}

TEST_F(ByteFileTest, InjectedBlockStepIsOneStepAndDoesNothing) {
  const std::string path = File("b.tdb");
  const Bytes content = Pattern(3 * kBuffer);
  WriteBytes(path, content);
  TByteFile f;
  f.Assign(path);
  f.Reset();
  f.Seek(7);
  Bytes got(2 * kBuffer, 0xEE);
  const Bytes put(2 * kBuffer, 0x11);
  // One block that fits the buffer and one larger than it, because the two are handled
  // differently.
  for (std::size_t count : {std::size_t{10}, got.size()}) {
    SCOPED_TRACE(count);
    std::size_t done = 99;
    faults::FailStep(1, 1005);
    f.BlockRead(got.data(), count, done);
    EXPECT_EQ(IOResult(), 1005);
    EXPECT_EQ(done, 0u);
    // A failed read must not touch the caller's memory, not even in part.
    EXPECT_EQ(got, Bytes(got.size(), 0xEE));
    done = 99;
    faults::FailStep(1, 1006);
    f.BlockWrite(put.data(), count, done);
    EXPECT_EQ(IOResult(), 1006);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(f.FilePos(), 7);
    EXPECT_EQ(f.FileSize(), static_cast<std::int64_t>(content.size()));
  }
  // However large, a block is one step.
  faults::Clear();
  std::size_t done = 0;
  f.BlockRead(got.data(), got.size(), done);
  f.BlockWrite(put.data(), put.size(), done);
  EXPECT_EQ(faults::StepsTaken(), 2);
  // A failing close drops buffered bytes; the large block is on the disk already.
  faults::FailStep(1, 1005);
  f.Close();
  EXPECT_EQ(IOResult(), 1005);
  // The read moved the position from 7 to 131079, so the written block starts there and reaches
  // past the old end at 196608.
  Bytes expected(content.begin(), content.begin() + 7 + static_cast<std::ptrdiff_t>(got.size()));
  expected.insert(expected.end(), put.begin(), put.end());
  EXPECT_EQ(ReadBytes(path), expected);
}

TEST_F(ByteFileTest, LastingFaultStillReleasesTheHandleAtClose) {
  const std::string path = File("g.tdb");
  TByteFile f;
  f.Assign(path);
  f.Rewrite();
  f.WriteByte(1);  // buffered, never written
  // From the second step after this call, each step fails: the write of 2 still passes, the write
  // of 3 and the Close do not.
  faults::FailFromStep(2, 101);
  f.WriteByte(2);
  f.WriteByte(3);  // fails
  f.Close();       // fails, but lets go of the file
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(IOResult(), 101);
  // Rewrite, three writes and Close; IsOpen is no step, and a failed step still counts.
  EXPECT_EQ(faults::StepsTaken(), 5);

  faults::Clear();
  EXPECT_EQ(faults::StepsTaken(), 0);
  // A failing Close discards the buffer, so even the bytes whose writes succeeded are not in the
  // file.
  EXPECT_TRUE(ReadBytes(path).empty());
  TByteFile other;
  other.Assign(path);
  other.Reset();  // the failed close left no lock behind
  EXPECT_EQ(IOResult(), 0);
  other.Close();
}

TEST_F(ByteFileTest, DestructorClosesWithoutAStepOrACode) {
  const std::string path = File("d.tdb");
  {
    TByteFile f;
    f.Assign(path);
    f.Rewrite();
    WriteThrough(f, {5, 6});
    // Armed for all further steps, so a destructor that closed by way of a step would fail and
    // leave a code.
    faults::FailFromStep(1, 5);
  }
  // Rewrite and two writes; the destructor adds none.
  EXPECT_EQ(faults::StepsTaken(), 3);
  EXPECT_EQ(PendingIOResult(), 0);
  // The waiting bytes still reach the disk when the handle goes out of scope.
  EXPECT_EQ(ReadBytes(path), (Bytes{5, 6}));
}

}  // namespace
}  // namespace platform
