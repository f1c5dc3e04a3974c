// A folder whose file system refuses locks (here a FUSE mount that answers
// every lock with ENOLCK): the file is still served, so no save is lost, but
// the handle and the store say that nothing guarded it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "NoLockMount.h"
#include "platform/ByteFile.h"
#include "store/Store.h"
#include "support/DatabaseFiles.h"

namespace sharedtest {
namespace {

using testsupport::DatabaseBytes;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

class LockRefusalTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::IOResult(); }
  NoLockMount mount;
  testsupport::TempDir local;
};

TEST_F(LockRefusalTest, TheMountRefusesLocks) {
  WriteBytes(mount.File("ZEIT.TDB"), DatabaseBytes(1));
  EXPECT_EQ(NoLockMount::LockErrno(mount.File("ZEIT.TDB")), ENOLCK);
  WriteBytes(local.File("ZEIT.TDB"), DatabaseBytes(1));
  EXPECT_EQ(NoLockMount::LockErrno(local.File("ZEIT.TDB")), 0);
}

struct TStep {
  const char* name;
  std::function<void(platform::TByteFile&)> run;
  bool existsAfter;
};

std::ostream& operator<<(std::ostream& os, const TStep& s) { return os << s.name; }

const TStep kSteps[] = {
    {"open existing", [](platform::TByteFile& f) { f.Reset(); }, true},
    {"create", [](platform::TByteFile& f) { f.Rewrite(); }, true},
    {"erase", [](platform::TByteFile& f) { f.Erase(); }, false},
};

// Every step that takes the lock goes through and says whether it was guarded.
TEST_F(LockRefusalTest, EachLockingStepWorksAndTellsIt) {
  for (const TStep& step : kSteps) {
    for (bool onMount : {true, false}) {
      SCOPED_TRACE(testing::Message() << step << (onMount ? " on the mount" : " on a local disk"));
      const std::string path = onMount ? mount.File("ZEIT.TDB") : local.File("ZEIT.TDB");
      WriteBytes(path, DatabaseBytes(2));
      platform::TByteFile f;
      f.Assign(path);
      step.run(f);
      EXPECT_EQ(platform::IOResult(), 0);
      EXPECT_EQ(f.Unguarded(), onMount);
      if (f.IsOpen()) f.Close();
      EXPECT_EQ(platform::IOResult(), 0);
      EXPECT_EQ(f.Unguarded(), onMount) << "forgotten at the close";
      EXPECT_EQ(std::filesystem::exists(path), step.existsAfter);
    }
  }
}

TEST_F(LockRefusalTest, TheSaveGoesThroughAndTheStoreSaysItWasUnguarded) {
  const std::string path = mount.File("ZEIT.TDB");
  WriteBytes(path, DatabaseBytes(3));
  EXPECT_FALSE(store::Unguarded(path));
  const store::TTimeRecord rec{7, 8, 0, 17, 30, 21, 12, 26};
  ASSERT_NO_THROW(store::AppendRecord(path, rec));
  EXPECT_TRUE(store::Unguarded(path));
  auto want = DatabaseBytes(3);
  for (auto b : testsupport::RecordBytes(rec)) want.push_back(b);
  // Through the mount and in the directory beneath it.
  EXPECT_EQ(ReadBytes(path), want);
  EXPECT_EQ(ReadBytes(mount.Beneath("ZEIT.TDB")), want);

  // The browser's open says the same; a local file does not.
  const std::string other = local.File("ZEIT.TDB");
  WriteBytes(other, DatabaseBytes(3));
  store::TDatabaseHandle held;
  ASSERT_NO_THROW(store::OpenDatabaseFile(held, other));
  EXPECT_FALSE(store::Unguarded(other));
  store::CloseDatabaseFile(held);
  ASSERT_NO_THROW(store::OpenDatabaseFile(held, mount.File("ZEIT.TDB")));
  EXPECT_EQ(store::CountRecords(held), 4);
  store::CloseDatabaseFile(held);
  EXPECT_TRUE(store::Unguarded(path));
  EXPECT_EQ(platform::PendingIOResult(), 0);
}

}  // namespace
}  // namespace sharedtest
