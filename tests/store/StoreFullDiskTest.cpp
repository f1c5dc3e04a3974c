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

}  // namespace
}  // namespace storetest
