// Two clients of one GlusterFS volume: the same file through two FUSE
// mounts, as two machines of a project see a shared folder. gluster.sh sets
// the volume up and names the mounts in HORALIND_MOUNT1 and HORALIND_MOUNT2;
// without them every test fails.
#include <gtest/gtest.h>

#include <linux/magic.h>
#include <sys/vfs.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Writers.h"
#include "platform/InOut.h"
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

}  // namespace
}  // namespace sharedtest
