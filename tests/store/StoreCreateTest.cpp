// Creating a database where a file of that name already lies: whatever made
// the probe fail (another program holding the file, a failing disk), the
// file keeps every byte. Names that leave no room for the journal's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>

#include "StoreFiles.h"

namespace storetest {
namespace {

class StoreCreateTest : public StoreTest {};

// A second process that opens the file, takes its lock the way the store
// does, and lets go again, as fast as it can, until it is killed.
pid_t StartLockLoop(const std::string& path) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  for (;;) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    struct flock lk {};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    ::fcntl(fd, F_OFD_SETLK, &lk);
    ::close(fd);
  }
}

TEST_F(StoreCreateTest, AFileHeldAndLetGoBetweenProbeAndCreateKeepsItsRecords) {
  const Bytes before = DatabaseBytes(1000, 0);
  WriteBytes(path, before);
  const pid_t loop = StartLockLoop(path);
  ASSERT_GT(loop, 0);
  int results[3] = {0, 0, 0};
  long changed = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  long runs = 0;
  for (; runs < 200000 && std::chrono::steady_clock::now() < until; ++runs) {
    const int r = store::CreateDatabaseFile(path);
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 2);
    ++results[r];
    // Only a size change can show in a loop this fast; the bytes are compared at the end.
    if (r == 0 || std::filesystem::file_size(path) != before.size()) {
      ++changed;
      WriteBytes(path, before);
    }
  }
  ::kill(loop, SIGKILL);
  ::waitpid(loop, nullptr, 0);
  std::printf("%ld creates over a held file: %d exists, %d failed, %d created, %ld changed it\n",
              runs, results[1], results[2], results[0], changed);
  EXPECT_EQ(results[0], 0);
  EXPECT_EQ(changed, 0);
  EXPECT_GT(results[2], 0) << "the lock loop never held the file at a probe";
  EXPECT_TRUE(ReadBytes(path) == before);
}

// One failing step, the probe's open (its lock and its size with it), is no
// missing file: the result is a failure and the file is left alone.
TEST_F(StoreCreateTest, AProbeThatFailsForAnyOtherReasonIsNoMissingFile) {
  const Bytes before = DatabaseBytes(1000, 0);
  for (const int code : {int{1000 + EIO}, int{platform::ioAccessDenied}, int{platform::ioSharingViolation},
                         int{platform::ioTooManyOpenFiles}}) {
    SCOPED_TRACE(code);
    WriteBytes(path, before);
    platform::faults::Clear();
    platform::faults::FailStep(1, code);
    EXPECT_EQ(store::CreateDatabaseFile(path), 2);
    platform::faults::Clear();
    EXPECT_EQ(platform::PendingIOResult(), 0);
    EXPECT_TRUE(ReadBytes(path) == before);
  }
  // A missing file is made as before, signature and nothing else.
  std::filesystem::remove(path);
  EXPECT_EQ(store::CreateDatabaseFile(path), 0);
  EXPECT_TRUE(ReadBytes(path) == DatabaseBytes(0, 0));
}

// A file made by someone else between the probe and the creation is theirs:
// the exclusive creation says it exists and writes nothing.
TEST_F(StoreCreateTest, AFileMadeAfterTheProbeIsNotTruncated) {
  const Bytes theirs = DatabaseBytes(3, 1);
  platform::faults::Clear();
  // The probe finds nothing; the creation's own step then finds their file.
  platform::faults::FailStep(1, platform::ioFileNotFound);
  WriteBytes(path, theirs);
  EXPECT_EQ(store::CreateDatabaseFile(path), 1);
  EXPECT_TRUE(ReadBytes(path) == theirs);
}

// The journal's name must fit beside the database: a name without room for
// "-journal" is refused with a German text; so is a name whose journal's
// name holds someone's file.
TEST_F(StoreCreateTest, NamesWithoutRoomForTheJournalAreRefusedInGerman) {
  struct Case {
    std::string base;
    int result;
  };
  std::string umlauts;
  for (int k = 0; k < 124; ++k) umlauts += "\xC3\xA4";  // 248 bytes
  const Case cases[] = {
      {std::string(243, 'a') + ".TDB", 0},  // 247 + 8 = 255
      {std::string(244, 'a') + ".TDB", 2},
      {std::string(246, 'b') + ".TDB", 2},  // 250 bytes
      {umlauts + ".TDB", 2},                // 124 characters, 252 bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base.size());
    const std::string p = File(c.base);
    std::string refusal;
    EXPECT_EQ(store::CreateDatabaseFile(p, refusal), c.result);
    EXPECT_EQ(std::filesystem::exists(p), c.result == 0);
    if (c.result == 2) {
      EXPECT_EQ(refusal, "Der Name ist zu lang: neben der Datenbank braucht Horalind Platz für den "
                         "Namen ihres Journals (\"-journal\" dahinter, zusammen höchstens 255 "
                         "Bytes)");
    } else {
      EXPECT_EQ(refusal, "");
      EXPECT_EQ(store::JournalPath(p), p + "-journal");
    }
  }

  const std::string journal = store::JournalPath(path);
  WriteBytes(journal, Bytes{'m', 'e', 'i', 'n', 'e', '\n'});
  std::string refusal;
  EXPECT_EQ(store::CreateDatabaseFile(path, refusal), 2);
  EXPECT_EQ(refusal, "Unter dem Namen des Journals der neuen Datenbank liegt eine fremde Datei: " +
                         journal + ". Horalind verändert und löscht sie nicht; bitte benennen Sie "
                                   "sie um");
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE((ReadBytes(journal) == Bytes{'m', 'e', 'i', 'n', 'e', '\n'}));
}

}  // namespace
}  // namespace storetest
