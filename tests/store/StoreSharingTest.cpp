// A database file held open, by the record browser of this program or by
// another process, can be read by nobody else for writing.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "StoreFiles.h"

namespace storetest {
namespace {

using platform::EInOutError;

class StoreSharingTest : public StoreTest {
 protected:
  // Every operation that would write the held file fails and leaves it as it is.
  void ExpectHeld(const Bytes& contents) {
    EXPECT_EQ(CodeOf([&] { store::AppendRecord(path, {1, 2, 3, 4, 5, 6, 7, 8}); }),
              platform::ioSharingViolation);
    EXPECT_EQ(store::CreateDatabaseFile(path), 2);
    EXPECT_FALSE(store::HasRecords(path));
    EXPECT_EQ(store::EraseDatabase(path), platform::ioSharingViolation);
    store::TDatabaseHandle other;
    EXPECT_EQ(CodeOf([&] { store::OpenDatabaseFile(other, path); }), platform::ioSharingViolation);
    EXPECT_FALSE(other.IsOpen());
    EXPECT_EQ(ReadBytes(path), contents);
    EXPECT_EQ(platform::PendingIOResult(), 0);
  }
  // Once the holder lets go, the same operations work again.
  void ExpectFree() {
    EXPECT_TRUE(store::HasRecords(path));
    EXPECT_NO_THROW(store::AppendRecord(path, {}));
    EXPECT_EQ(store::EraseDatabase(path), 0);
  }
};

TEST_F(StoreSharingTest, HeldByAnotherHandleOfThisProcess) {
  const Bytes contents = DatabaseBytes(3, 1);
  WriteBytes(path, contents);
  {
    store::TDatabaseHandle browser;
    store::OpenDatabaseFile(browser, path);
    ExpectHeld(contents);
    // The holder itself still reads and deletes.
    store::SeekRecord(browser, 1);
    store::TTimeRecord r;
    store::ReadRecord(browser, r);
    EXPECT_EQ(r, PatternRecord(1));
    store::CloseDatabaseFile(browser);
  }
  ExpectFree();
}

TEST_F(StoreSharingTest, HeldByAnotherProcess) {
  const Bytes contents = DatabaseBytes(2);
  WriteBytes(path, contents);
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    close(release[1]);
    int status = 1;
    try {
      store::TDatabaseHandle f;
      store::OpenDatabaseFile(f, path);
      char c = 1;
      if (write(ready[1], &c, 1) == 1 && read(release[0], &c, 1) == 1) {
        store::CloseDatabaseFile(f);
        status = 0;
      }
    } catch (...) {
    }
    _exit(status);
  }
  close(ready[1]);
  close(release[0]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1) << "the other process could not open the file";
  ExpectHeld(contents);
  ASSERT_EQ(write(release[1], &c, 1), 1);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(ready[0]);
  close(release[1]);
  ExpectFree();
}

}  // namespace
}  // namespace storetest
