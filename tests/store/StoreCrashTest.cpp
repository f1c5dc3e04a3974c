// Crashes: a child process runs a store operation and is killed with SIGKILL
// at one point after another: at the start of each file step and right
// before each system call that changes a file or a directory. Wherever it
// died, the next store operation finds the old file or the new one, byte for
// byte, and leaves no journal behind; so does the one after a crash of that
// settling itself.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <utility>

#include "OldFooterFiles.h"
#include "StoreFiles.h"
#include "platform/Faults.h"
#include "store/Correction.h"
#include "support/KilledAt.h"

namespace storetest {
namespace {

enum class Ending { Killed, Finished };

Ending RunKilledAt(long point, const std::function<void()>& op) {
  switch (testsupport::RunKilledAt(point, op)) {
    case testsupport::TKilledEnd::Killed: return Ending::Killed;
    case testsupport::TKilledEnd::Finished: return Ending::Finished;
    case testsupport::TKilledEnd::Failed: break;
  }
  ADD_FAILURE() << "the child failed without being killed";
  return Ending::Finished;
}

const store::TTimeRecord kAppended{9, 10, 11, 12, 13, 14, 15, 16};

Bytes WithAppended(Bytes b) {
  for (auto x : RecordBytes(kAppended)) b.push_back(x);
  return b;
}

// The operations that settle a file before their own work, and what each
// makes of the file it settles.
struct NextOperation {
  const char* name;
  std::function<void(const std::string&)> run;
  std::function<Bytes(const Bytes&)> result;
};

const NextOperation kNext[] = {
    {"browser's open",
     [](const std::string& p) {
       store::TDatabaseHandle f;
       store::OpenDatabaseFile(f, p);
       store::CloseDatabaseFile(f);
     },
     [](const Bytes& b) { return b; }},
    {"append", [](const std::string& p) { store::AppendRecord(p, kAppended); }, WithAppended},
    {"create's probe",
     [](const std::string& p) { EXPECT_EQ(store::CreateDatabaseFile(p), 1); },
     [](const Bytes& b) { return b; }},
};

// The database and, when there is one, its journal.
using DiskState = std::pair<Bytes, std::optional<Bytes>>;

class StoreCrashTest : public StoreTest {
 protected:
  std::string journal = store::JournalPath(path);

  void Put(const DiskState& s) {
    WriteBytes(path, s.first);
    std::filesystem::remove(journal);
    if (s.second) WriteBytes(journal, *s.second);
  }
  DiskState Take() const {
    std::optional<Bytes> j;
    if (std::filesystem::exists(journal)) j = ReadBytes(journal);
    return {ReadBytes(path), j};
  }
  // Nothing but the database is left in the directory.
  void ExpectNoStrayFile() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
      names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"ZEIT.TDB"});
  }

  // Kills `op` at each point in turn, from `before`. After each kill the
  // file must be `before` or `after` already, or become one of them through
  // the next operation (the three take turns). Returns the files the kills
  // left that were neither, the ones that needed settling.
  std::set<DiskState> Sweep(const Bytes& before, const Bytes& after,
                            const std::function<void()>& op) {
    std::set<DiskState> unsettled;
    for (long point = 1;; ++point) {
      SCOPED_TRACE(testing::Message() << "killed at point " << point);
      Put({before, std::nullopt});
      if (RunKilledAt(point, op) == Ending::Finished) {
        EXPECT_TRUE(ReadBytes(path) == after);
        ExpectNoStrayFile();
        EXPECT_GT(point, 1);
        break;
      }
      const DiskState left = Take();
      if (left.second || (left.first != before && left.first != after)) unsettled.insert(left);
      const NextOperation& next = kNext[point % std::size(kNext)];
      SCOPED_TRACE(next.name);
      EXPECT_EQ(CodeOf([&] { next.run(path); }), 0);
      const Bytes now = ReadBytes(path);
      EXPECT_TRUE(now == next.result(before) || now == next.result(after))
          << "size " << now.size() << " of " << before.size() << " before";
      ExpectNoStrayFile();
      if (HasFailure()) break;
      if (point >= 2000) {
        ADD_FAILURE() << "the operation never gets through";
        break;
      }
    }
    return unsettled;
  }

  // Opens the crashed file in a child, which dies at each point of the
  // settling in turn; the next open then finishes it.
  void SweepSettling(const DiskState& crashed, const Bytes& before, const Bytes& after) {
    auto open = [this] {
      store::TDatabaseHandle f;
      store::OpenDatabaseFile(f, path);
      store::CloseDatabaseFile(f);
    };
    for (long point = 1;; ++point) {
      SCOPED_TRACE(testing::Message() << "settling killed at point " << point);
      Put(crashed);
      const Ending e = RunKilledAt(point, open);
      EXPECT_EQ(CodeOf(open), 0);
      const Bytes now = ReadBytes(path);
      EXPECT_TRUE(now == before || now == after) << "size " << now.size();
      ExpectNoStrayFile();
      if (e == Ending::Finished || HasFailure() || point >= 2000) break;
    }
  }
};


// A short file, and tails of one piece and of three (the last shorter than a
// record); the fifth case cuts at the last record. Then the first, middle and
// last record of 3, 20,000 and 200,000.
const DeletionCase kDeletes[] = {{5, 3, 0},         {5, 0, 2},          {300, 0, 17},
                              {25003, 5, 1},     {4, 0, 3},          {3, 0, 0},
                              {3, 0, 1},         {3, 0, 2},          {20000, 0, 0},
                              {20000, 0, 10000}, {20000, 0, 19999},  {200000, 0, 0},
                              {200000, 0, 100000}, {200000, 0, 199999}};

void DeleteInChild(const std::string& path, const DeletionCase& c) {
  store::TDatabaseHandle f;
  store::OpenDatabaseFile(f, path);
  store::DeleteRecord(f, c.i, c.n);
  store::CloseDatabaseFile(f);
}

TEST_F(StoreCrashTest, DeletionKilledAtAnyStepLeavesOldOrNewForTheNextOperation) {
  for (const auto& c : kDeletes) {
    SCOPED_TRACE(testing::Message() << c);
    const Bytes before = DatabaseBytes(c.n, c.extra);
    const Bytes after = WithoutRecord(before, c.i, c.n);
    const std::set<DiskState> unsettled = Sweep(before, after, [&] { DeleteInChild(path, c); });
    // Moving records leaves files that only the next operation settles.
    if (c.i + 1 < c.n) {
      EXPECT_FALSE(unsettled.empty());
    }
  }
}

TEST_F(StoreCrashTest, AppendKilledAtAnyStepLeavesOldOrNew) {
  for (int extra : {0, 3}) {
    SCOPED_TRACE(extra);
    const Bytes before = DatabaseBytes(4, extra);
    const std::set<DiskState> unsettled =
        Sweep(before, WithAppended(before), [&] { store::AppendRecord(path, kAppended); });
    EXPECT_TRUE(unsettled.empty());
  }
}

TEST_F(StoreCrashTest, SettlingKilledAtAnyStepIsFinishedByTheNextOperation) {
  for (const auto& c : {kDeletes[0], kDeletes[3], kDeletes[12]}) {
    SCOPED_TRACE(testing::Message() << c);
    const Bytes before = DatabaseBytes(c.n, c.extra);
    const Bytes after = WithoutRecord(before, c.i, c.n);
    // Every file a killed deletion left for the next operation to settle.
    std::set<DiskState> crashed;
    for (long point = 1;; ++point) {
      Put({before, std::nullopt});
      if (RunKilledAt(point, [&] { DeleteInChild(path, c); }) == Ending::Finished) break;
      const DiskState left = Take();
      if (left.second || (left.first != before && left.first != after)) crashed.insert(left);
    }
    ASSERT_FALSE(crashed.empty());
    for (const DiskState& file : crashed) {
      SCOPED_TRACE(testing::Message() << "crashed file of " << file.first.size() << " bytes"
                                      << (file.second ? " with its journal" : ""));
      SweepSettling(file, before, after);
      if (HasFailure()) return;
    }
  }
}

// A record changed in place and a deleted record put back, killed at every
// point: the first, a middle and the last record of 3 and 20,000, and record
// 63, whose bytes cross a 512-byte sector boundary. A kill of the settling
// of what they left is finished by the next open as well.
TEST_F(StoreCrashTest, CorrectionKilledAtAnyStepLeavesOldOrNewForTheNextOperation) {
  const store::TTimeRecord changed{200, 201, 202, 203, 204, 205, 206, 207};
  std::vector<std::pair<std::int64_t, std::int64_t>> cases;
  for (std::int64_t n : {3, 20000})
    for (std::int64_t i : {std::int64_t{0}, n / 2, n - 1}) cases.emplace_back(n, i);
  cases.emplace_back(20000, 63);
  for (const auto& [n, i] : cases) {
    const Bytes full = DatabaseBytes(n, 0);
    const auto at = static_cast<std::ptrdiff_t>(store::RecordPosition(i));
    {
      SCOPED_TRACE(testing::Message() << n << " records, change " << i);
      Bytes after = full;
      const Bytes rb = RecordBytes(changed);
      std::copy(rb.begin(), rb.end(), after.begin() + at);
      const std::set<DiskState> unsettled = Sweep(full, after, [&, i = i] {
        store::TDatabaseHandle f;
        store::OpenDatabaseFile(f, path);
        store::ReplaceRecord(f, i, changed);
        store::CloseDatabaseFile(f);
      });
      EXPECT_FALSE(unsettled.empty());
      if (n == 3)
        for (const DiskState& file : unsettled) SweepSettling(file, full, after);
    }
    {
      SCOPED_TRACE(testing::Message() << n << " records, bring back " << i);
      const Bytes before = WithoutRecord(full, i, n);
      const std::vector<std::uint8_t> record(full.begin() + at, full.begin() + at + 8);
      const std::set<DiskState> unsettled = Sweep(before, full, [&, i = i] {
        store::TDatabaseHandle f;
        store::OpenDatabaseFile(f, path);
        store::RestoreRecord(f, i, record);
        store::CloseDatabaseFile(f);
      });
      EXPECT_FALSE(unsettled.empty());
      if (n == 3 || i == 63)
        for (const DiskState& file : unsettled) SweepSettling(file, before, full);
    }
    if (HasFailure()) return;
  }
  // A tail longer than the 16 MiB the store holds at once goes in pieces.
  const Bytes full = DatabaseBytes(2200000, 0);
  const Bytes before = WithoutRecord(full, 0, 2200000);
  const std::vector<std::uint8_t> record(full.begin() + 6, full.begin() + 14);
  EXPECT_FALSE(Sweep(before, full, [&] {
                 store::TDatabaseHandle f;
                 store::OpenDatabaseFile(f, path);
                 store::RestoreRecord(f, 0, record);
                 store::CloseDatabaseFile(f);
               }).empty());
}

// Files an earlier version of the program left with a deletion footer are
// still settled the way that version settled them.
TEST_F(StoreCrashTest, FooterOfAnEarlierVersionIsSettled) {
  ASSERT_FALSE(OldFooterFiles().empty());
  for (const OldFooterFile& old : OldFooterFiles()) {
    const Bytes before = DatabaseBytes(old.n, old.extra);
    const Bytes expected = old.forward ? WithoutRecord(before, old.i, old.n) : before;
    SCOPED_TRACE(testing::Message() << old.n << " records, delete " << old.i
                                    << (old.forward ? ", forward" : ", back"));
    Put({old.bytes, std::nullopt});
    EXPECT_EQ(store::FindBrokenOffDeletion(path), store::TBrokenOffDeletion::Footer);
    for (const NextOperation& next : kNext) {
      SCOPED_TRACE(next.name);
      Put({old.bytes, std::nullopt});
      EXPECT_EQ(CodeOf([&] { next.run(path); }), 0);
      EXPECT_TRUE(ReadBytes(path) == next.result(expected));
      EXPECT_EQ(store::FindBrokenOffDeletion(path), store::TBrokenOffDeletion::None);
    }
  }
}

// A journal that is not whole, or not of this file, means the file was not
// touched: the next operation removes the journal and serves the file as it
// is. So are files whose end only resembles a footer.
TEST_F(StoreCrashTest, FilesWithoutACrashedDeletionAreServedAsTheyAre) {
  const Bytes before = DatabaseBytes(5, 0);
  // A whole journal, taken from a deletion killed right before its first move.
  std::optional<Bytes> whole;
  for (long point = 1; !whole; ++point) {
    Put({before, std::nullopt});
    ASSERT_EQ(RunKilledAt(point, [&] { DeleteInChild(path, {5, 0, 0}); }), Ending::Killed);
    const DiskState left = Take();
    if (left.second && left.first == before &&
        store::FindBrokenOffDeletion(path) == store::TBrokenOffDeletion::RollBack)
      whole = left.second;
  }
  // A saved byte, not the header's.
  Bytes flipped = *whole;
  flipped[flipped.size() - 12] ^= 0x01;
  Bytes shortened = *whole;
  shortened.pop_back();
  Bytes zeros(whole->size(), 0);
  const Bytes& footer = OldFooterFiles().front().bytes;
  Bytes foreignFooter = DatabaseBytes(9, 1);
  foreignFooter.insert(foreignFooter.end(), footer.end() - 40, footer.end());
  Bytes brokenFooter = footer;
  brokenFooter.back() ^= 0x01;
  const DiskState files[] = {
      {before, std::nullopt},
      {DatabaseBytes(2000, 3), std::nullopt},
      {foreignFooter, std::nullopt},
      {brokenFooter, std::nullopt},
      {before, flipped},
      {before, shortened},
      {before, zeros},
      {before, Bytes{}},
      // A whole journal beside a file it does not fit.
      {DatabaseBytes(6, 0), whole},
      {DatabaseBytes(2000, 3), whole},
  };
  for (const DiskState& file : files) {
    SCOPED_TRACE(testing::Message() << file.first.size() << " bytes"
                                    << (file.second ? " and a journal" : ""));
    const bool journalled = file.second.has_value();
    Put(file);
    EXPECT_EQ(store::FindBrokenOffDeletion(path), journalled ? store::TBrokenOffDeletion::Discard
                                                             : store::TBrokenOffDeletion::None);
    for (const NextOperation& next : kNext) {
      SCOPED_TRACE(next.name);
      Put(file);
      EXPECT_EQ(CodeOf([&] { next.run(path); }), 0);
      EXPECT_TRUE(ReadBytes(path) == next.result(file.first));
      ExpectNoStrayFile();
    }
  }
}

// What a reader of the file learns about a deletion a kill broke off, before
// the next open settles it: and HasRecords answers for the file as that open
// will leave it.
TEST_F(StoreCrashTest, BrokenOffDeletionIsRecognisedBesideTheFile) {
  EXPECT_EQ(store::JournalPath("/daten/ZEIT.TDB"), "/daten/ZEIT.TDB-journal");
  const Bytes before = DatabaseBytes(5, 0);
  std::set<store::TBrokenOffDeletion> found;
  bool cutSeen = false;
  for (long point = 1;; ++point) {
    Put({before, std::nullopt});
    if (RunKilledAt(point, [&] { DeleteInChild(path, {5, 0, 0}); }) == Ending::Finished) break;
    const DiskState left = Take();
    const store::TBrokenOffDeletion what = store::FindBrokenOffDeletion(path);
    SCOPED_TRACE(testing::Message() << "killed at point " << point);
    EXPECT_EQ(what == store::TBrokenOffDeletion::None, !left.second);
    found.insert(what);
    const auto size = static_cast<std::int64_t>(left.first.size());
    if (what == store::TBrokenOffDeletion::RollBack) {
      EXPECT_EQ(store::SettledSize(path, size), static_cast<std::int64_t>(before.size()));
      if (size < static_cast<std::int64_t>(before.size())) cutSeen = true;
    } else {
      EXPECT_EQ(store::SettledSize(path, size), size);
    }
    EXPECT_TRUE(store::HasRecords(path));
    EXPECT_EQ(platform::IOResult(), 0);
    // Looking changed nothing.
    EXPECT_TRUE(Take() == left);
  }
  EXPECT_TRUE(found.count(store::TBrokenOffDeletion::RollBack));
  EXPECT_TRUE(found.count(store::TBrokenOffDeletion::Discard));
  EXPECT_TRUE(cutSeen) << "no kill fell between the cut and the journal's removal";

  EXPECT_EQ(store::BrokenOffDeletionText(store::TBrokenOffDeletion::None), "");
  std::set<std::string> texts;
  for (auto what : {store::TBrokenOffDeletion::RollBack, store::TBrokenOffDeletion::Discard,
                    store::TBrokenOffDeletion::Footer}) {
    const std::string text = store::BrokenOffDeletionText(what);
    EXPECT_NE(text.find("Löschung"), std::string::npos) << text;
    texts.insert(text);
  }
  EXPECT_EQ(texts.size(), 3u);
}

// A journal outlives its database only when something else removed the
// file; erasing the database takes the journal with it, and a database made
// anew under that name never inherits one.
TEST_F(StoreCrashTest, AJournalGoesWithItsDatabase) {
  const Bytes before = DatabaseBytes(5, 0);
  std::optional<Bytes> whole;
  for (long point = 1; !whole; ++point) {
    Put({before, std::nullopt});
    ASSERT_EQ(RunKilledAt(point, [&] { DeleteInChild(path, {5, 0, 0}); }), Ending::Killed);
    if (store::FindBrokenOffDeletion(path) == store::TBrokenOffDeletion::RollBack)
      whole = Take().second;
  }
  Put({before, whole});
  EXPECT_EQ(store::EraseDatabase(path), 0);
  EXPECT_FALSE(std::filesystem::exists(journal));

  std::filesystem::remove(path);
  WriteBytes(journal, *whole);
  EXPECT_EQ(store::CreateDatabaseFile(path), 0);
  EXPECT_FALSE(std::filesystem::exists(journal));
  EXPECT_TRUE(ReadBytes(path) == DatabaseBytes(0, 0));
}

// Something under the journal's name that is no file the store wrote: the
// file is not served, since a deletion might have broken off, and not touched.
TEST_F(StoreCrashTest, SomethingElseUnderTheJournalsNameRefusesTheFile) {
  const Bytes before = DatabaseBytes(5, 0);
  WriteBytes(path, before);
  std::filesystem::create_directory(journal);
  store::TDatabaseHandle f;
  EXPECT_EQ(CodeOf([&] { store::OpenDatabaseFile(f, path); }), platform::ioAccessDenied);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_TRUE(ReadBytes(path) == before);
  EXPECT_TRUE(std::filesystem::is_directory(journal));
  EXPECT_EQ(store::FindBrokenOffDeletion(path), store::TBrokenOffDeletion::Foreign);
}

// The journal holds the file's records: it is no easier to read than the file.
// Bits the creation mask narrows (group and others' write under the usual
// 022) must be set in full as well.
TEST_F(StoreCrashTest, TheJournalHasTheFilesPermissions) {
  const Bytes before = DatabaseBytes(5, 0);
  const store::TTimeRecord changed{200, 201, 202, 203, 204, 205, 206, 207};
  const std::pair<const char*, std::function<void()>> steps[] = {
      {"delete", [&] { DeleteInChild(path, {5, 0, 0}); }},
      {"change", [&] {
         store::TDatabaseHandle f;
         store::OpenDatabaseFile(f, path);
         store::ReplaceRecord(f, 2, changed);
         store::CloseDatabaseFile(f);
       }}};
  for (const auto& [what, step] : steps)
    for (mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0664}, mode_t{0666}}) {
      SCOPED_TRACE(testing::Message() << what << " " << std::oct << mode);
      bool seen = false;
      for (long point = 1; !seen; ++point) {
        Put({before, std::nullopt});
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        ASSERT_EQ(RunKilledAt(point, step), Ending::Killed);
        struct stat st {};
        if (stat(journal.c_str(), &st) == 0 && st.st_size > 0) {
          EXPECT_EQ(st.st_mode & 0777, mode);
          seen = true;
        }
      }
    }
}

}  // namespace
}  // namespace storetest
