// Failing file steps: whichever step of an append or a deletion fails, the
// file is afterwards byte for byte the old contents (the new ones when the
// operation got through), the failure is the one reported, and no code is
// left pending.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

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

  // Fails each step in `steps` in turn (all steps from 1 when empty, until
  // the operation gets through) and checks the file after every run.
  void EachStep(const Bytes& before, const Bytes& after,
                const std::function<Outcome(long)>& op, std::vector<long> steps = {}) {
    const bool all = steps.empty();
    long failures = 0;
    for (std::size_t k = 0; all || k < steps.size(); ++k) {
      const long step = all ? static_cast<long>(k) + 1 : steps[k];
      SCOPED_TRACE(testing::Message() << "step " << step);
      WriteFile(path, before);
      const Outcome o = op(step);
      const Bytes now = ReadFile(path);
      EXPECT_EQ(o.pending, 0);
      if (o.failed) {
        ++failures;
        EXPECT_EQ(o.code, kInjected);
        // The operation's last step makes the change; any earlier failure
        // leaves the file as it was.
        EXPECT_TRUE(now == before) << "size " << now.size();
      } else {
        EXPECT_TRUE(now == after) << "size " << now.size();
        if (all) break;
      }
      if (testing::Test::HasFailure()) return;
      ASSERT_LT(step, 10'000'000) << "the operation never gets through";
    }
    EXPECT_GT(failures, 0);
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
    return o;
  }
};

struct DeleteCase {
  std::int64_t n;
  int extra;  // bytes of an incomplete record at the end
  std::int64_t i;
};

std::ostream& operator<<(std::ostream& os, const DeleteCase& c) {
  return os << c.n << " records +" << c.extra << ", delete " << c.i;
}

// Small files: every step in turn, the disk failing once or staying broken.
const DeleteCase kSmallDeletes[] = {
    {5, 0, 0}, {5, 3, 0}, {5, 3, 2}, {5, 3, 3}, {5, 3, 4}, {2, 0, 0}, {2, 6, 1}, {300, 1, 17}};

TEST_F(StoreFaultTest, AppendFailingAtAnyStepLeavesTheFormerSize) {
  const store::TTimeRecord rec{9, 10, 11, 12, 13, 14, 15, 16};
  for (int extra : {0, 3}) {
    for (Disk disk : {Disk::FailsOnce, Disk::StaysBroken}) {
      SCOPED_TRACE(testing::Message() << "+" << extra << (disk == Disk::FailsOnce ? " once" : " broken"));
      const Bytes before = DatabaseBytes(4, extra);
      Bytes after = before;
      for (auto b : RecordBytes(rec)) after.push_back(b);
      EachStep(before, after, [&](long step) { return AppendWithFault(rec, step, disk); });
    }
  }
}

TEST_F(StoreFaultTest, DeleteFailingAtAnyStepLeavesOldOrNew) {
  for (const auto& c : kSmallDeletes) {
    for (Disk disk : {Disk::FailsOnce, Disk::StaysBroken}) {
      SCOPED_TRACE(testing::Message() << c << (disk == Disk::FailsOnce ? ", once" : ", broken"));
      const Bytes before = DatabaseBytes(c.n, c.extra);
      EachStep(before, WithoutRecord(before, c.i, c.n),
               [&](long step) { return DeleteWithFault(c.i, c.n, step, disk); });
    }
  }
}

// The steps at which a deletion of record i with `tail` bytes behind it
// changes from one kind of step to the next, with a few either side, and a
// spread between them: failing every one of several hundred thousand steps
// would take hours, and the steps between these behave alike.
std::vector<long> ProbeSteps(std::int64_t tail, long total) {
  std::set<long> probe;
  auto around = [&](long s) {
    for (long d = -3; d <= 3; ++d)
      if (s + d >= 1 && s + d <= total + 1) probe.insert(s + d);
  };
  for (long s = 1; s <= 12; ++s) probe.insert(s);  // the deleted record's read
  long at = 10;  // seek to the first piece
  for (std::int64_t left = tail; left > 0;) {
    const long len = static_cast<long>(std::min<std::int64_t>(left, store::DeleteBufferSize));
    around(at);                      // seek to the source
    around(at + 2 * len);            // its last end test
    around(at + 2 * len + 1);        // seek to the destination
    around(at + 2 * len + 2 + 65536);  // a write that spills the platform buffer
    around(at + 3 * len + 1);        // the last write
    at += 3 * len + 2;
    left -= len;
  }
  around(at);  // the truncation
  for (long s = 1; s <= total; s += 4999) probe.insert(s);
  return {probe.begin(), probe.end()};
}

TEST_F(StoreFaultTest, DeleteOfALongTailFailingLeavesOldOrNew) {
  // One piece that spills the platform's buffer; tails of two and three
  // pieces, the last of them shorter than a record.
  const DeleteCase cases[] = {{10000, 0, 0}, {12503, 0, 1}, {25003, 5, 0}, {25010, 2, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c);
    const Bytes before = DatabaseBytes(c.n, c.extra);
    const Bytes after = WithoutRecord(before, c.i, c.n);
    WriteFile(path, before);
    {
      store::TDatabaseHandle f;
      store::OpenDatabaseFile(f, path);
      platform::faults::Clear();
      store::DeleteRecord(f, c.i, c.n);
      const long total = platform::faults::StepsTaken();
      store::CloseDatabaseFile(f);
      ASSERT_TRUE(ReadFile(path) == after);
      const std::int64_t tail = static_cast<std::int64_t>(before.size()) - (6 + 8 * c.i + 8);
      auto steps = ProbeSteps(tail, total);
      ASSERT_EQ(steps.back(), total + 1);  // the layout of steps is the one probed
      EachStep(before, after,
               [&](long step) { return DeleteWithFault(c.i, c.n, step, Disk::FailsOnce); }, steps);
    }
  }
}

TEST_F(StoreFaultTest, BrokenDiskBeforeAnyByteMovedLeavesTheFileAsItWas) {
  // While the moved bytes still sit in the platform's buffer, a disk that
  // breaks for good loses them with the handle.
  const DeleteCase c{25003, 5, 0};
  const Bytes before = DatabaseBytes(c.n, c.extra);
  std::vector<long> steps;
  for (long s = 1; s <= 12; ++s) steps.push_back(s);
  for (long s = 200000; s <= 200000 + 2 + 65536; s += 997) steps.push_back(s);
  EachStep(before, WithoutRecord(before, c.i, c.n),
           [&](long step) { return DeleteWithFault(c.i, c.n, step, Disk::StaysBroken); }, steps);
}

}  // namespace
}  // namespace storetest
