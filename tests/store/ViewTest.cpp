// The read-only view of a database file: what it tells of a file's bytes, of
// a pipe's, and of another process changing the file while it is read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "OldFooterFiles.h"
#include "platform/Faults.h"
#include "store/Store.h"
#include "store/View.h"
#include "support/DatabaseFiles.h"
#include "support/Files.h"
#include "support/KilledDeletion.h"

namespace {

using testsupport::Bytes;
using testsupport::DatabaseBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

struct TRead {
  Bytes records;  // the bytes of every whole record handed out
  std::size_t tail = 0;
  bool unchanged = false;
};

TRead ReadAll(store::TView& v) {
  TRead r;
  const std::uint8_t* b;
  std::size_t n;
  while (v.Next(b, n) == 0 && n != 0) r.records.insert(r.records.end(), b, b + n * store::RecordSize);
  r.tail = v.TailBytes();
  r.unchanged = v.Unchanged();
  return r;
}

Bytes Tail(const Bytes& file) {
  return file.size() > 6 ? Bytes(file.begin() + 6, file.end() - static_cast<long>((file.size() - 6) % 8)) : Bytes{};
}

// Gives the view the bytes through a pipe, a few at a time from another process.
int Piped(const Bytes& bytes) {
  int p[2];
  if (pipe(p) != 0) return -1;
  if (fork() == 0) {
    close(p[0]);
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = write(p[1], bytes.data() + done, std::min<std::size_t>(bytes.size() - done, 1000));
      if (n <= 0) _exit(1);
      done += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(p[1]);
  return p[0];
}

struct TCase {
  const char* name;
  Bytes file;
  bool signature;
  std::int64_t count;
  std::size_t tail;
};

TEST(ViewTest, SignatureCountRecordsAndTornTailOfAFileAndOfAPipe) {
  Bytes wrong = DatabaseBytes(1);
  wrong[5] = '1';
  const TCase cases[] = {
      {"empty", {}, false, 0, 0},
      {"five bytes", {84, 73, 77, 69, 48}, false, 0, 0},
      {"signature only", DatabaseBytes(0), true, 0, 0},
      {"wrong signature", wrong, false, 1, 0},
      {"torn tail", DatabaseBytes(3, 3), true, 3, 3},
      {"more than one read", DatabaseBytes(40000, 7), true, 40000, 7},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(dir.File("f"), c.file);
    store::TView v;
    ASSERT_EQ(v.Open(dir.File("f")), 0);
    EXPECT_EQ(v.HasSignature(), c.signature);
    EXPECT_EQ(v.RecordCount(), c.count);
    EXPECT_EQ(v.Size(), static_cast<std::int64_t>(c.file.size()));
    TRead r = ReadAll(v);
    EXPECT_EQ(r.records, Tail(c.file));
    EXPECT_EQ(r.tail, c.tail);
    EXPECT_TRUE(r.unchanged);

    const int fd = Piped(c.file);
    ASSERT_GE(fd, 0);
    store::TView s;
    ASSERT_EQ(s.Adopt(fd), 0);
    EXPECT_TRUE(s.IsStream());
    EXPECT_EQ(s.HasSignature(), c.signature);
    r = ReadAll(s);
    EXPECT_EQ(r.records, Tail(c.file));
    EXPECT_EQ(r.tail, c.tail);
    EXPECT_EQ(s.RecordCount(), c.count);
    EXPECT_EQ(s.Size(), static_cast<std::int64_t>(c.file.size()));
    EXPECT_NE(s.Restart(), 0);
    close(fd);
    wait(nullptr);
  }
}

TEST(ViewTest, WhatIsNoFileIsRefused) {
  TempDir dir;
  mkdir(dir.File("d").c_str(), 0755);
  mkfifo(dir.File("p").c_str(), 0644);
  store::TView v;
  EXPECT_EQ(v.Open(dir.File("d")), EISDIR);
  EXPECT_EQ(v.Open(dir.File("p")), ENODEV);
  EXPECT_EQ(v.Open(dir.File("none")), ENOENT);
  EXPECT_EQ(v.Open(""), ENOENT);
}

// Another process changes the file after the reading began: each change is
// told, and a new start reads the file as it is then.
TEST(ViewTest, AChangeWhileReadingIsTold) {
  TempDir dir;
  const std::string path = dir.File("f");
  const Bytes original = DatabaseBytes(30000);
  struct {
    const char* name;
    void (*change)(const std::string&);
    std::size_t recordsAfter;
  } cases[] = {
      {"nothing", [](const std::string&) {}, 30000},
      {"a save", [](const std::string& p) { store::AppendRecord(p, testsupport::PatternRecord(7)); }, 30001},
      // The size stays: only the file's times tell.
      {"a record overwritten in place",
       [](const std::string& p) {
         const int fd = open(p.c_str(), O_WRONLY);
         const std::uint8_t b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
         if (pwrite(fd, b, 8, 6 + 8 * 20000) != 8) _exit(1);
         close(fd);
       },
       30000},
      {"cut short", [](const std::string& p) { if (truncate(p.c_str(), 6 + 8 * 100) != 0) _exit(1); }, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path, original);
    // Where file times are coarse, a change in the same tick as the writing
    // above would not show in them.
    usleep(20000);
    store::TView v;
    ASSERT_EQ(v.Open(path), 0);
    const std::uint8_t* b;
    std::size_t n;
    ASSERT_EQ(v.Next(b, n), 0);
    ASSERT_GT(n, 0u);
    const pid_t pid = fork();
    if (pid == 0) {
      c.change(path);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::size_t total = n;
    while (v.Next(b, n) == 0 && n != 0) total += n;
    EXPECT_LE(total, 30000u);  // never past the end seen at the start
    const bool same = std::string(c.name) == "nothing";
    EXPECT_EQ(v.Unchanged(), same);
    ASSERT_EQ(v.Restart(), 0);
    const TRead r = ReadAll(v);
    EXPECT_EQ(r.records.size() / 8, c.recordsAfter);
    EXPECT_TRUE(r.unchanged);
  }
}

// A deletion that a kill broke off leaves its marker until the store settles
// the file.
TEST(ViewTest, TellsABrokenOffDeletion) {
  TempDir dir;
  const std::string path = dir.File("f");
  const Bytes original = DatabaseBytes(500);
  bool seen = false;
  for (long point = 1; !seen; ++point) {
    ASSERT_LT(point, 10000) << "no kill left a deletion's journal";
    WriteBytes(path, original);
    ASSERT_EQ(testsupport::DeleteFirstKilledAt(path, point), testsupport::TDeletionEnd::Killed)
        << "the deletion ran to its end before a journal was seen";
    store::TView v;
    ASSERT_EQ(v.Open(path), 0);
    seen = v.BrokenOffDeletion();
    if (!seen) continue;
    EXPECT_EQ(v.BrokenOffDeletionKind(), store::FindBrokenOffDeletion(path));
    // The browser's open settles it.
    store::TDatabaseHandle f;
    store::OpenDatabaseFile(f, path);
    store::CloseDatabaseFile(f);
    ASSERT_EQ(v.Restart(), 0);
    EXPECT_FALSE(v.BrokenOffDeletion());
  }
}

// A pipe has no name to look beside; the footer an earlier version left
// inside the file is all it can tell, and it tells it at its end.
TEST(ViewTest, APipeTellsAnOldDeletionFooterAtItsEnd) {
  for (const storetest::OldFooterFile& old : storetest::OldFooterFiles()) {
    const int fd = Piped(old.bytes);
    store::TView s;
    ASSERT_EQ(s.Adopt(fd), 0);
    ReadAll(s);
    EXPECT_TRUE(s.BrokenOffDeletion());
    EXPECT_EQ(s.BrokenOffDeletionKind(), store::TBrokenOffDeletion::Footer);
    close(fd);
    wait(nullptr);
  }
}

}  // namespace
