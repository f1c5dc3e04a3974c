// One write of the running record as the kernel sees it, watched with
// strace: the temporary file synced before the rename, the folder synced
// after it. Without the first sync a power cut can leave an empty record
// under the new name; without the second, the old one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/Files.h"

namespace {

// One finished system call from the log, all as text: for "812 fsync(5) = 0" the name is "fsync",
// args "5" and result "0".
struct TCall {
  std::string name, args, result;
};

// Keeps the calls in log order, which the test relies on when it compares indexes. Lines without a
// process number, a closed argument list and a numeric result, such as signals or unfinished
// calls, are dropped.
std::vector<TCall> ReadTrace(const std::string& log) {
  std::vector<TCall> calls;
  std::ifstream in(log);
  const std::regex line(R"(^\d+ +(\w+)\((.*)\) += (-?\d+).*$)");
  std::smatch m;
  for (std::string text; std::getline(in, text);)
    if (std::regex_match(text, m, line)) calls.push_back({m[1], m[2], m[3]});
  return calls;
}

TEST(WriteTraceTest, TheTemporaryFileIsSyncedBeforeTheRenameAndTheFolderAfter) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  testsupport::TempDir dir;
  const std::string folder = dir.File("horalind"), log = dir.File("trace");
  const std::string command = "strace -f -qq -o " + log +
                              " -e trace=openat,write,fsync,fdatasync,rename,renameat,renameat2,"
                              "close,flock " WRITE_RECORD_ONCE " " + folder;
  // strace passes on the exit code of the program it runs, so a failed write of the record stops
  // the test here too.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::vector<TCall> all = ReadTrace(log);
  // The record's write follows the lock.
  std::size_t i = 0;
  while (i < all.size() && all[i].name != "flock") ++i;
  ASSERT_LT(i, all.size()) << "no lock taken";
  const std::vector<TCall> calls(all.begin() + static_cast<long>(i) + 1, all.end());

  // Index of the first match at or after from; calls.size() means none, which is larger than every
  // real index and so fails the comparisons below.
  auto find = [&](std::size_t from, auto&& match) {
    for (std::size_t k = from; k < calls.size(); ++k)
      if (match(calls[k])) return k;
    return calls.size();
  };
  const std::size_t openTemp = find(0, [](const TCall& c) {
    return c.name == "openat" && c.args.find(".tmp\"") != std::string::npos &&
           c.args.find("O_CREAT") != std::string::npos;
  });
  ASSERT_LT(openTemp, calls.size()) << "no temporary file";
  const std::string tempFd = calls[openTemp].result;
  // Matches calls whose first or only argument is fd. The comma keeps "5" from matching "50, ...".
  const auto on = [](const std::string& fd) {
    return [fd](const TCall& c) { return c.args.rfind(fd + ",", 0) == 0 || c.args == fd; };
  };
  const std::size_t write = find(openTemp, [&](const TCall& c) { return c.name == "write" && on(tempFd)(c); });
  // A sync that returned an error does not count.
  const std::size_t syncTemp = find(openTemp, [&](const TCall& c) {
    return (c.name == "fsync" || c.name == "fdatasync") && on(tempFd)(c) && c.result == "0";
  });
  const std::size_t rename = find(openTemp, [](const TCall& c) {
    return c.name.rfind("rename", 0) == 0 && c.args.find(".tmp\"") != std::string::npos &&
           c.args.find(".session\"") != std::string::npos && c.result == "0";
  });
  ASSERT_LT(rename, calls.size()) << "no rename into place";
  EXPECT_LT(write, syncTemp) << "the data was not written before its sync";
  // Also fails when no sync was found: syncTemp is then calls.size(), and rename is known to be
  // smaller.
  EXPECT_LT(syncTemp, rename) << "the temporary file was not synced before the rename";

  // Searched from the rename on, as an earlier open proves nothing. The quotes on both sides rule
  // out paths inside the folder.
  const std::size_t openFolder = find(rename, [&](const TCall& c) {
    return c.name == "openat" && c.args.find("\"" + folder + "\"") != std::string::npos &&
           c.args.find("O_DIRECTORY") != std::string::npos;
  });
  ASSERT_LT(openFolder, calls.size()) << "the folder was not opened after the rename";
  // Starts at the folder's open because descriptor numbers are reused: the same number may have
  // meant the temporary file before.
  const std::size_t syncFolder = find(openFolder, [&](const TCall& c) {
    return c.name == "fsync" && on(calls[openFolder].result)(c) && c.result == "0";
  });
  EXPECT_LT(syncFolder, calls.size()) << "the folder was not synced after the rename";
}

}  // namespace
