// The running session's record as the windows keep it (start, ticks, stop,
// "Beenden"), and the offer at the next start, headless.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "session/RunningSession.h"
#include "session/SessionFixture.h"
#include "ui/Recovery.h"

namespace sessiontest {
namespace {

namespace fs = std::filesystem;
using common::TMsgAnswer;
using session::TRunningSession;
using testsupport::ReadBytes;

class RecoveryTest : public SessionTest {
 protected:
  // The records in the state directory, by file name.
  std::vector<fs::path> Records() const {
    std::vector<fs::path> r;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(RecordDirectory(), ec))
      if (e.path().extension() == session::RecordSuffix) r.push_back(e.path());
    std::sort(r.begin(), r.end());
    return r;
  }
  std::optional<TRunningSession> OnlyRecord() {
    const auto r = Records();
    if (r.size() != 1) {
      ADD_FAILURE() << r.size() << " records";
      return std::nullopt;
    }
    const auto b = ReadBytes(r[0].string());
    return session::ParseRunningSession(std::string(b.begin(), b.end()));
  }
  ino_t Inode() {
    const auto r = Records();
    struct stat st {};
    if (r.size() != 1 || stat(r[0].c_str(), &st) != 0) return 0;
    return st.st_ino;
  }
  // A record as a program leaves it that was killed in its session.
  void LeaveRecord(const TRunningSession& s) {
    session::TRunningSessionFile file(RecordDirectory());
    ASSERT_TRUE(file.Write(s)) << file.Error();
  }
};

TEST_F(RecoveryTest, TheRecordFollowsTheSessionAndIsWrittenOnlyWhenTheCounterAdvances) {
  const std::string db = OpenDatabase(2);
  clock.SetDate(30, 6, 2025);
  StartSession(42, 23, 58, 40);
  auto r = OnlyRecord();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->DatabaseFileName, db);
  EXPECT_EQ(r->UserNumber, 42);
  EXPECT_EQ(r->Start, (session::TStamp{23, 58, 30, 6, 2025}));
  EXPECT_EQ(r->LastSample, r->Start);

  // Ticks within the minute write nothing: the file is still the same one.
  const ino_t first = Inode();
  Tick(23, 58, 45);
  Tick(23, 58, 50);
  EXPECT_EQ(Inode(), first);
  Tick(23, 59, 0);
  ASSERT_NE(Inode(), first);
  EXPECT_EQ(OnlyRecord()->LastSample, (session::TStamp{23, 59, 30, 6, 2025}));

  // Across midnight the sample carries the new date.
  clock.SetDate(1, 7, 2025);
  Tick(0, 0, 5);
  const ino_t afterMidnight = Inode();
  Tick(0, 0, 10);
  EXPECT_EQ(Inode(), afterMidnight);
  r = OnlyRecord();
  EXPECT_EQ(r->Start, (session::TStamp{23, 58, 30, 6, 2025}));
  EXPECT_EQ(r->LastSample, (session::TStamp{0, 0, 1, 7, 2025}));

  // A new user number during the session keeps its start.
  TimeForm->ManagerButton->Click();
  StartSession(7, 0, 0, 15);
  r = OnlyRecord();
  EXPECT_EQ(r->UserNumber, 7);
  EXPECT_EQ(r->Start.Hour, 23);
}

TEST_F(RecoveryTest, StopAndBeendenRemoveTheRecordAFailedStopKeepsIt) {
  struct TCase {
    const char* name;
    std::function<void()> end;
    bool stays;
  };
  const std::string db = OpenDatabase(1);
  const std::vector<TCase> cases = {
      {"stop, No", [&] { Stop(TMsgAnswer::No); }, false},
      {"stop, Yes", [&] { Stop(TMsgAnswer::Yes); }, false},
      {"stop, Yes, the database gone",
       [&] {
         fs::rename(db, db + ".weg");
         Stop(TMsgAnswer::Yes);
         fs::rename(db + ".weg", db);
       },
       true},
      {"Beenden", [&] { ManagerForm->ExitButton->Click(); }, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    StartSession(1, 9, 0);
    ASSERT_EQ(Records().size(), 1u);
    c.end();
    EXPECT_EQ(Records().size(), c.stays ? 1u : 0u);
    if (c.stays) {
      // The session goes on and its next stop ends the record.
      EXPECT_TRUE(TimeForm->Visible());
      Stop(TMsgAnswer::No);
      EXPECT_TRUE(Records().empty());
    }
  }
}

TEST_F(RecoveryTest, ASessionWithoutADatabaseGetsItsRecordOnceOneIsOpened) {
  StartSession(1, 9, 0);
  Tick(9, 1);
  EXPECT_TRUE(Records().empty());
  // "Manager", then "Datenbank öffnen" while the session runs: the stop
  // would save there, so the record names it from the next tick on.
  TimeForm->ManagerButton->Click();
  const std::string db = OpenDatabase(0);
  Tick(9, 1, 5);
  const auto r = OnlyRecord();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->DatabaseFileName, db);
  EXPECT_EQ(r->Start.Hour, 9);
  EXPECT_EQ(r->Start.Minute, 0);
  EXPECT_EQ(r->LastSample.Minute, 1);
}

TEST_F(RecoveryTest, YesSavesUpToTheLastSampleNoDiscards) {
  const std::string a = dir.File("A.TDB"), b = dir.File("B.TDB");
  testsupport::WriteBytes(a, DatabaseBytes(1));
  testsupport::WriteBytes(b, DatabaseBytes(2));
  LeaveRecord({a, 42, {23, 58, 30, 6, 2025}, {0, 3, 1, 7, 2025}, {}});
  LeaveRecord({b, 7, {9, 5, 22, 12, 2026}, {10, 17, 22, 12, 2026}, {}});
  // Records are offered by file name, and those are random: answer by text.
  boxes->WhileOpen = [&](const common::TMessageRequest& r) {
    boxes->Answer(r.Text.find("Benutzernummer: 42") != std::string::npos ? TMsgAnswer::Yes
                                                                        : TMsgAnswer::No);
  };
  OfferEndedSessions();
  ASSERT_EQ(boxes->Shown.size(), 2u);
  std::vector<std::string> texts = boxes->Texts();
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts[0],
            "Eine Sitzung wurde nicht beendet.\n"
            "Benutzernummer: 42\n"
            "Datenbank: /../A.TDB\n"
            "Start: 30.06.25 23:58 h\n"
            "Zuletzt gezählt: 01.07.25 00:03 h\n"
            "Zeitwerte bis 00:03 h speichern ?");
  EXPECT_EQ(texts[1].substr(0, texts[1].find("Start")),
            "Eine Sitzung wurde nicht beendet.\nBenutzernummer: 7\nDatenbank: /../B.TDB\n");
  for (const auto& r : boxes->Shown) {
    EXPECT_EQ(r.Caption, "Confirm");
    EXPECT_EQ(r.Buttons, common::TMsgButtons::YesNo);
  }
  // The stop's record: stop at the last sample, dated with its day.
  EXPECT_EQ(ReadBytes(a), Concat(DatabaseBytes(1), testsupport::RecordBytes(
                                                       {42, 23, 58, 0, 3, 1, 7, 25})));
  EXPECT_EQ(ReadBytes(b), DatabaseBytes(2));
  EXPECT_TRUE(Records().empty());
  EXPECT_TRUE(fs::is_empty(RecordDirectory()));
}

TEST_F(RecoveryTest, AFailedSaveIsReportedAsTheStopsAndKeepsTheRecord) {
  // A FIFO is refused before any byte moves, for root too.
  const std::string db = dir.File("PIPE.TDB");
  ASSERT_EQ(mkfifo(db.c_str(), 0600), 0);
  LeaveRecord({db, 3, {8, 0, 2, 1, 2027}, {8, 30, 2, 1, 2027}, {}});
  boxes->AnswerYes();
  OfferEndedSessions();
  ASSERT_EQ(boxes->Shown.size(), 2u);
  EXPECT_EQ(boxes->Shown[1].Caption, app->Title);
  EXPECT_EQ(boxes->Shown[1].Text, "File access denied.");
  EXPECT_EQ(Records().size(), 1u);
  // Offered again at the next start; No there discards it.
  boxes->Forget();
  OfferEndedSessions();
  EXPECT_EQ(boxes->Shown.size(), 1u);
  EXPECT_TRUE(Records().empty());
}

TEST_F(RecoveryTest, UnreadableAndNewerRecordsAreReportedAndKeptAside) {
  fs::create_directories(RecordDirectory());
  const std::string torn = RecordDirectory() + "/running-0-a.session";
  const std::string newer = RecordDirectory() + "/running-0-b.session";
  const std::string good = session::FormatRunningSession({"/x/Y.TDB", 1, {}, {}, {}});
  testsupport::WriteBytes(torn, testsupport::Bytes(good.begin(), good.begin() + 30));
  std::string later = good;
  later.replace(later.find("session 2"), 9, "session 3");
  testsupport::WriteBytes(newer, testsupport::Bytes(later.begin(), later.end()));

  OfferEndedSessions();
  ASSERT_EQ(boxes->Shown.size(), 2u);
  for (const auto& r : boxes->Shown) EXPECT_EQ(r.Caption, "Error");
  EXPECT_EQ(boxes->Shown[0].Text,
            "Eine nicht beendete Sitzung ist nicht lesbar.\nSie wurde beiseitegelegt:\n" + torn +
                session::KeptAsideSuffix);
  EXPECT_EQ(boxes->Shown[1].Text,
            "Eine nicht beendete Sitzung stammt aus einer neueren Version von Horalind; diese "
            "Version kann sie nicht lesen:\n" +
                newer + "\nSie wurde beiseitegelegt:\n" + newer + session::KeptAsideSuffix);
  // Renamed whole, never deleted, and not offered again.
  EXPECT_TRUE(Records().empty());
  const auto kept = ReadBytes(torn + session::KeptAsideSuffix);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), good.substr(0, 30));
  const auto keptNewer = ReadBytes(newer + session::KeptAsideSuffix);
  EXPECT_EQ(std::string(keptNewer.begin(), keptNewer.end()), later);
  boxes->Forget();
  OfferEndedSessions();
  EXPECT_TRUE(boxes->Shown.empty());
}

// A database on a stick or a share that is not there at the start.
TEST_F(RecoveryTest, AMissingDatabaseKeepsTheRecordUntilItIsBack) {
  const std::string db = dir.File("STICK/WEG.TDB");
  fs::create_directories(dir.File("STICK"));
  testsupport::WriteBytes(db, DatabaseBytes(1));
  LeaveRecord({db, 5, {9, 0, 3, 3, 2027}, {11, 15, 3, 3, 2027}, {}});
  fs::rename(dir.File("STICK"), dir.File("STICK.weg"));
  for (int start = 0; start < 2; ++start) {
    boxes->Forget();
    OfferEndedSessions();
    ASSERT_EQ(boxes->Shown.size(), 1u);
    EXPECT_EQ(boxes->Shown[0].Caption, "Error");
    EXPECT_EQ(boxes->Shown[0].Text,
              "Die Datenbank einer nicht beendeten Sitzung ist nicht da.\nErwartet wurde sie hier:\n" +
                  db +
                  "\nBenutzernummer 5, 03.03.27 09:00 h bis 03.03.27 11:15 h\n"
                  "Die Sitzung wird wieder angeboten, sobald die Datenbank da ist.");
    EXPECT_EQ(Records().size(), 1u);
  }
  fs::rename(dir.File("STICK.weg"), dir.File("STICK"));
  boxes->Forget();
  boxes->AnswerYes();
  OfferEndedSessions();
  ASSERT_EQ(boxes->Shown.size(), 1u);
  EXPECT_EQ(boxes->Shown[0].Caption, "Confirm");
  EXPECT_EQ(ReadBytes(db), Concat(DatabaseBytes(1), testsupport::RecordBytes({5, 9, 0, 11, 15, 3, 3, 27})));
  EXPECT_TRUE(Records().empty());
}

// Escape and the close box answer nothing; only No drops the session.
TEST_F(RecoveryTest, OnlyAnExplicitNoDropsTheRecord) {
  const std::string db = dir.File("A.TDB");
  testsupport::WriteBytes(db, DatabaseBytes(0));
  LeaveRecord({db, 9, {8, 0, 4, 4, 2027}, {9, 0, 4, 4, 2027}, {}});
  boxes->Answer(TMsgAnswer::None);
  OfferEndedSessions();
  ASSERT_EQ(boxes->Shown.size(), 1u);
  EXPECT_TRUE(boxes->Shown[0].LeaveUnanswered);
  EXPECT_EQ(Records().size(), 1u);
  EXPECT_EQ(ReadBytes(db), DatabaseBytes(0));
  boxes->AnswerNo();
  OfferEndedSessions();
  EXPECT_TRUE(Records().empty());
  EXPECT_EQ(ReadBytes(db), DatabaseBytes(0));
}

// What a stop would save changes with the sampled time, not only with the
// counter: a resume from suspend or a new time zone at the same minute
// value counts nothing, but moves the stop.
TEST_F(RecoveryTest, TheRecordFollowsTheClockBackwardsAndForwards) {
  OpenDatabase(0);
  clock.SetDate(5, 5, 2027);
  StartSession(3, 10, 20);
  Tick(10, 21);
  ASSERT_EQ(State().WorkMinutes, 1u);
  struct TJump {
    int h, m;
    int day;
  };
  for (TJump j : {TJump{11, 21, 5}, TJump{11, 21, 6}, TJump{9, 21, 6}}) {
    SCOPED_TRACE(std::to_string(j.h) + ":" + std::to_string(j.m) + " on the " + std::to_string(j.day));
    clock.SetDate(j.day, 5, 2027);
    Tick(j.h, j.m);
    EXPECT_EQ(State().WorkMinutes, 1u);
    EXPECT_EQ(OnlyRecord()->LastSample, (session::TStamp{j.h, j.m, j.day, 5, 2027}));
  }
}

}  // namespace
}  // namespace sessiontest
