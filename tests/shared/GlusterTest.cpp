// Two clients of one GlusterFS volume: the same file through two FUSE
// mounts, as two machines of a project see a shared folder. gluster.sh sets
// the volume up and names the mounts in HORALIND_MOUNT1 and HORALIND_MOUNT2;
// without them every test fails.
#include <gtest/gtest.h>

#include <linux/magic.h>
#include <fcntl.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Writers.h"
#include "platform/InOut.h"
#include "platform/Mounts.h"
#include "store/Folder.h"
#include "support/DatabaseFiles.h"

namespace sharedtest {
namespace {

class GlusterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* var : {"HORALIND_MOUNT1", "HORALIND_MOUNT2"}) {
      const char* v = std::getenv(var);
      ASSERT_TRUE(v && *v) << var << " is not set: run this through gluster.sh";
      mounts.emplace_back(v);
      struct statfs fs {};
      ASSERT_EQ(::statfs(v, &fs), 0) << v;
      ASSERT_EQ(fs.f_type, FUSE_SUPER_MAGIC) << v << " is no FUSE mount";
    }
    ASSERT_NE(mounts[0], mounts[1]);
    name = "T" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".TDB";
  }
  void TearDown() override { std::remove(On(0).c_str()); }
  std::string On(int m) const { return mounts[m] + "/" + name; }

  std::vector<std::string> mounts;
  std::string name;
  testsupport::TempDir outputs;
};

// Runs store_writer with these arguments; its output and exit code.
std::pair<std::string, int> Writer(const std::string& args) {
  const std::string cmd = "'" STORE_WRITER "' " + args;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return {"", -1};
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  const int status = ::pclose(p);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// A deleter on one mount beside writers on the other: every reported save is
// there once, unless its deletion was reported; no deletion is undone, no
// record doubled, no hole left.
TWriterRun WritersAndDeleter(const std::string& file, const std::vector<std::string>& paths,
                             long saves, const std::string& deleterPath, long deletions,
                             const std::string& outDir) {
  const std::string out = outDir + "/deleter.out";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) ::_exit(127);
    const std::string n = std::to_string(deletions);
    ::execl(STORE_WRITER, "store_writer", "delete", deleterPath.c_str(), n.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  TWriterRun r = RunWriters(file, paths, saves, outDir);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.exitCodes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  std::map<int, std::vector<std::uint32_t>> reported;
  for (std::size_t w = 0; w < paths.size(); ++w)
    reported[static_cast<int>(w)] = ReportedSaves(outDir + "/writer" + std::to_string(w) + ".out");
  r.check = CheckFile(testsupport::ReadBytes(file), reported, ReportedDeletions(out));
  return r;
}

bool DefaultVolume() {
  const char* s = std::getenv("HORALIND_GLUSTER_SETTINGS");
  return s && std::string(s) == "default";
}

// Four writers a mount as well as two: more saves through one client fall
// between two of the other's, which is where a client that reads from a
// copy older than the file shows it.
// FUSE lets go of a closed file's lock a moment after the close returns,
// later still on a busy machine: a step right after another program's close
// may find the file held. Repeats the step while it does, for up to 10 s.
template <class Step>
auto WhileHeld(Step step) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    auto result = step();
    if (result.first != "I/O error 32.\n" || std::chrono::steady_clock::now() > until) return result;
    ::usleep(20 * 1000);
  }
}

TEST_F(GlusterTest, WritersOnBothMountsLoseNoSave) {
  if (DefaultVolume()) GTEST_SKIP() << "the default volume refuses every save";
  struct Case {
    int perMount;
    long saves;
  };
  for (const Case c : {Case{2, 150}, Case{4, 100}}) {
    std::vector<std::string> paths;
    for (int w = 0; w < 2 * c.perMount; ++w) paths.push_back(On(w % 2));
    for (int run = 0; run < 5; ++run) {
      SCOPED_TRACE(testing::Message() << paths.size() << " writers, run " << run);
      testsupport::WriteBytes(On(0), testsupport::DatabaseBytes(std::vector<store::TTimeRecord>{}));
      const TWriterRun r = RunWriters(On(0), paths, c.saves, outputs.Path());
      for (int code : r.exitCodes) EXPECT_EQ(code, 0);
      EXPECT_TRUE(r.check.Good()) << r.check.Text();
      EXPECT_EQ(r.check.reported, static_cast<long>(paths.size()) * c.saves);
      EXPECT_GT(r.busy, 0) << "the writers never met";
      // Both clients see the same file.
      EXPECT_EQ(testsupport::ReadBytes(On(1)), testsupport::ReadBytes(On(0)));
      if (HasFailure()) return;
    }
  }
}

// The record browser holding the file on one client keeps a save through
// the other client out, and lets it in once it closes.
TEST_F(GlusterTest, TheBrowsersHoldOnOneMountRefusesASaveThroughTheOther) {
  if (DefaultVolume()) GTEST_SKIP() << "the default volume refuses every save";
  testsupport::WriteBytes(On(0), testsupport::DatabaseBytes(3));
  // Read here first, so that this client has the old size in its cache.
  EXPECT_EQ(testsupport::ReadBytes(On(0)).size(), 30u);
  const std::string once = "once '" + On(1) + "'";
  ASSERT_EQ(WhileHeld([&] { return Writer(once); }).first, "saved\n");
  const auto contents = testsupport::ReadBytes(On(1));
  {
    store::TDatabaseHandle browser;
    const auto opened = WhileHeld([&]() -> std::pair<std::string, int> {
      try {
        store::OpenDatabaseFile(browser, On(0));
        return {"open\n", 0};
      } catch (const platform::EInOutError& e) {
        return {platform::ErrorText(e.ErrorCode) + ".\n", 1};
      }
    });
    ASSERT_EQ(opened.first, "open\n");
    EXPECT_FALSE(store::Unguarded(On(0))) << "the volume took no lock";
    // The other client's save counts at once.
    EXPECT_EQ(store::CountRecords(browser), 4);
    const auto [out, code] = Writer(once);
    EXPECT_EQ(out, "I/O error 32.\n");
    EXPECT_EQ(code, 1);
    store::CloseDatabaseFile(browser);
  }
  EXPECT_EQ(testsupport::ReadBytes(On(1)), contents);
  const auto [out, code] = WhileHeld([&] { return Writer(once); });
  EXPECT_EQ(out, "saved\n");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(testsupport::ReadBytes(On(0)).size(), contents.size() + 8);
}

// The README's settings: the folder counts as safe, and deletions through one
// mount beside saves through the other undo, double and cut off nothing.
TEST_F(GlusterTest, DeletionsBesideSavesOnTheOtherMountLoseNothing) {
  if (DefaultVolume()) GTEST_SKIP() << "the default volume refuses every save";
  testsupport::WriteBytes(On(0), testsupport::DatabaseBytes(std::vector<store::TTimeRecord>{}));
  const auto v = platform::JudgeFolderOf(On(0));
  EXPECT_FALSE(v.Unsafe()) << v.settings.size();
  EXPECT_TRUE(v.remote);
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(testing::Message() << "run " << run);
    testsupport::WriteBytes(On(0), testsupport::DatabaseBytes(std::vector<store::TTimeRecord>{}));
    const TWriterRun r =
        WritersAndDeleter(On(0), {On(1), On(1)}, 150, On(0), 100, outputs.Path());
    for (int code : r.exitCodes) EXPECT_EQ(code, 0);
    EXPECT_TRUE(r.check.Good()) << r.check.Text();
    EXPECT_EQ(r.check.deleted, 100);
    if (HasFailure()) return;
  }
}

// A volume as GlusterFS makes it: the mount is recognised by its client
// graph, and a save and a deletion through it fail before the file changes.
TEST_F(GlusterTest, TheDefaultVolumeRefusesSavesAndDeletions) {
  if (!DefaultVolume()) GTEST_SKIP() << "for a volume with its default settings";
  const auto bytes = testsupport::DatabaseBytes(3);
  testsupport::WriteBytes(On(0), bytes);
  const auto v = platform::JudgeFolderOf(On(1));
  EXPECT_EQ(v.risk, platform::TFolderRisk::GlusterCaches);
  EXPECT_EQ(v.volume, std::getenv("HORALIND_GLUSTER_VOLUME"));
  EXPECT_EQ(v.settings, (std::vector<std::string>{"performance.quick-read on",
                                                  "features.cache-invalidation off",
                                                  "performance.cache-invalidation off"}));
  const auto [out, code] = Writer("once '" + On(1) + "'");
  EXPECT_EQ(out, "File access denied.\n");
  EXPECT_EQ(code, 1);
  EXPECT_THROW(store::AppendRecord(On(0), store::TTimeRecord{}), platform::EInOutError);
  ASSERT_NE(store::UnsafeFolder(On(0)), nullptr);
  EXPECT_EQ(store::UnsafeFolder(On(0))->risk, platform::TFolderRisk::GlusterCaches);
  store::TDatabaseHandle browser;
  ASSERT_NO_THROW(store::OpenDatabaseFile(browser, On(0)));
  try {
    store::DeleteRecord(browser, 0, 3);
    ADD_FAILURE() << "the deletion went through";
  } catch (const platform::EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, platform::ioAccessDenied);
  }
  store::CloseDatabaseFile(browser);
  EXPECT_EQ(testsupport::ReadBytes(On(0)), bytes);
}

}  // namespace
}  // namespace sharedtest
