// A full disk: a small tmpfs that the test mounts (as root) and fills. A
// deletion that finds no room for its journal fails with code 101 and a
// German text, and leaves the file as it was and no journal behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "StoreFiles.h"
#include "store/Correction.h"
#include "support/KilledDeletion.h"

namespace storetest {
namespace {

class StoreFullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::faults::Clear();
    platform::IOResult();
    mountPoint = dir.File("disk");
    std::filesystem::create_directory(mountPoint);
    if (::mount("horalind-test", mountPoint.c_str(), "tmpfs", 0, "size=1m,mode=0755") != 0)
      FAIL() << "cannot mount a tmpfs on " << mountPoint << ": " << std::strerror(errno)
             << " (the test needs root)";
    mounted = true;
    path = mountPoint + "/ZEIT.TDB";
  }
  void TearDown() override {
    if (mounted) ::umount2(mountPoint.c_str(), MNT_DETACH);
    platform::IOResult();
  }

  // Fills the disk, then gives back `leave` bytes of the filling.
  void Fill(off_t leave) {
    const std::string filler = mountPoint + "/filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    static const char block[4096] = {};
    off_t size = 0;
    for (;;) {
      const ssize_t n = ::write(fd, block, sizeof block);
      if (n <= 0) break;
      size += n;
    }
    ASSERT_EQ(errno, ENOSPC);
    ASSERT_EQ(::ftruncate(fd, size > leave ? size - leave : 0), 0);
    ::close(fd);
  }

  testsupport::TempDir dir;
  std::string mountPoint;
  std::string path;
  bool mounted = false;
};

struct FullCase {
  std::int64_t n;
  std::int64_t i;
  off_t leave;  // bytes left free beside the file
};

TEST_F(StoreFullDiskTest, DeletionWithoutRoomForItsJournalFailsAndLeavesTheFile) {
  // No room at all; room for a part of the journal only.
  for (const FullCase c : {FullCase{5, 0, 0}, FullCase{20000, 0, 0}, FullCase{20000, 3, 64 * 1024},
                           FullCase{20000, 19990, 0}}) {
    SCOPED_TRACE(testing::Message() << c.n << " records, delete " << c.i << ", " << c.leave
                                    << " bytes free");
    std::filesystem::remove(mountPoint + "/filler");
    const Bytes before = DatabaseBytes(c.n, 0);
    WriteBytes(path, before);
    Fill(c.leave);
    store::TDatabaseHandle f;
    store::OpenDatabaseFile(f, path);
    int code = 0;
    std::string text;
    try {
      store::DeleteRecord(f, c.i, c.n);
    } catch (const platform::EInOutError& e) {
      code = e.ErrorCode;
      text = e.what();
    }
    store::CloseDatabaseFile(f);
    const std::int64_t kib = (64 + 8 * (c.n - c.i) + 1023) / 1024;
    EXPECT_EQ(code, platform::ioDiskFull);
    EXPECT_EQ(text, "Kein Platz auf dem Datenträger für die Sicherungskopie der Löschung (" +
                        std::to_string(kib) + " KB neben der Datenbank); die Datei ist unverändert");
    EXPECT_EQ(platform::PendingIOResult(), 0);
    EXPECT_TRUE(ReadBytes(path) == before);
    EXPECT_FALSE(std::filesystem::exists(store::JournalPath(path)));
    EXPECT_EQ(store::FindBrokenOffDeletion(path), store::TBrokenOffDeletion::None);

    // With room again the same deletion gets through.
    std::filesystem::remove(mountPoint + "/filler");
    store::OpenDatabaseFile(f, path);
    EXPECT_NO_THROW(store::DeleteRecord(f, c.i, c.n));
    store::CloseDatabaseFile(f);
    EXPECT_TRUE(ReadBytes(path) == WithoutRecord(before, c.i, c.n));
    EXPECT_FALSE(std::filesystem::exists(store::JournalPath(path)));
  }
}

// A putting back that must grow a cut file across a page boundary, on a
// disk with no page left: it stops short of the old size, keeps its journal,
// and every later open fails the same way and changes nothing, until there
// is room; then the old file comes back whole. Record counts of a multiple
// of 512 put the old end 6 bytes past a page boundary.
TEST_F(StoreFullDiskTest, APuttingBackStoppedByAFullDiskIsFinishedLater) {
  const store::TTimeRecord extra{9, 10, 11, 12, 13, 14, 15, 16};
  for (const std::int64_t n : {512, 1024}) {
    SCOPED_TRACE(testing::Message() << n << " records");
    std::filesystem::remove(mountPoint + "/filler");
    const Bytes before = DatabaseBytes(n, 0);
    const std::string journal = store::JournalPath(path);
    bool cut = false;
    for (long point = 1; point < 1000 && !cut; ++point) {
      WriteBytes(path, before);
      std::filesystem::remove(journal);
      testsupport::DeleteFirstKilledAt(path, point);
      cut = std::filesystem::file_size(path) == before.size() - 8 &&
            store::FindBrokenOffDeletion(path) == store::TBrokenOffDeletion::RollBack;
    }
    ASSERT_TRUE(cut) << "no kill fell between the cut and the journal's removal";
    const Bytes saved = ReadBytes(journal);
    Fill(0);
    store::TDatabaseHandle f;
    EXPECT_EQ(CodeOf([&] { store::OpenDatabaseFile(f, path); }), platform::ioDiskFull);
    const auto stopped = static_cast<std::int64_t>(std::filesystem::file_size(path));
    std::printf("%lld records: the putting back stopped at %lld bytes (new %zu, old %zu)\n",
                static_cast<long long>(n), static_cast<long long>(stopped), before.size() - 8,
                before.size());
    EXPECT_GT(stopped, static_cast<std::int64_t>(before.size()) - 8);
    EXPECT_LT(stopped, static_cast<std::int64_t>(before.size()));
    EXPECT_TRUE(ReadBytes(journal) == saved);
    EXPECT_EQ(store::FindBrokenOffDeletion(path), store::TBrokenOffDeletion::RollBack);
    EXPECT_EQ(store::SettledSize(path, stopped), static_cast<std::int64_t>(before.size()));
    // A save and a creation's probe on the full disk settle nothing and append nothing.
    EXPECT_EQ(CodeOf([&] { store::AppendRecord(path, extra); }), platform::ioDiskFull);
    EXPECT_EQ(store::CreateDatabaseFile(path), 1);
    EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(path)), stopped);
    EXPECT_TRUE(ReadBytes(journal) == saved);

    std::filesystem::remove(mountPoint + "/filler");
    EXPECT_EQ(CodeOf([&] { store::AppendRecord(path, extra); }), 0);
    Bytes expected = before;
    for (auto b : RecordBytes(extra)) expected.push_back(b);
    EXPECT_TRUE(ReadBytes(path) == expected);
    EXPECT_FALSE(std::filesystem::exists(journal));
  }
}

// A change and a putting back that find no room for their journal, or, for
// the putting back, none for the file to grow by, refuse with a German text
// and leave the file as it was and no journal behind.
TEST_F(StoreFullDiskTest, CorrectionWithoutRoomFailsAndLeavesTheFile) {
  const store::TTimeRecord changed{200, 201, 202, 203, 204, 205, 206, 207};
  struct Case {
    bool change;
    std::int64_t n;
    int extra;
    std::int64_t i;
    off_t leave;
    std::string text;
  };
  const std::string journalText = "Kein Platz auf dem Datenträger für die Sicherungskopie ";
  const std::string unchanged = "; die Datei ist unverändert";
  const Case cases[] = {
      {true, 5, 0, 2, 0, journalText + "der Änderung (1 KB neben der Datenbank)" + unchanged},
      {true, 20000, 0, 63, 0, journalText + "der Änderung (1 KB neben der Datenbank)" + unchanged},
      {false, 5, 0, 0, 0,
       journalText + "des zurückgeholten Datensatzes (1 KB neben der Datenbank)" + unchanged},
      {false, 20000, 0, 0, 64 * 1024,
       journalText + "des zurückgeholten Datensatzes (157 KB neben der Datenbank)" + unchanged},
      // 4,096 bytes before: the journal takes the last free page, and the
      // file's growth finds none.
      {false, 512, 2, 300, 4096, "Kein Platz auf dem Datenträger für den zurückgeholten Datensatz" +
                                     unchanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.change ? "change " : "bring back ") << c.i << " of "
                                    << c.n << ", " << c.leave << " bytes free");
    std::filesystem::remove(mountPoint + "/filler");
    const Bytes full = DatabaseBytes(c.n, c.extra);
    Bytes after = full;
    Bytes before = full;
    std::vector<std::uint8_t> record;
    if (c.change) {
      const Bytes rb = RecordBytes(changed);
      std::copy(rb.begin(), rb.end(), after.begin() + 6 + 8 * c.i);
    } else {
      before = WithoutRecord(full, c.i, c.n);
      record.assign(full.begin() + 6 + 8 * c.i, full.begin() + 14 + 8 * c.i);
    }
    WriteBytes(path, before);
    Fill(c.leave);
    store::TDatabaseHandle f;
    auto run = [&] {
      if (c.change) store::ReplaceRecord(f, c.i, changed);
      else store::RestoreRecord(f, c.i, record);
    };
    store::OpenDatabaseFile(f, path);
    int code = 0;
    std::string text;
    try {
      run();
    } catch (const platform::EInOutError& e) {
      code = e.ErrorCode;
      text = e.what();
    }
    store::CloseDatabaseFile(f);
    EXPECT_EQ(code, platform::ioDiskFull);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(platform::PendingIOResult(), 0);
    EXPECT_TRUE(ReadBytes(path) == before);
    EXPECT_FALSE(std::filesystem::exists(store::JournalPath(path)));

    std::filesystem::remove(mountPoint + "/filler");
    store::OpenDatabaseFile(f, path);
    EXPECT_NO_THROW(run());
    store::CloseDatabaseFile(f);
    EXPECT_TRUE(ReadBytes(path) == after);
    EXPECT_FALSE(std::filesystem::exists(store::JournalPath(path)));
  }
}

}  // namespace
}  // namespace storetest
