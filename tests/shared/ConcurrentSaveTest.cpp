// Several programs saving into one database file at the same moment, as on a
// project with several programmers: real processes, on the disk and on
// tmpfs. Every save that was reported is in the file exactly once, whole and
// on the 8-byte grid; no other record is.
#include <gtest/gtest.h>

#include <linux/magic.h>
#include <sys/vfs.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Writers.h"
#include "support/DatabaseFiles.h"

namespace sharedtest {
namespace {

struct TSaveCase {
  const char* where;  // a directory on the file system in question
  long magic;         // what statfs must say it is
  int writers;
  long saves;  // per writer
  int runs;
};

std::ostream& operator<<(std::ostream& os, const TSaveCase& c) {
  return os << c.writers << " writers x " << c.saves << " saves in " << c.where;
}

const TSaveCase kCases[] = {
    {"/var/tmp", EXT4_SUPER_MAGIC, 2, 1000, 3},
    {"/var/tmp", EXT4_SUPER_MAGIC, 8, 500, 3},
    {"/dev/shm", TMPFS_MAGIC, 2, 1000, 3},
    {"/dev/shm", TMPFS_MAGIC, 8, 500, 3},
};

class ConcurrentSaveTest : public ::testing::TestWithParam<TSaveCase> {};

TEST_P(ConcurrentSaveTest, EveryReportedSaveIsInTheFileOnceAndWhole) {
  const TSaveCase& c = GetParam();
  struct statfs fs {};
  ASSERT_EQ(::statfs(c.where, &fs), 0) << c.where;
  // The disk case is about a disk file system; whatever /var/tmp is, it must
  // not quietly be tmpfs too.
  if (c.magic == TMPFS_MAGIC) ASSERT_EQ(fs.f_type, TMPFS_MAGIC) << c.where << " is no tmpfs";
  else ASSERT_NE(fs.f_type, TMPFS_MAGIC) << c.where << " is tmpfs, not a disk";

  std::string tmpl = std::string(c.where) + "/horalind-saves-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const std::string dir = tmpl, file = dir + "/ZEIT.TDB";
  for (int run = 0; run < c.runs; ++run) {
    SCOPED_TRACE(testing::Message() << "run " << run);
    testsupport::WriteBytes(file, testsupport::DatabaseBytes(std::vector<store::TTimeRecord>{}));
    const TWriterRun r = RunWriters(file, std::vector<std::string>(c.writers, file), c.saves, dir);
    for (int code : r.exitCodes) EXPECT_EQ(code, 0);
    EXPECT_TRUE(r.check.Good()) << r.check.Text();
    EXPECT_EQ(r.check.reported, c.writers * c.saves);
    // The writers really got in each other's way.
    if (c.writers > 1) {
      EXPECT_GT(r.busy, 0);
    }
    if (testing::Test::HasFailure()) break;
  }
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Writers, ConcurrentSaveTest, testing::ValuesIn(kCases));

}  // namespace
}  // namespace sharedtest
