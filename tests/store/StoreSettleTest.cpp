// Settling a broken-off deletion when more than one thing goes wrong: a
// deletion whose putting back fails too, a journal spoilt after the cut, a
// settling whose reads fail.
#include <gtest/gtest.h>

#include <filesystem>

#include "StoreFiles.h"
#include "support/KilledDeletion.h"

namespace storetest {
namespace {

constexpr int kInjected = 1005;

class StoreSettleTest : public StoreTest {
 protected:
  std::string journal = store::JournalPath(path);

  // The file half moved by a killed deletion of record 0, its journal beside it.
  Bytes BreakOff(const Bytes& before) {
    for (long point = 1; point < 1000; ++point) {
      WriteBytes(path, before);
      std::filesystem::remove(journal);
      testsupport::DeleteFirstKilledAt(path, point);
      const Bytes now = ReadBytes(path);
      if (now != before && now.size() == before.size() - 8 &&
          store::FindBrokenOffDeletion(path) == store::TBrokenOffDeletion::RollBack)
        return now;
    }
    ADD_FAILURE() << "no kill left the file cut";
    return {};
  }
};

// Two failures in a row: a step of the move, then a step of the putting
// back. The handle then settles the file before anything else, so a second
// "Löschen" deletes from the old file, never from the half-moved one, and a
// reader sees the old records; closing and opening again gives the old file.
TEST_F(StoreSettleTest, AfterAFailedPuttingBackTheNextStepSettlesFirst) {
  const std::int64_t n = 20;
  const Bytes before = DatabaseBytes(n, 0);
  const Bytes after = WithoutRecord(before, 0, n);
  // How many steps a deletion takes.
  WriteBytes(path, before);
  long total = 0;
  {
    store::TDatabaseHandle f;
    store::OpenDatabaseFile(f, path);
    platform::faults::Clear();
    store::DeleteRecord(f, 0, n);
    total = platform::faults::StepsTaken();
    store::CloseDatabaseFile(f);
  }
  enum class Next { SecondClick, Read, Reopen };
  int pairs = 0;
  for (const Next next : {Next::SecondClick, Next::Read, Next::Reopen}) {
    for (long first = 1; first <= total; ++first) {
      for (long gap = 1; gap <= 12; ++gap) {
        SCOPED_TRACE(testing::Message() << "steps " << first << " and " << first + gap << ", next "
                                        << static_cast<int>(next));
        WriteBytes(path, before);
        std::filesystem::remove(journal);
        store::TDatabaseHandle f;
        store::OpenDatabaseFile(f, path);
        platform::faults::Clear();
        platform::faults::FailStep(first, kInjected);
        platform::faults::FailStep(first + gap, kInjected);
        const int code = CodeOf([&] { store::DeleteRecord(f, 0, n); });
        platform::faults::Clear();
        const Bytes left = ReadBytes(path);
        if (code == 0) {
          // Neither of the two was a step whose failure the deletion reports.
          EXPECT_TRUE(left == after);
          EXPECT_FALSE(f.NeedsSettling());
          continue;
        }
        // Only where the putting back failed is the file half moved.
        if (f.NeedsSettling()) ++pairs;
        else EXPECT_TRUE(left == before);
        switch (next) {
          case Next::SecondClick:
            EXPECT_EQ(CodeOf([&] { store::DeleteRecord(f, 0, n); }), 0);
            EXPECT_TRUE(ReadBytes(path) == after);
            break;
          case Next::Read: {
            store::SeekRecord(f, n - 1);
            store::TTimeRecord r;
            EXPECT_EQ(CodeOf([&] { store::ReadRecord(f, r); }), 0);
            EXPECT_TRUE(RecordBytes(r) == RecordBytes(PatternRecord(n - 1)));
            EXPECT_EQ(store::CountRecords(f), n);
            EXPECT_TRUE(ReadBytes(path) == before);
            break;
          }
          case Next::Reopen:
            store::CloseDatabaseFile(f);
            store::OpenDatabaseFile(f, path);
            EXPECT_TRUE(ReadBytes(path) == before);
            break;
        }
        EXPECT_FALSE(f.NeedsSettling());
        store::CloseDatabaseFile(f);
        // Whatever the failed removal of a journal left, the next open takes away.
        const Bytes settled = ReadBytes(path);
        store::OpenDatabaseFile(f, path);
        store::CloseDatabaseFile(f);
        EXPECT_TRUE(ReadBytes(path) == settled);
        EXPECT_FALSE(std::filesystem::exists(journal));
        if (HasFailure()) return;
      }
    }
  }
  std::printf("%d pairs of faults left the putting back undone\n", pairs);
  EXPECT_GT(pairs, 0);
}

// The journal's saved bytes are only written back when their checksum
// holds: one flipped byte in a journal a kill left after the cut, and the
// journal is taken for one that was never whole and the file served as it is.
TEST_F(StoreSettleTest, AJournalWithASpoiltSavedByteIsNeverWrittenBack) {
  const Bytes before = DatabaseBytes(20, 0);
  const Bytes cut = BreakOff(before);
  Bytes spoilt = ReadBytes(journal);
  ASSERT_GT(spoilt.size(), 64u + 16u);
  // The deleted record's: the moved file no longer holds it, so only the
  // checksum can tell.
  spoilt[64 + 3] ^= 0x40;
  WriteBytes(journal, spoilt);
  EXPECT_EQ(store::FindBrokenOffDeletion(path), store::TBrokenOffDeletion::Discard);
  store::TDatabaseHandle f;
  store::OpenDatabaseFile(f, path);
  store::CloseDatabaseFile(f);
  EXPECT_TRUE(ReadBytes(path) == cut);
  EXPECT_FALSE(std::filesystem::exists(journal));
}

// Each step of a settling open fails once in turn: the open fails or gets
// through, and a healthy open afterwards always gives the old file. A read
// that failed while the journal was judged never makes it drop the journal.
TEST_F(StoreSettleTest, EachFailingStepOfASettlingOpenKeepsTheWayBack) {
  const Bytes before = DatabaseBytes(20, 0);
  const Bytes cut = BreakOff(before);
  const Bytes saved = ReadBytes(journal);
  long failures = 0;
  for (long step = 1;; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    WriteBytes(path, cut);
    WriteBytes(journal, saved);
    store::TDatabaseHandle f;
    platform::faults::Clear();
    platform::faults::FailStep(step, kInjected);
    const int code = CodeOf([&] {
      store::OpenDatabaseFile(f, path);
      store::CloseDatabaseFile(f);
    });
    const long steps = platform::faults::StepsTaken();
    platform::faults::Clear();
    if (code != 0) {
      ++failures;
      EXPECT_EQ(code, kInjected);
    }
    EXPECT_EQ(CodeOf([&] {
                store::OpenDatabaseFile(f, path);
                store::CloseDatabaseFile(f);
              }),
              0);
    EXPECT_TRUE(ReadBytes(path) == before);
    EXPECT_FALSE(std::filesystem::exists(journal));
    if (HasFailure() || steps < step) break;
    ASSERT_LT(step, 500);
  }
  EXPECT_GT(failures, 3);
}

}  // namespace
}  // namespace storetest
