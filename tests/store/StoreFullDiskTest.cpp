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

}  // namespace
}  // namespace storetest
