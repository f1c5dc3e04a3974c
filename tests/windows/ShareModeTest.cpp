// The record browser's hold on Windows: the share mode of CreateFileW, from
// this process and from a second one. A holder keeps every other writer and
// every deletion out with code 32; readers that only look go on reading,
// and keep no writer out themselves.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>

#include "Child.h"
#include "StoreFiles.h"
#include "platform/ByteFile.h"
#include "platform/Durable.h"
#include "store/View.h"

namespace storetest {
namespace {

using wintest::RunSecondProcess;
using wintest::TChild;

int Step(const std::string& path, const std::function<void(platform::TByteFile&)>& step) {
  platform::TByteFile f;
  f.Assign(path);
  step(f);
  const int code = platform::IOResult();
  if (f.IsOpen()) f.Close();
  platform::IOResult();
  return code;
}

std::int64_t RecordsSeen(const std::string& path) {
  store::TView v;
  if (v.Open(path) != 0) return -1;
  std::int64_t n = 0;
  const std::uint8_t* b;
  std::size_t count;
  while (v.Next(b, count) == 0 && count != 0) n += static_cast<std::int64_t>(count);
  return v.Unchanged() ? n : -2;
}

struct SecondStep {
  const char* name;
  std::function<void(platform::TByteFile&)> step;
  const char* otherStep;
};

const SecondStep kSecond[] = {
    {"open", [](platform::TByteFile& f) { f.Reset(); }, "open"},
    {"create", [](platform::TByteFile& f) { f.Rewrite(); }, "rewrite"},
    {"erase", [](platform::TByteFile& f) { f.Erase(); }, "erase"},
};

using ShareModeTest = StoreTest;

TEST_F(ShareModeTest, AHolderInThisProcessKeepsWritersOutWith32) {
  WriteBytes(path, DatabaseBytes(5));
  platform::TByteFile browser;
  browser.Assign(path);
  browser.Reset();
  ASSERT_EQ(platform::IOResult(), 0);
  for (const auto& s : kSecond) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(Step(path, s.step), 32);
    EXPECT_EQ(RunSecondProcess({s.otherStep, path}), 32u);
  }
  EXPECT_EQ(RecordsSeen(path), 5);
  EXPECT_EQ(ReadBytes(path), DatabaseBytes(5));
  browser.Close();
  EXPECT_EQ(platform::IOResult(), 0);
  EXPECT_EQ(RunSecondProcess({"open", path}), 0u);
}

TEST_F(ShareModeTest, AHolderInASecondProcessKeepsWritersOutWith32) {
  WriteBytes(path, DatabaseBytes(7));
  {
    TChild holder({"hold", path}, true);
    ASSERT_EQ(holder.FirstLine(), "held 0");
    for (const auto& s : kSecond) {
      SCOPED_TRACE(s.name);
      EXPECT_EQ(Step(path, s.step), 32);
    }
    EXPECT_EQ(CodeOf([&] { store::AppendRecord(path, PatternRecord(9)); }), 32);
    EXPECT_EQ(store::EraseDatabase(path), 32);
    // The report's view and the journal's look read on.
    EXPECT_EQ(RecordsSeen(path), 7);
    platform::TLookFile look;
    EXPECT_EQ(look.Open(path), 0);
    EXPECT_EQ(look.Size(), static_cast<std::int64_t>(DatabaseBytes(7).size()));
    EXPECT_EQ(holder.Wait(), 0u);
  }
  EXPECT_EQ(ReadBytes(path), DatabaseBytes(7));
  EXPECT_NO_THROW(store::AppendRecord(path, PatternRecord(9)));
  EXPECT_EQ(RecordsSeen(path), 8);
}

// A second holder is refused, and the first keeps its hold.
TEST_F(ShareModeTest, ASecondHolderIsRefusedAndTheFirstKeepsItsHold) {
  WriteBytes(path, DatabaseBytes(2));
  TChild first({"hold", path}, true);
  ASSERT_EQ(first.FirstLine(), "held 0");
  TChild second({"hold", path}, true);
  EXPECT_EQ(second.FirstLine(), "held 32");
  EXPECT_EQ(second.Wait(), 103u);  // closing what it never opened
  EXPECT_EQ(Step(path, [](platform::TByteFile& f) { f.Reset(); }), 32);
  EXPECT_EQ(first.Wait(), 0u);
}

TEST_F(ShareModeTest, AReaderKeepsNoWriterOut) {
  WriteBytes(path, DatabaseBytes(3));
  store::TView reading;
  ASSERT_EQ(reading.Open(path), 0);
  EXPECT_EQ(RunSecondProcess({"open", path}), 0u);
  EXPECT_NO_THROW(store::AppendRecord(path, PatternRecord(4)));
  const std::uint8_t* b;
  std::size_t count = 0, n = 0;
  while (reading.Next(b, count) == 0 && count != 0) n += count;
  EXPECT_EQ(n, 3u);
  EXPECT_FALSE(reading.Unchanged());
  ASSERT_EQ(reading.Restart(), 0);
  n = 0;
  while (reading.Next(b, count) == 0 && count != 0) n += count;
  EXPECT_EQ(n, 4u);
  EXPECT_TRUE(reading.Unchanged());
}

TEST_F(ShareModeTest, CodesOfTheSystemAreTheProgramsCodes) {
  const std::string missingFolder = File("fehlt\\ZEIT.TDB");
  EXPECT_EQ(Step(File("fehlt.TDB"), [](platform::TByteFile& f) { f.Reset(); }), 2);
  EXPECT_EQ(Step(missingFolder, [](platform::TByteFile& f) { f.Reset(); }), 3);
  EXPECT_EQ(Step(missingFolder, [](platform::TByteFile& f) { f.Rewrite(); }), 3);
  EXPECT_EQ(Step(dir.Path().string(), [](platform::TByteFile& f) { f.Reset(); }), 5);
  WriteBytes(path, DatabaseBytes(1));
  EXPECT_EQ(store::EraseDatabase(path), 0);
  EXPECT_EQ(store::EraseDatabase(path), 2);
}

TEST_F(ShareModeTest, AReadOnlyFileIsRefusedWith5) {
  WriteBytes(path, DatabaseBytes(1));
  ::SetFileAttributesW(platform::win32::Wide(path).c_str(), FILE_ATTRIBUTE_READONLY);
  HANDLE probe = ::CreateFileW(platform::win32::Wide(path).c_str(), GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    ::CloseHandle(probe);
    ::SetFileAttributesW(platform::win32::Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    GTEST_SKIP() << "the read-only attribute does not hold here (wine run by root)";
  }
  EXPECT_EQ(Step(path, [](platform::TByteFile& f) { f.Reset(); }), 5);
  EXPECT_EQ(store::EraseDatabase(path), 5);
  EXPECT_EQ(ReadBytes(path), DatabaseBytes(1));
  ::SetFileAttributesW(platform::win32::Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(store::EraseDatabase(path), 0);
  EXPECT_EQ(store::EraseDatabase(path), 2);
}

// A writer that shares everything, the deletion too, as the Linux CIFS
// client's open of a Linux Horalind's save or record browser reaches an
// SMB server: the erase is refused with 32 all the same, and the file keeps
// its name and bytes.
TEST_F(ShareModeTest, AWriterSharingEverythingKeepsTheEraseOut) {
  WriteBytes(path, DatabaseBytes(4));
  const HANDLE cifs = ::CreateFileW(
      platform::win32::Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
      FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(cifs, INVALID_HANDLE_VALUE);
  EXPECT_EQ(store::EraseDatabase(path), 32);
  EXPECT_EQ(RunSecondProcess({"erase", path}), 32u);
  EXPECT_EQ(CodeOf([&] { store::AppendRecord(path, PatternRecord(5)); }), 32);
  ::CloseHandle(cifs);
  EXPECT_EQ(ReadBytes(path), DatabaseBytes(4));
  EXPECT_EQ(store::EraseDatabase(path), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// Names are UTF-8 in the program and UTF-16 on the system: umlauts in the
// folder and the file name reach the disk as the same characters.
TEST_F(ShareModeTest, UmlautsInFolderAndFileName) {
  const std::string folder = dir.Path().string() + "\\B\xC3\xBCro M\xC3\xBCller";
  const std::filesystem::path wideFolder = dir.Path() / std::filesystem::path(L"B\u00FCro M\u00FCller");
  ASSERT_TRUE(std::filesystem::create_directory(wideFolder));
  const std::string db = folder + "\\Zeit M\xC3\xA4rz.TDB";
  EXPECT_EQ(store::CreateDatabaseFile(db), 0);
  EXPECT_NO_THROW(store::AppendRecord(db, PatternRecord(1)));
  EXPECT_TRUE(std::filesystem::exists(wideFolder / std::filesystem::path(L"Zeit M\u00E4rz.TDB")));
  EXPECT_EQ(RecordsSeen(db), 1);
  EXPECT_EQ(RunSecondProcess({"open", db}), 0u);
  EXPECT_EQ(store::EraseDatabase(db), 0);
  EXPECT_TRUE(std::filesystem::is_empty(wideFolder));
}

// The buffer's bytes reach the disk at Sync, and a cut holds after it.
TEST_F(ShareModeTest, SyncAndTruncateReachTheFile) {
  platform::TByteFile f;
  f.Assign(path);
  f.Rewrite();
  for (int i = 0; i < 100; ++i) f.WriteByte(static_cast<std::uint8_t>(i));
  f.Sync();
  EXPECT_EQ(platform::IOResult(), 0);
  EXPECT_EQ(ReadBytes(path).size(), 100u);
  f.Seek(10);
  f.Truncate();
  EXPECT_EQ(f.FileSize(), 10);
  f.Close();
  EXPECT_EQ(platform::IOResult(), 0);
  EXPECT_EQ(ReadBytes(path), (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

}  // namespace
}  // namespace storetest
