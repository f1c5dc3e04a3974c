// Files the store meets outside its own making: names of FIFOs and devices,
// which must neither hang the program nor pass the sharing guard, and files
// too large for a 32-bit count.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <limits>

#include "StoreFiles.h"

namespace storetest {
namespace {

// A hang ends the test process with SIGALRM instead of stalling the suite.
class Bound {
 public:
  explicit Bound(unsigned seconds) { alarm(seconds); }
  ~Bound() { alarm(0); }
};

class StoreSpecialFileTest : public StoreTest {};

TEST_F(StoreSpecialFileTest, FifoIsRefusedByEveryOperationWithoutBlocking) {
  const std::string fifo = File("ZEIT.TDB.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  Bound bound(20);
  EXPECT_EQ(store::CreateDatabaseFile(fifo), 2);
  EXPECT_FALSE(store::HasRecords(fifo));
  EXPECT_EQ(store::EraseDatabase(fifo), platform::ioAccessDenied);
  EXPECT_EQ(CodeOf([&] { store::AppendRecord(fifo, PatternRecord(0)); }), platform::ioAccessDenied);
  store::TDatabaseHandle f;
  EXPECT_EQ(CodeOf([&] { store::OpenDatabaseFile(f, fifo); }), platform::ioAccessDenied);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(CodeOf([&] { store::CountRecords(f); }), platform::ioFileNotOpen);
  EXPECT_EQ(CodeOf([&] { store::CloseDatabaseFile(f); }), platform::ioFileNotOpen);
  EXPECT_EQ(platform::PendingIOResult(), 0);
  // Still there, and still a FIFO.
  struct stat st {};
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(StoreSpecialFileTest, DeviceIsRefusedByTheOperationsThatOpenIt) {
  for (const char* device : {"/dev/null", "/dev/zero"}) {
    SCOPED_TRACE(device);
    if (access(device, R_OK | W_OK) != 0) continue;
    Bound bound(20);
    EXPECT_EQ(store::CreateDatabaseFile(device), 2);
    EXPECT_FALSE(store::HasRecords(device));
    EXPECT_EQ(CodeOf([&] { store::AppendRecord(device, PatternRecord(0)); }),
              platform::ioAccessDenied);
    store::TDatabaseHandle f;
    EXPECT_EQ(CodeOf([&] { store::OpenDatabaseFile(f, device); }), platform::ioAccessDenied);
    EXPECT_TRUE(std::filesystem::exists(device));
  }
}

TEST_F(StoreSpecialFileTest, CountSaturatesBeyondTheLargest32BitCount) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  struct Case {
    std::int64_t size;
    std::int32_t count;
  };
  const Case cases[] = {{6 + 8 * kMax, static_cast<std::int32_t>(kMax)},
                        {6 + 8 * kMax + 7, static_cast<std::int32_t>(kMax)},
                        {6 + 8 * (kMax + 1), static_cast<std::int32_t>(kMax)},
                        {6 + 8 * (2 * kMax + 2) + 3, static_cast<std::int32_t>(kMax)},
                        {std::int64_t{1} << 40, static_cast<std::int32_t>(kMax)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    WriteBytes(path, DatabaseBytes(1));
    // Sparse: no real bytes behind the first record.
    if (truncate(path.c_str(), static_cast<off_t>(c.size)) != 0) GTEST_SKIP() << "no sparse files here";
    store::TDatabaseHandle f;
    store::OpenDatabaseFile(f, path);
    EXPECT_EQ(store::CountRecords(f), c.count);
    store::SeekRecord(f, 0);
    store::TTimeRecord r;
    store::ReadRecord(f, r);
    EXPECT_EQ(r, PatternRecord(0));
    store::CloseDatabaseFile(f);
  }
}

}  // namespace
}  // namespace storetest
