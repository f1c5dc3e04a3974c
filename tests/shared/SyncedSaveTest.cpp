// A save is on the disk before it is reported: the system calls of a real
// save, watched from outside with strace, show the record written, then the
// wait for the disk on the same descriptor, then the close, and only then
// the word "saved".
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/DatabaseFiles.h"

namespace sharedtest {
namespace {

TEST(SyncedSaveTest, TheRecordReachesTheDiskBeforeTheSaveIsReported) {
  testsupport::TempDir dir;
  const std::string file = dir.File("ZEIT.TDB"), log = dir.File("calls.log");
  testsupport::WriteBytes(file, testsupport::DatabaseBytes(3));
  const std::string cmd = "strace -qq -f -e trace=openat,pwrite64,write,fdatasync,fsync,close -o '" +
                          log + "' '" STORE_WRITER "' once '" + file + "' > '" + dir.File("out") + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

  std::ifstream in(log);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  const std::regex open(".*openat\\(AT_FDCWD, \"" + file + "\", .*\\) += ([0-9]+)$");
  std::string fd;
  std::size_t at = 0;
  auto find = [&](const std::string& pattern) {
    const std::regex re(pattern);
    for (; at < lines.size(); ++at)
      if (std::regex_match(lines[at], re)) return true;
    return false;
  };
  std::smatch m;
  for (; at < lines.size() && fd.empty(); ++at)
    if (std::regex_match(lines[at], m, open)) fd = m[1];
  ASSERT_FALSE(fd.empty()) << "the save never opened " << file;
  // The 8 bytes at the end of the 30-byte file.
  EXPECT_TRUE(find(".*pwrite64\\(" + fd + ", .*, 8, 30\\) += 8$")) << "no write of the record";
  EXPECT_TRUE(find(".*(fdatasync|fsync)\\(" + fd + "\\) += 0$")) << "no wait for the disk after the write";
  EXPECT_TRUE(find(".*close\\(" + fd + "\\) += 0$")) << "no close after the wait";
  EXPECT_TRUE(find(".*write\\(1, \"saved\\\\n\", 6\\) += 6$")) << "not reported after the close";
  EXPECT_EQ(testsupport::ReadBytes(file).size(), 38u);
}

}  // namespace
}  // namespace sharedtest
