// How often one report run opens the database it reads, watched from
// outside with strace: once, whatever it looks at of the file; a journal
// beside it is opened on its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "store/Journal.h"
#include "support/DatabaseFiles.h"
#include "support/Files.h"
#include "support/KilledDeletion.h"

namespace {

using testsupport::DatabaseBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

// The opens of each of the two names in one run of `horalind-report csv db`.
std::pair<int, int> OpensOf(const TempDir& dir, const std::string& db) {
  const std::string log = dir.File("strace.log");
  const std::string cmd = "strace -qq -f -e trace=open,openat,openat2 -o '" + log + "' '" +
                          HORALIND_REPORT "' csv '" + db + "' >/dev/null 2>&1";
  std::system(cmd.c_str());
  std::ifstream in(log);
  auto quoted = [](const std::string& name) {
    std::string q(1, '"');
    q.append(name).push_back('"');
    return q;
  };
  const std::string file = quoted(db), journalFile = quoted(store::JournalPath(db));
  int opens = 0, journal = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find(file) != std::string::npos) ++opens;
    if (line.find(journalFile) != std::string::npos) ++journal;
  }
  return {opens, journal};
}

TEST(ReportOpensTest, OneRunOpensTheDatabaseOnce) {
  ASSERT_EQ(std::system("strace -V >/dev/null 2>&1"), 0) << "strace is missing";
  TempDir dir;
  const std::string db = dir.File("ZEIT.TDB");
  WriteBytes(db, DatabaseBytes(20, 0));
  EXPECT_EQ(OpensOf(dir, db), std::make_pair(1, 0));
  // A broken-off deletion: the journal is looked at, the file still opened once.
  bool left = false;
  for (long point = 1; point < 1000 && !left; ++point) {
    WriteBytes(db, DatabaseBytes(20, 0));
    std::filesystem::remove(store::JournalPath(db));
    testsupport::DeleteFirstKilledAt(db, point);
    left = std::filesystem::exists(store::JournalPath(db));
  }
  ASSERT_TRUE(left);
  const auto [opens, journal] = OpensOf(dir, db);
  EXPECT_EQ(opens, 1);
  EXPECT_GE(journal, 1);
}

}  // namespace
