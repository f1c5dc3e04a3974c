// The journal's name in a folder others can write: a file or a symbolic
// link planted under it is never removed, followed or written; the journal
// is found through every spelling of the database, and a broken-off
// deletion behind a hard link or a rename is refused, not served half moved.
// Names too long for "-journal" get a shorter journal name.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "StoreFiles.h"
#include "store/Correction.h"
#include "store/View.h"
#include "support/KilledDeletion.h"

namespace storetest {
namespace {

const store::TTimeRecord kAppended{9, 10, 11, 12, 13, 14, 15, 16};

std::string ForeignText(const std::string& journal) {
  return "Unter dem Namen des Journals dieser Datenbank liegt eine fremde Datei: " + journal +
         ". Horalind verändert und löscht sie nicht; bitte benennen Sie sie um";
}

class StoreJournalNameTest : public StoreTest {
 protected:
  // Leaves db as a killed deletion of its first record leaves it once the
  // records have begun to move: the file half moved, its journal beside it.
  // The kill comes through `via`, the spelling the deletion used.
  void BreakOff(const std::string& db, const Bytes& before, const std::string& via) {
    for (long point = 1; point < 1000; ++point) {
      WriteBytes(db, before);
      std::filesystem::remove(store::JournalPath(db));
      ASSERT_NE(testsupport::DeleteFirstKilledAt(via, point), testsupport::TDeletionEnd::Failed);
      if (ReadBytes(db) != before &&
          store::FindBrokenOffDeletion(db) == store::TBrokenOffDeletion::RollBack)
        return;
    }
    FAIL() << "no kill left the file half moved";
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Somebody's file, or a symbolic link to somebody's file, under the
// journal's name: every operation that would settle or delete refuses with
// a German text naming it, and neither it nor the file it points to changes.
TEST_F(StoreJournalNameTest, APlantedFileOrLinkUnderTheJournalsNameIsNeverTouched) {
  const Bytes before = DatabaseBytes(20, 0);
  const Bytes notes{'N', 'o', 't', 'i', 'z', 'e', 'n', '\n'};
  const std::string journal = store::JournalPath(path);
  const std::string target = File("ziel.txt");
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "symbolic link" : "file");
    auto plant = [&] {
      std::filesystem::remove(journal);
      WriteBytes(target, notes);
      if (link) std::filesystem::create_symlink(target, journal);
      else WriteBytes(journal, notes);
    };
    auto untouched = [&] {
      EXPECT_TRUE(ReadBytes(path) == before);
      EXPECT_TRUE(ReadBytes(journal) == notes);
      EXPECT_EQ(std::filesystem::is_symlink(journal), link);
      EXPECT_TRUE(ReadBytes(target) == notes);
    };
    WriteBytes(path, before);
    plant();
    store::TDatabaseHandle f;
    EXPECT_EQ(Thrown([&] { store::OpenDatabaseFile(f, path); }),
              std::make_pair(int{platform::ioAccessDenied}, ForeignText(journal)));
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(Thrown([&] { store::AppendRecord(path, kAppended); }).first,
              platform::ioAccessDenied);
    EXPECT_EQ(store::CreateDatabaseFile(path), 1);
    EXPECT_EQ(store::FindBrokenOffDeletion(path), store::TBrokenOffDeletion::Foreign);
    untouched();

    // Planted while the browser shows the file: the deletion and the
    // corrections refuse too.
    const std::pair<const char*, std::function<void()>> held[] = {
        {"delete", [&] { store::DeleteRecord(f, 0, 20); }},
        {"change", [&] { store::ReplaceRecord(f, 3, {1, 2, 3, 4, 5, 6, 7, 8}); }},
        {"bring back", [&] { store::RestoreRecord(f, 3, std::vector<std::uint8_t>(8, 9)); }}};
    for (const auto& [what, step] : held) {
      SCOPED_TRACE(what);
      std::filesystem::remove(journal);
      store::OpenDatabaseFile(f, path);
      plant();
      EXPECT_EQ(Thrown(step), std::make_pair(int{platform::ioAccessDenied}, ForeignText(journal)));
      EXPECT_FALSE(f.NeedsSettling());
      store::CloseDatabaseFile(f);
      untouched();
    }

    // Erasing the database leaves it as well.
    EXPECT_EQ(store::EraseDatabase(path), 0);
    EXPECT_TRUE(ReadBytes(journal) == notes);
    EXPECT_TRUE(ReadBytes(target) == notes);
    std::filesystem::remove(journal);
  }
}

// A symbolic link to the database and a relative path find the journal
// beside the real file, whichever spelling the deletion used.
TEST_F(StoreJournalNameTest, EverySpellingOfTheFileFindsItsJournal) {
  const Bytes before = DatabaseBytes(20, 0);
  std::filesystem::create_directory(File("andere"));
  const std::string link = File("andere/VERKNUEPFT.TDB");
  std::filesystem::create_symlink(path, link);
  const std::string cwd = std::filesystem::current_path().string();
  ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
  struct Case {
    const char* deleteVia;
    const char* openVia;
  };
  for (const Case c : {Case{"real", "link"}, Case{"link", "real"}, Case{"real", "relative"},
                       Case{"relative", "link"}}) {
    SCOPED_TRACE(std::string(c.deleteVia) + " then " + c.openVia);
    auto spelt = [&](const std::string& how) {
      return how == "real" ? path : how == "link" ? link : std::string("ZEIT.TDB");
    };
    BreakOff(path, before, spelt(c.deleteVia));
    EXPECT_EQ(store::JournalPath(spelt(c.openVia)), path + "-journal");
    EXPECT_EQ(store::FindBrokenOffDeletion(spelt(c.openVia)), store::TBrokenOffDeletion::RollBack);
    store::TView view;
    ASSERT_EQ(view.Open(spelt(c.openVia)), 0);
    EXPECT_TRUE(view.BrokenOffDeletion());
    view.Close();
    EXPECT_TRUE(store::HasRecords(spelt(c.openVia)));
    store::TDatabaseHandle f;
    store::OpenDatabaseFile(f, spelt(c.openVia));
    EXPECT_EQ(store::CountRecords(f), 20);
    store::CloseDatabaseFile(f);
    EXPECT_TRUE(ReadBytes(path) == before);
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
  }
  ASSERT_EQ(::chdir(cwd.c_str()), 0);
}

// A link pointed at another database after the browser opened the file by
// it: a change journals beside the file it changes, never beside the other
// one, whose next open would take the journal for its own.
TEST_F(StoreJournalNameTest, AChangeJournalsBesideTheHeldFileWhenItsLinkMoves) {
  const Bytes before = DatabaseBytes(20, 0);
  std::filesystem::create_directory(File("andere"));
  const std::string other = File("andere/ANDERE.TDB");
  const std::string link = File("VERKNUEPFT.TDB");
  const store::TTimeRecord changed{1, 2, 3, 4, 5, 6, 7, 8};
  bool seen = false;
  for (long point = 1;; ++point) {
    SCOPED_TRACE(testing::Message() << "killed at point " << point);
    WriteBytes(path, before);
    WriteBytes(other, before);
    std::filesystem::remove(link);
    std::filesystem::remove(path + "-journal");
    std::filesystem::create_symlink(path, link);
    const testsupport::TKilledEnd end = testsupport::RunKilledAt(point, [&] {
      store::TDatabaseHandle f;
      store::OpenDatabaseFile(f, link);
      std::filesystem::remove(link);
      std::filesystem::create_symlink(other, link);
      store::ReplaceRecord(f, 3, changed);
      store::CloseDatabaseFile(f);
    });
    ASSERT_NE(end, testsupport::TKilledEnd::Failed);
    EXPECT_FALSE(std::filesystem::exists(other + "-journal"));
    EXPECT_TRUE(ReadBytes(other) == before);
    if (std::filesystem::exists(path + "-journal")) seen = true;
    if (end == testsupport::TKilledEnd::Finished) {
      const Bytes now = ReadBytes(path);
      // Record 3 is bytes 30 to 37.
      ASSERT_EQ(now.size(), before.size());
      EXPECT_FALSE(std::equal(now.begin() + 30, now.begin() + 38, before.begin() + 30));
      EXPECT_TRUE(std::equal(now.begin(), now.begin() + 30, before.begin()));
      EXPECT_TRUE(std::equal(now.begin() + 38, now.end(), before.begin() + 38));
      break;
    }
  }
  EXPECT_TRUE(seen) << "no kill left the journal beside the held file";
}

// The folder mounted a second time (a bind mount, as a share reached by two
// paths): the deletion through one mount, the open through the other.
TEST_F(StoreJournalNameTest, AnotherMountOfTheFolderFindsTheJournal) {
  testsupport::TempDir other;
  const std::string mountPoint = other.File("zweiter");
  std::filesystem::create_directory(mountPoint);
  if (::mount(dir.Path().c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_FAIL() << "cannot bind-mount the folder: " << std::strerror(errno)
                 << " (the test needs root)";
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{mountPoint};
  const Bytes before = DatabaseBytes(20, 0);
  const std::string there = mountPoint + "/ZEIT.TDB";
  BreakOff(path, before, path);
  EXPECT_EQ(store::FindBrokenOffDeletion(there), store::TBrokenOffDeletion::RollBack);
  store::TDatabaseHandle f;
  EXPECT_EQ(CodeOf([&] {
              store::OpenDatabaseFile(f, there);
              store::CloseDatabaseFile(f);
            }),
            0);
  EXPECT_TRUE(ReadBytes(path) == before);
  BreakOff(path, before, there);
  EXPECT_EQ(store::FindBrokenOffDeletion(path), store::TBrokenOffDeletion::RollBack);
  EXPECT_EQ(CodeOf([&] { store::AppendRecord(path, kAppended); }), 0);
  Bytes expected = before;
  for (auto b : RecordBytes(kAppended)) expected.push_back(b);
  EXPECT_TRUE(ReadBytes(path) == expected);
  EXPECT_EQ(Names(), std::vector<std::string>{"ZEIT.TDB"});
}

// A second hard link, or a rename, puts the file under a name whose journal
// is not the one its broken-off deletion left: it is found in the folder by
// the file's identity and the file refused until it is opened by that name.
// A deletion in a file with two names is refused before it starts.
TEST_F(StoreJournalNameTest, AHardLinkOrARenameIsRefusedNotServedHalfMoved) {
  const Bytes before = DatabaseBytes(20, 0);
  const std::string other = File("ANDERS.TDB");
  const std::string journal = path + "-journal";
  const std::string moved =
      "Das Journal einer unterbrochenen Löschung dieser Datenbank liegt unter einem anderen "
      "Namen: " + journal +
      ". Die Datenbank wurde umbenannt oder hat einen zweiten Namen; Horalind öffnet sie erst "
      "wieder unter dem Namen, unter dem gelöscht wurde";
  for (const bool rename : {false, true}) {
    SCOPED_TRACE(rename ? "renamed" : "hard link");
    BreakOff(path, before, path);
    const Bytes half = ReadBytes(path);
    if (rename) std::filesystem::rename(path, other);
    else std::filesystem::create_hard_link(path, other);
    EXPECT_EQ(store::FindBrokenOffDeletion(other), store::TBrokenOffDeletion::Moved);
    store::TView view;
    ASSERT_EQ(view.Open(other), 0);
    EXPECT_TRUE(view.BrokenOffDeletion());
    view.Close();
    store::TDatabaseHandle f;
    EXPECT_EQ(Thrown([&] { store::OpenDatabaseFile(f, other); }),
              std::make_pair(int{platform::ioAccessDenied}, moved));
    EXPECT_EQ(Thrown([&] { store::AppendRecord(other, kAppended); }).first,
              platform::ioAccessDenied);
    EXPECT_TRUE(ReadBytes(other) == half);
    EXPECT_TRUE(std::filesystem::exists(journal));
    // Under the name the deletion used, the file is put back.
    if (rename) std::filesystem::rename(other, path);
    store::OpenDatabaseFile(f, path);
    store::CloseDatabaseFile(f);
    EXPECT_TRUE(ReadBytes(path) == before);
    EXPECT_FALSE(std::filesystem::exists(journal));
    if (!rename) {
      // Two names: no deletion starts, so none can break off behind one.
      store::OpenDatabaseFile(f, path);
      const auto [code, text] = Thrown([&] { store::DeleteRecord(f, 0, 20); });
      store::CloseDatabaseFile(f);
      EXPECT_EQ(code, platform::ioAccessDenied);
      EXPECT_NE(text.find("mehrere Namen"), std::string::npos) << text;
      EXPECT_TRUE(ReadBytes(path) == before);
      std::filesystem::remove(other);
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"ZEIT.TDB"});
  }
}

// A file whose name leaves no room for "-journal" (made by another program)
// is saved into, shown and deleted from like any other: its journal has a
// shorter name, which a broken-off deletion leaves and the next open finds.
TEST_F(StoreJournalNameTest, ANameTooLongForTheSuffixGetsAShorterJournalName) {
  std::string umlauts;
  for (int k = 0; k < 124; ++k) umlauts += "\xC3\xA4";
  for (const std::string& base : {std::string(246, 'b') + ".TDB", umlauts + ".TDB"}) {
    SCOPED_TRACE(base.size());
    const std::string db = File(base);
    const std::string journal = store::JournalPath(db);
    const std::string name = std::filesystem::path(journal).filename().string();
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(name.substr(name.size() - 8), "-journal");
    EXPECT_NE(journal, store::JournalPath(File(base.substr(1))));
    const Bytes before = DatabaseBytes(20, 0);
    WriteBytes(db, before);
    EXPECT_EQ(CodeOf([&] { store::AppendRecord(db, kAppended); }), 0);
    WriteBytes(db, before);
    store::TDatabaseHandle f;
    EXPECT_EQ(CodeOf([&] {
                store::OpenDatabaseFile(f, db);
                store::DeleteRecord(f, 0, 20);
                store::CloseDatabaseFile(f);
              }),
              0);
    EXPECT_TRUE(ReadBytes(db) == WithoutRecord(before, 0, 20));
    BreakOff(db, before, db);
    EXPECT_TRUE(std::filesystem::exists(journal));
    store::OpenDatabaseFile(f, db);
    store::CloseDatabaseFile(f);
    EXPECT_TRUE(ReadBytes(db) == before);
    EXPECT_FALSE(std::filesystem::exists(journal));
    std::filesystem::remove(db);
  }
}

// A link to somebody's file planted under the journal's name while a
// correction or a deletion has its journal there, just as a sync fails: the
// linked file is never read as the journal (its bytes would go into the
// database) and the link is never removed. The file is refused while the
// link lies there; with the journal back under its name, the next open puts
// the file back as it was.
TEST_F(StoreJournalNameTest, ALinkPlantedWhileAJournalIsThereIsNeverFollowed) {
  const std::int64_t n = 20;
  const Bytes before = DatabaseBytes(n, 0);
  const Bytes record = RecordBytes(store::TTimeRecord{1, 2, 3, 4, 5, 6, 7, 8});
  Bytes changed = before, brought = before;
  std::copy(record.begin(), record.end(), changed.begin() + 6 + 8 * 3);
  brought.insert(brought.begin() + 6 + 8 * 3, record.begin(), record.end());
  std::string hex;
  for (const std::uint8_t b : record) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  const std::string journal = store::JournalPath(path);
  const std::string aside = File("beiseite");
  const std::string target = File("ziel.txt");
  // Longer than any journal here, so that a read through the link finds bytes.
  const Bytes notes(4096, 'N');
  struct Case {
    const char* what;
    std::vector<std::string> args;
    Bytes after;
  };
  const Case cases[] = {
      {"change", {"change", "3", hex}, changed},
      {"bring back", {"restore", "3", hex}, brought},
      {"delete", {"0", std::to_string(n)}, WithoutRecord(before, 0, n)},
  };
  for (const Case& c : cases) {
    // The journal's sync fails before the file is touched; the file's own
    // sync fails once it has been changed.
    for (const bool journalSync : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.what << (journalSync ? ", journal" : ", file")
                                      << "'s sync fails");
      WriteBytes(path, before);
      WriteBytes(target, notes);
      const pid_t pid = fork();
      if (pid == 0) {
        setenv("LD_PRELOAD", PLANT_SHIM, 1);
        setenv("HORALIND_PLANT_SYNC", (journalSync ? journal : path).c_str(), 1);
        setenv("HORALIND_PLANT_JOURNAL", journal.c_str(), 1);
        setenv("HORALIND_PLANT_ASIDE", aside.c_str(), 1);
        setenv("HORALIND_PLANT_TARGET", target.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(POWERCUT_DELETE), path.data()};
        for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(POWERCUT_DELETE, argv.data());
        _exit(127);
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 1);
      ASSERT_TRUE(std::filesystem::exists(aside)) << "the link was never planted";
      EXPECT_TRUE(std::filesystem::is_symlink(journal));
      EXPECT_TRUE(ReadBytes(target) == notes);
      EXPECT_TRUE(ReadBytes(path) == (journalSync ? before : c.after));
      store::TDatabaseHandle f;
      EXPECT_EQ(Thrown([&] { store::OpenDatabaseFile(f, path); }),
                std::make_pair(int{platform::ioAccessDenied}, ForeignText(journal)));
      EXPECT_TRUE(std::filesystem::is_symlink(journal));
      std::filesystem::remove(journal);
      std::filesystem::rename(aside, journal);
      EXPECT_EQ(CodeOf([&] {
                  store::OpenDatabaseFile(f, path);
                  store::CloseDatabaseFile(f);
                }),
                0);
      EXPECT_TRUE(ReadBytes(path) == before);
      EXPECT_EQ(Names(), (std::vector<std::string>{"ZEIT.TDB", "ziel.txt"}));
    }
  }
}

}  // namespace
}  // namespace storetest
