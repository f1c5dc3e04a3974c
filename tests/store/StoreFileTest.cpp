// The database file's layout and the store operations on healthy files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "StoreFiles.h"

namespace storetest {
namespace {

using platform::EInOutError;
using store::TDatabaseHandle;
using store::TTimeRecord;

// Every record of the file, read as the browser reads them.
std::vector<TTimeRecord> ReadAll(const std::string& path) {
  TDatabaseHandle f;
  store::OpenDatabaseFile(f, path);
  std::vector<TTimeRecord> all;
  // The count covers whole records only, so each read in the loop finds its eight bytes, and stray
  // bytes at the end never reach the result.
  const auto n = store::CountRecords(f);
  for (std::int32_t i = 0; i < n; ++i) {
    store::SeekRecord(f, i);
    TTimeRecord r;
    store::ReadRecord(f, r);
    all.push_back(r);
  }
  store::CloseDatabaseFile(f);
  return all;
}

using StoreFileTest = StoreTest;

TEST_F(StoreFileTest, CreatedFileIsTheSignatureAlone) {
  EXPECT_EQ(store::CreateDatabaseFile(path), 0);
  // Six bytes and nothing more, so record i starts at offset 6 + 8 * i in the tests below.
  EXPECT_EQ(ReadBytes(path), (Bytes{84, 73, 77, 69, 48, 48}));
  EXPECT_FALSE(store::HasRecords(path));
  TDatabaseHandle f;
  store::OpenDatabaseFile(f, path);
  EXPECT_EQ(store::CountRecords(f), 0);
  // Record 0 would start at offset 6, which is also the file's size here: the seek goes through
  // and stands at the end.
  store::SeekRecord(f, 0);
  EXPECT_TRUE(store::AtEndOfFile(f));
  store::CloseDatabaseFile(f);
  EXPECT_EQ(platform::PendingIOResult(), 0);
}

TEST_F(StoreFileTest, CreateOverAnExistingFileReturnsOneAndChangesNothing) {
  const Bytes old = DatabaseBytes(2, 3);
  // A code left pending before the call must not pass for the outcome of the creation. The answer
  // is 1 in each round, and the old code is gone afterwards.
  for (int pendingBefore : {0, int{platform::ioFileNotOpen}, int{platform::ioFileNotFound}}) {
    SCOPED_TRACE(pendingBefore);
    WriteBytes(path, old);
    platform::SetIOError(pendingBefore);
    EXPECT_EQ(store::CreateDatabaseFile(path), 1);
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(platform::PendingIOResult(), 0);
  }
}

TEST_F(StoreFileTest, CreateInAMissingDirectoryFails) {
  // The directory is missing, so nothing can be created. The answer 2 keeps this apart from the 1
  // for a file that already exists.
  EXPECT_EQ(store::CreateDatabaseFile(File("fehlt/ZEIT.TDB")), 2);
  EXPECT_EQ(platform::PendingIOResult(), 0);
}

TEST_F(StoreFileTest, RecordCountFollowsTheSize) {
  struct Case {
    int size;
    bool hasRecords;
    std::int32_t count;
  };
  // HasRecords asks only whether the size exceeds 6, while the count is (size - 6) / 8 rounded
  // down. Size 13 therefore has records but counts 0 (7 / 8), 14 counts 1, and 8006 counts 8000 /
  // 8 = 1000. Sizes below 6 count 0, not less.
  const Case cases[] = {{0, false, 0},  {5, false, 0},  {6, false, 0},  {7, true, 0},
                        {13, true, 0},  {14, true, 1},  {21, true, 1},  {22, true, 2},
                        {29, true, 2},  {30, true, 3},  {8006, true, 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // The filling also covers the first six bytes, so both answers must come from the size and not
    // from a valid signature.
    WriteBytes(path, Bytes(static_cast<std::size_t>(c.size), 0x55));
    EXPECT_EQ(store::HasRecords(path), c.hasRecords);
    TDatabaseHandle f;
    store::OpenDatabaseFile(f, path);
    EXPECT_EQ(store::CountRecords(f), c.count);
    store::CloseDatabaseFile(f);
  }
}

TEST_F(StoreFileTest, RecordsReadBackInFieldOrderWhateverTheSignature) {
  Bytes bytes = DatabaseBytes(3);
  // Only bytes 0 to 5 change, to x, y, z, x, y, z. The records from offset 6 on stay as they were
  // built.
  for (int j = 0; j < 6; ++j) bytes[static_cast<std::size_t>(j)] = static_cast<std::uint8_t>('x' + j % 3);
  WriteBytes(path, bytes);
  const auto all = ReadAll(path);
  ASSERT_EQ(all.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(all[k], PatternRecord(static_cast<std::int64_t>(k))) << k;
  const TTimeRecord first = all[0];
  // These two look at the raw bytes: User is the first byte of a record, at offset 6, and Year the
  // last, at 6 + 7 = 13. A field order wrong in both the reading and PatternRecord would still
  // show here.
  EXPECT_EQ(first.User, bytes[6]);
  EXPECT_EQ(first.Year, bytes[13]);
}

TEST_F(StoreFileTest, SeekRecordMovesToAnyRecordAndAtEndOfFileFollows) {
  WriteBytes(path, DatabaseBytes(4));
  TDatabaseHandle f;
  store::OpenDatabaseFile(f, path);
  // The order goes backwards and repeats 2. A read leaves the position behind its record, so each
  // seek has to count from the start of the file and not from where the last read ended.
  for (std::int64_t i : {3, 0, 2, 2, 1}) {
    store::SeekRecord(f, i);
    EXPECT_FALSE(store::AtEndOfFile(f));
    TTimeRecord r;
    store::ReadRecord(f, r);
    EXPECT_EQ(r, PatternRecord(i)) << i;
  }
  // Record 4 would start at 6 + 8 * 4 = 38, exactly the size of a file of four records.
  store::SeekRecord(f, 4);
  EXPECT_TRUE(store::AtEndOfFile(f));
  // Beyond the end is no failure; the read there is.
  store::SeekRecord(f, 9);
  EXPECT_TRUE(store::AtEndOfFile(f));
  TTimeRecord r;
  EXPECT_EQ(CodeOf([&] { store::ReadRecord(f, r); }), platform::ioReadBeyondEof);
  // Record -1 would start at 6 - 8 = -2, before the file, so here the seek itself fails, unlike
  // one beyond the end.
  EXPECT_EQ(CodeOf([&] { store::SeekRecord(f, -1); }), platform::ioNegativeSeek);
  store::CloseDatabaseFile(f);
}

TEST_F(StoreFileTest, ShortFilePassesTheTestButReadStopsAfterTheBytesThere) {
  // These sizes leave one to seven bytes of the first record: HasRecords says yes although the
  // count is 0.
  for (int size = 7; size <= 13; ++size) {
    SCOPED_TRACE(size);
    Bytes bytes = DatabaseBytes(1);
    bytes.resize(static_cast<std::size_t>(size));
    WriteBytes(path, bytes);
    EXPECT_TRUE(store::HasRecords(path));
    TDatabaseHandle f;
    store::OpenDatabaseFile(f, path);
    EXPECT_EQ(store::CountRecords(f), 0);
    store::SeekRecord(f, 0);
    // The filler makes it visible which fields a failed read has reached.
    TTimeRecord r{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(CodeOf([&] { store::ReadRecord(f, r); }), platform::ioReadBeyondEof);
    // At size 9, for example, the three bytes from offset 6 on are followed by five fillers.
    Bytes expected(bytes.begin() + 6, bytes.end());
    expected.resize(8, 0xEE);  // fields not reached keep what they held
    EXPECT_EQ(RecordBytes(r), expected);
    store::CloseDatabaseFile(f);
    EXPECT_EQ(platform::PendingIOResult(), 0);
  }
}

TEST_F(StoreFileTest, ReadRecordHandsOverTheUserNumberBeforeTheOtherFields) {
  // A whole record, one cut short after its user number, and none at all.
  for (int size : {14, 7, 6}) {
    SCOPED_TRACE(size);
    Bytes bytes = DatabaseBytes(1);
    bytes.resize(static_cast<std::size_t>(size));
    WriteBytes(path, bytes);
    TDatabaseHandle f;
    store::OpenDatabaseFile(f, path);
    store::SeekRecord(f, 0);
    TTimeRecord r{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    std::vector<TTimeRecord> seen;
    const int code = CodeOf([&] {
      // Each call stores a copy of the record as it stands at that moment, since r goes on
      // changing while the read continues.
      store::ReadRecord(f, r, [&](const TTimeRecord& now) { seen.push_back(now); });
    });
    // At size 7 the callback has already run when the read fails, so a caller can have the user
    // number and still get the error.
    EXPECT_EQ(code, size == 14 ? 0 : platform::ioReadBeyondEof);
    if (size == 6) {
      EXPECT_TRUE(seen.empty());
    } else {
      TTimeRecord userOnly{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
      userOnly.User = bytes[6];
      // Comparing the whole list also proves that the callback ran exactly once, with the other
      // seven fields still untouched.
      EXPECT_EQ(seen, std::vector<TTimeRecord>{userOnly});
    }
    store::CloseDatabaseFile(f);
  }
}

TEST_F(StoreFileTest, AppendWritesBehindWhateverTheFileHolds) {
  const TTimeRecord rec{7, 8, 15, 16, 45, 21, 12, 26};
  for (int extra : {0, 3}) {
    SCOPED_TRACE(extra);
    const Bytes old = DatabaseBytes(2, extra);
    WriteBytes(path, old);
    store::AppendRecord(path, rec);
    Bytes expected = old;
    for (auto b : RecordBytes(rec)) expected.push_back(b);
    EXPECT_EQ(ReadBytes(path), expected);
    // Three stray bytes shift the new record: it is read from its fourth byte.
    const auto all = ReadAll(path);
    // With three stray bytes the file grows from 25 to 33 bytes: 27 behind the signature, so three
    // whole records and again three bytes over.
    ASSERT_EQ(all.size(), 3u);
    // The third record spans bytes 22 to 29. Without stray bytes that is rec itself; with three,
    // it is those three followed by the first five bytes of rec.
    Bytes third(expected.begin() + 22, expected.begin() + 30);
    EXPECT_EQ(RecordBytes(all[2]), third);
    EXPECT_EQ(platform::PendingIOResult(), 0);
  }
}

TEST_F(StoreFileTest, AppendNeverCreatesTheFile) {
  EXPECT_EQ(CodeOf([&] { store::AppendRecord(path, {}); }), platform::ioFileNotFound);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(platform::PendingIOResult(), 0);
}

TEST_F(StoreFileTest, DeleteRemovesOneRecordAndRenumbersTheRest) {
  struct Case {
    std::int64_t n;
    int extra;
    std::int64_t i;
  };
  // The stray bytes of an incomplete record move down with the tail, and go
  // with the last whole record.
  const Case cases[] = {{3, 0, 0}, {3, 0, 1}, {3, 0, 2}, {3, 3, 0}, {3, 3, 1}, {3, 7, 2},
                        {2, 0, 0}, {2, 5, 1},
                        // A tail of exactly one buffer, and tails of more.
                        {12501, 0, 0}, {12502, 0, 0}, {12503, 5, 1}, {40000, 3, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " records +" << c.extra << ", delete " << c.i);
    const Bytes old = DatabaseBytes(c.n, c.extra);
    WriteBytes(path, old);
    TDatabaseHandle f;
    store::OpenDatabaseFile(f, path);
    store::DeleteRecord(f, c.i, c.n);
    // Asked through the handle still open, so the shorter size must show before the file is
    // closed.
    EXPECT_EQ(store::CountRecords(f), c.n - 1);
    store::CloseDatabaseFile(f);
    const Bytes now = ReadBytes(path);
    // Deleting record 1 of 3 with 3 stray bytes takes 33 bytes to 25. Deleting the last of 3 with
    // 7 stray bytes takes 37 to 22, as the incomplete record goes too.
    EXPECT_EQ(now.size(), old.size() - (c.i + 1 == c.n ? 8u + c.extra : 8u));
    EXPECT_TRUE(now == WithoutRecord(old, c.i, c.n));
    // Read back through the store, the records behind i moved down by one.
    std::vector<TTimeRecord> left;
    for (std::int64_t k = 0; k < c.n; ++k)
      if (k != c.i) left.push_back(PatternRecord(k));
    EXPECT_TRUE(ReadAll(path) == left);
    EXPECT_EQ(platform::PendingIOResult(), 0);
  }
}

TEST_F(StoreFileTest, DeleteOutsideTheRecordsChangesNothing) {
  const Bytes old = DatabaseBytes(3, 2);
  WriteBytes(path, old);
  TDatabaseHandle f;
  store::OpenDatabaseFile(f, path);
  store::DeleteRecord(f, 3, 3);  // no such record: nothing happens
  EXPECT_EQ(CodeOf([&] { store::DeleteRecord(f, -1, 3); }), platform::ioNegativeSeek);
  // A negative index fails even with a count of 0; it is not taken for a record outside the range,
  // which would pass quietly.
  EXPECT_EQ(CodeOf([&] { store::DeleteRecord(f, -1, 0); }), platform::ioNegativeSeek);
  // A count beyond the file's records fails at the read of the missing bytes.
  EXPECT_EQ(CodeOf([&] { store::DeleteRecord(f, 3, 5); }), platform::ioReadBeyondEof);
  // The file has 6 + 24 + 2 = 32 bytes, while record 4 would start at 38. The count passed in is
  // believed until a read runs past the end.
  EXPECT_EQ(CodeOf([&] { store::DeleteRecord(f, 4, 6); }), platform::ioReadBeyondEof);
  store::CloseDatabaseFile(f);
  // One comparison after all five calls: neither the quiet one nor the failing ones may have
  // written anything.
  EXPECT_EQ(ReadBytes(path), old);
  EXPECT_EQ(platform::PendingIOResult(), 0);
}

TEST_F(StoreFileTest, EraseReturnsTheCodeOfTheErase) {
  WriteBytes(path, DatabaseBytes(1));
  platform::SetIOError(platform::ioFileNotOpen);  // left by someone else
  EXPECT_EQ(store::EraseDatabase(path), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
  // The second erase finds the name gone and returns the code; it neither throws nor leaves it
  // pending.
  EXPECT_EQ(store::EraseDatabase(path), platform::ioFileNotFound);
  EXPECT_EQ(platform::PendingIOResult(), 0);
}

TEST_F(StoreFileTest, MissingFileLeavesNoCodeBehindTheOperationsThatAnswer) {
  EXPECT_FALSE(store::HasRecords(path));
  EXPECT_EQ(platform::PendingIOResult(), 0);
  TDatabaseHandle f;
  EXPECT_EQ(CodeOf([&] { store::OpenDatabaseFile(f, path); }), platform::ioFileNotFound);
  EXPECT_FALSE(f.IsOpen());
  // The handle stays closed: every browser step fails as on a closed file.
  TTimeRecord r;
  // The steps capture f and r by reference, so they all act on the one handle whose opening
  // failed.
  const std::vector<std::function<void()>> steps = {
      [&] { store::CountRecords(f); }, [&] { store::SeekRecord(f, 0); },
      [&] { store::AtEndOfFile(f); },  [&] { store::ReadRecord(f, r); },
      [&] { store::CloseDatabaseFile(f); }};
  for (std::size_t k = 0; k < steps.size(); ++k)
    EXPECT_EQ(CodeOf(steps[k]), platform::ioFileNotOpen) << k;
  EXPECT_EQ(platform::PendingIOResult(), 0);
}

// Root ignores permission bits, so the steps run without root's privileges;
// the result is 0 when both were refused as they should be.
TEST_F(StoreFileTest, ReadOnlyFileIsNeitherAppendedToNorCreatedOver) {
  const Bytes old = DatabaseBytes(1);
  WriteBytes(path, old);
  namespace fs = std::filesystem;
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Others may pass through the directory to reach the file by name, but may not create or remove
  // anything in it.
  fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::others_exec);
  const auto run = testsupport::RunWithoutPrivileges(path, [&] {
    const int append = CodeOf([&] { store::AppendRecord(path, {}); });
    const int create = store::CreateDatabaseFile(path);
    // The steps report by number which check failed: 1 the append, 2 the creation, 3 a code left
    // pending.
    if (append != platform::ioAccessDenied) return 1;
    if (create != 2) return 2;
    return platform::PendingIOResult() == 0 ? 0 : 3;
  });
  if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
  EXPECT_EQ(run.code, 0);
  // Refusal alone is not enough: the bytes must also be the same as before.
  EXPECT_EQ(ReadBytes(path), old);
}

TEST_F(StoreFileTest, EmptyPathNamesNoFile) {
  // Set once, before the first call, so the answers below must come from the operations themselves
  // and the code must be gone at the end.
  platform::SetIOError(platform::ioFileNotOpen);
  EXPECT_EQ(store::CreateDatabaseFile(""), 2);
  EXPECT_FALSE(store::HasRecords(""));
  EXPECT_EQ(store::EraseDatabase(""), platform::ioFileNotFound);
  EXPECT_EQ(CodeOf([] { store::AppendRecord("", {1, 2, 3, 4, 5, 6, 7, 8}); }), platform::ioFileNotFound);
  TDatabaseHandle f;
  EXPECT_EQ(CodeOf([&] { store::OpenDatabaseFile(f, ""); }), platform::ioFileNotFound);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(platform::PendingIOResult(), 0);
}

}  // namespace
}  // namespace storetest
