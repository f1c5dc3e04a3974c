// Failing file steps: whichever step of an append or a deletion fails, the
// file is afterwards byte for byte the old contents (the new ones when the
// operation got through), the failure is the one reported, and no code is
// left pending. A disk that breaks for good may keep the store from putting
// the file back; the next open on a healthy disk then does.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>

#include "StoreFiles.h"

namespace storetest {
namespace {

using platform::EInOutError;
using platform::faults::FailFromStep;
using platform::faults::FailStep;

constexpr int kInjected = 1005;  // a code no real step of these tests gives

struct Outcome {
  bool failed = false;
  int code = 0;
  int pending = 0;  // the code left pending right after the operation
  long steps = 0;   // steps the operation took, the failed one included
};

enum class Disk { FailsOnce, StaysBroken };

class StoreFaultTest : public StoreTest {
 protected:
  // Runs the deletion with the handle already open, so step 1 is its first.
  Outcome DeleteWithFault(std::int64_t i, std::int64_t n, long step, Disk disk) {
    store::TDatabaseHandle f;
    store::OpenDatabaseFile(f, path);
    Arm(step, disk);
    Outcome o = Run([&] { store::DeleteRecord(f, i, n); });
    // A broken disk also fails the browser's close at its hide.
    if (disk == Disk::FailsOnce) platform::faults::Clear();
    f.Close();
    platform::faults::Clear();
    platform::IOResult();
    return o;
  }

  Outcome AppendWithFault(const store::TTimeRecord& r, long step, Disk disk) {
    Arm(step, disk);
    Outcome o = Run([&] { store::AppendRecord(path, r); });
    platform::faults::Clear();
    return o;
  }

  // Fails every step in turn, from the first until one past the operation's
  // last (a failure the operation rightly swallows does not end the sweep),
  // and checks the file after every run: `after` once it got
  // through, otherwise the file as it was. With a disk that stayed broken
  // the file is checked as the next open on a healthy disk leaves it, which
  // may also be `after`; `settledToNew` counts those runs.
  void EachStep(const Bytes& before, const Bytes& after, const std::function<Outcome(long)>& op,
                Disk disk = Disk::FailsOnce, int* settledToNew = nullptr) {
    long failures = 0;
    for (long step = 1;; ++step) {
      SCOPED_TRACE(testing::Message() << "step " << step);
      WriteBytes(path, before);
      const Outcome o = op(step);
      EXPECT_EQ(o.pending, 0);
      if (!o.failed) {
        const Bytes now = ReadBytes(path);
        EXPECT_TRUE(now == after) << "size " << now.size();
        if (o.steps < step) break;
        continue;
      }
      ++failures;
      EXPECT_EQ(o.code, kInjected);
      if (disk == Disk::StaysBroken) {
        Settle();
        const Bytes now = ReadBytes(path);
        EXPECT_TRUE(now == before || now == after) << "size " << now.size();
        if (settledToNew && now == after) ++*settledToNew;
      } else {
        // The operation's last step makes the change; any earlier failure
        // leaves the file as it was, and no journal beside it.
        const Bytes now = ReadBytes(path);
        EXPECT_TRUE(now == before) << "size " << now.size();
        EXPECT_FALSE(std::filesystem::exists(store::JournalPath(path)));
      }
      if (testing::Test::HasFailure()) return;
      ASSERT_LT(step, 1000) << "the operation never gets through";
    }
    EXPECT_GT(failures, 0);
  }

  // The browser's open and close on a healthy disk.
  void Settle() {
    store::TDatabaseHandle f;
    EXPECT_EQ(CodeOf([&] { store::OpenDatabaseFile(f, path); }), 0);
    EXPECT_EQ(CodeOf([&] { store::CloseDatabaseFile(f); }), 0);
  }

 private:
  static void Arm(long step, Disk disk) {
    if (disk == Disk::FailsOnce) FailStep(step, kInjected);
    else FailFromStep(step, kInjected);
  }
  static Outcome Run(const std::function<void()>& op) {
    Outcome o;
    try {
      op();
    } catch (const EInOutError& e) {
      o.failed = true;
      o.code = e.ErrorCode;
    }
    o.pending = platform::PendingIOResult();
    o.steps = platform::faults::StepsTaken();
    return o;
  }
};


// Small files: every step in turn, the disk failing once or staying broken.
const DeletionCase kSmallDeletes[] = {
    {5, 0, 0}, {5, 3, 0}, {5, 3, 2}, {5, 3, 3}, {5, 3, 4}, {2, 0, 0}, {2, 6, 1}, {300, 1, 17}};

TEST_F(StoreFaultTest, AppendFailingAtAnyStepLeavesTheFormerSize) {
  const store::TTimeRecord rec{9, 10, 11, 12, 13, 14, 15, 16};
  for (int extra : {0, 3}) {
    for (Disk disk : {Disk::FailsOnce, Disk::StaysBroken}) {
      SCOPED_TRACE(testing::Message() << "+" << extra << (disk == Disk::FailsOnce ? " once" : " broken"));
      const Bytes before = DatabaseBytes(4, extra);
      Bytes after = before;
      for (auto b : RecordBytes(rec)) after.push_back(b);
      // The record is on the disk before the close; a disk that breaks for
      // good at the close leaves no way to cut it back.
      EachStep(before, after, [&](long step) { return AppendWithFault(rec, step, disk); }, disk);
    }
  }
}

TEST_F(StoreFaultTest, DeleteFailingAtAnyStepLeavesOldOrNew) {
  for (const auto& c : kSmallDeletes) {
    for (Disk disk : {Disk::FailsOnce, Disk::StaysBroken}) {
      SCOPED_TRACE(testing::Message() << c << (disk == Disk::FailsOnce ? ", once" : ", broken"));
      const Bytes before = DatabaseBytes(c.n, c.extra);
      EachStep(before, WithoutRecord(before, c.i, c.n),
               [&](long step) { return DeleteWithFault(c.i, c.n, step, disk); }, disk);
    }
  }
}

// Tails of more than one buffer move in pieces. One piece that is larger
// than the platform's buffer; tails of two and three pieces, the last of them
// shorter than a record.
const DeletionCase kLongDeletes[] = {{10000, 0, 0}, {12503, 0, 1}, {25003, 5, 0}, {25010, 2, 6}};

TEST_F(StoreFaultTest, DeleteOfALongTailFailingAtAnyStepLeavesOldOrNew) {
  for (const auto& c : kLongDeletes) {
    SCOPED_TRACE(testing::Message() << c);
    const Bytes before = DatabaseBytes(c.n, c.extra);
    EachStep(before, WithoutRecord(before, c.i, c.n),
             [&](long step) { return DeleteWithFault(c.i, c.n, step, Disk::FailsOnce); });
  }
}

// A tail beyond the 16 MiB the deletion holds at once goes to the journal
// and down the file in pieces (two here, the second short and not a whole
// number of records); the disk failing once or for good at any step.
TEST_F(StoreFaultTest, DeleteOfATailOfSeveralPiecesFailingAtAnyStepLeavesOldOrNew) {
  const DeletionCase c{2100000, 3, 1};
  const Bytes before = DatabaseBytes(c.n, c.extra);
  ASSERT_GT(before.size(), std::size_t{16} << 20);
  for (Disk disk : {Disk::FailsOnce, Disk::StaysBroken}) {
    SCOPED_TRACE(disk == Disk::FailsOnce ? "once" : "broken");
    EachStep(before, WithoutRecord(before, c.i, c.n),
             [&](long step) { return DeleteWithFault(c.i, c.n, step, disk); }, disk);
  }
}

// A disk that breaks for good keeps the store from putting the file back
// itself; the journal stays, and the next open on a healthy disk rolls the
// deletion back, wherever it broke off.
TEST_F(StoreFaultTest, BrokenDiskLeavesAFileTheNextOpenSettles) {
  for (const auto& c : kLongDeletes) {
    SCOPED_TRACE(testing::Message() << c);
    const Bytes before = DatabaseBytes(c.n, c.extra);
    int settledToNew = 0;
    EachStep(before, WithoutRecord(before, c.i, c.n),
             [&](long step) { return DeleteWithFault(c.i, c.n, step, Disk::StaysBroken); },
             Disk::StaysBroken, &settledToNew);
    EXPECT_EQ(settledToNew, 0);
    EXPECT_FALSE(std::filesystem::exists(store::JournalPath(path)));
  }
}

// A full disk at any step, and the second step after it failing too (where
// the journal's removal or the putting back stands): the next open settles
// the file.
TEST_F(StoreFaultTest, FullDiskWhoseCutBackFailsLeavesAFileTheNextOpenSettles) {
  const DeletionCase c{300, 1, 17};
  const Bytes before = DatabaseBytes(c.n, c.extra);
  const Bytes after = WithoutRecord(before, c.i, c.n);
  for (long step = 1;; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    WriteBytes(path, before);
    store::TDatabaseHandle f;
    store::OpenDatabaseFile(f, path);
    FailStep(step, platform::ioDiskFull);
    FailStep(step + 2, kInjected);
    bool failed = false;
    try {
      store::DeleteRecord(f, c.i, c.n);
    } catch (const EInOutError&) {
      failed = true;
    }
    platform::faults::Clear();
    f.Close();
    platform::IOResult();
    Settle();
    const Bytes now = ReadBytes(path);
    ASSERT_TRUE(now == before || now == after) << "size " << now.size();
    if (!failed) break;
    ASSERT_LT(step, 1000) << "the deletion never gets through";
  }
}

#ifndef _WIN32
// The sync calls themselves failing, not the steps before them: a shim
// makes the Nth fdatasync or fsync of a save or a deletion in a child
// process return EIO. The operation then fails and the file is as it was;
// or, where the failure cannot matter (the folder's sync after the
// journal's removal), it gets through with the new file.
TEST_F(StoreFaultTest, AFailingSyncCallFailsTheOperationAndKeepsTheFile) {
  const std::int64_t n = 20;
  const Bytes before = DatabaseBytes(n, 0);
  Bytes appended = before;
  for (auto b : RecordBytes(store::TTimeRecord{9, 10, 11, 12, 13, 14, 15, 16})) appended.push_back(b);
  struct Case {
    const char* op;
    const char* call;
    Bytes after;
  };
  const Case cases[] = {
      {"delete", "fdatasync", WithoutRecord(before, 0, n)},
      {"delete", "fsync", WithoutRecord(before, 0, n)},
      {"delete last", "fdatasync", WithoutRecord(before, n - 1, n)},
      {"append", "fdatasync", appended},
  };
  const std::string mark = File("fired");
  for (const Case& c : cases) {
    int failed = 0;
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE(testing::Message() << c.op << ", " << c.call << " number " << nth);
      WriteBytes(path, before);
      std::filesystem::remove(mark);
      const pid_t pid = fork();
      if (pid == 0) {
        setenv("LD_PRELOAD", EIO_SHIM, 1);
        setenv("HORALIND_EIO_CALL", c.call, 1);
        setenv("HORALIND_EIO_NTH", std::to_string(nth).c_str(), 1);
        setenv("HORALIND_EIO_MARK", mark.c_str(), 1);
        const std::string op = c.op;
        const std::string i = op == "delete" ? "0" : std::to_string(n - 1);
        if (op == "append")
          execl(POWERCUT_DELETE, POWERCUT_DELETE, path.c_str(), "--append",
                static_cast<char*>(nullptr));
        else
          execl(POWERCUT_DELETE, POWERCUT_DELETE, path.c_str(), i.c_str(),
                std::to_string(n).c_str(), static_cast<char*>(nullptr));
        _exit(127);
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status)) << status;
      const bool fired = std::filesystem::exists(mark);
      const Bytes now = ReadBytes(path);
      if (WEXITSTATUS(status) == 0) {
        EXPECT_TRUE(now == c.after) << "size " << now.size();
      } else {
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_TRUE(fired);
        ++failed;
        EXPECT_TRUE(now == before) << "size " << now.size();
      }
      EXPECT_FALSE(std::filesystem::exists(store::JournalPath(path)));
      if (!fired || HasFailure()) break;
      ASSERT_LT(nth, 50);
    }
    std::printf("%s, failing %s: %d runs failed, the file unchanged\n", c.op, c.call, failed);
    EXPECT_GT(failed, 0) << c.op << ", " << c.call;
  }
}
#endif  // a preloaded shim: the Windows build has no such thing

}  // namespace
}  // namespace storetest
