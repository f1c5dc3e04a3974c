// Crashes on Windows: a second process runs a store operation and ends at
// one kill point after another, with TerminateProcess, as a crash or a power
// cut at that point would end it. Wherever it died, the next operation finds
// the old file or the new one and leaves no journal behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Child.h"
#include "StoreFiles.h"

namespace storetest {
namespace {

constexpr DWORD kKilled = 9;
const store::TTimeRecord kAppended{9, 10, 11, 12, 13, 14, 15, 16};

class StoreKillTest : public StoreTest {
 protected:
  void ExpectNoStrayFile() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
      names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"ZEIT.TDB"});
  }

  // Kills op at each point in turn; returns how many kills left a file
  // that only the next operation could settle.
  int Sweep(const char* op, const Bytes& before, const Bytes& after) {
    int unsettled = 0;
    for (long point = 1;; ++point) {
      SCOPED_TRACE(testing::Message() << op << " killed at point " << point);
      std::filesystem::remove(store::JournalPath(path));
      WriteBytes(path, before);
      const DWORD end = wintest::RunSecondProcess({"kill", op, std::to_string(point), path});
      if (end == 0) {
        EXPECT_TRUE(ReadBytes(path) == after);
        ExpectNoStrayFile();
        EXPECT_GT(point, 1);
        break;
      }
      EXPECT_EQ(end, kKilled);
      const Bytes left = ReadBytes(path);
      if (std::filesystem::exists(store::JournalPath(path)) || (left != before && left != after))
        ++unsettled;
      // The next open settles what the kill left.
      EXPECT_EQ(CodeOf([&] {
                  store::TDatabaseHandle f;
                  store::OpenDatabaseFile(f, path);
                  store::CloseDatabaseFile(f);
                }),
                0);
      const Bytes now = ReadBytes(path);
      EXPECT_TRUE(now == before || now == after) << "size " << now.size();
      ExpectNoStrayFile();
      if (HasFailure() || point >= 500) break;
    }
    return unsettled;
  }
};

TEST_F(StoreKillTest, DeletionKilledAtAnyPointLeavesOldOrNew) {
  for (const std::int64_t n : {3, 20000}) {
    SCOPED_TRACE(testing::Message() << n << " records");
    const Bytes before = DatabaseBytes(n);
    // The first record goes: every other record moves, through the journal.
    EXPECT_GT(Sweep("delete", before, WithoutRecord(before, 0, n)), 0);
  }
}

// Record 1 changed in place, and a record put back as record 1: both go
// through their journal.
TEST_F(StoreKillTest, CorrectionKilledAtAnyPointLeavesOldOrNew) {
  for (const std::int64_t n : {3, 20000}) {
    SCOPED_TRACE(testing::Message() << n << " records");
    const Bytes before = DatabaseBytes(n);
    Bytes changed = before;
    const Bytes record = RecordBytes({200, 201, 202, 203, 204, 205, 206, 207});
    std::copy(record.begin(), record.end(), changed.begin() + store::RecordPosition(1));
    EXPECT_GT(Sweep("change", before, changed), 0);
    Bytes grown = before;
    grown.insert(grown.begin() + store::RecordPosition(1), 8, 0x5A);
    EXPECT_GT(Sweep("bringback", before, grown), 0);
  }
}

TEST_F(StoreKillTest, AppendKilledAtAnyPointLeavesOldOrNew) {
  const Bytes before = DatabaseBytes(4);
  Bytes after = before;
  for (auto b : RecordBytes(kAppended)) after.push_back(b);
  Sweep("append", before, after);
}

}  // namespace
}  // namespace storetest
