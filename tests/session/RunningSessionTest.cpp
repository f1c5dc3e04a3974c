// The running session's record on the disk: its text, its file beside the
// others in the state directory, and what a reader makes of a torn or
// foreign file. Other programs are real child processes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/Faults.h"
#include "session/RunningSession.h"
#include "support/Files.h"

namespace {

namespace fs = std::filesystem;
using session::TRunningSession;
using session::TStamp;

// Checks three things about a session's record: that its text survives a round trip and is refused
// once altered, that its file and lock come and go together, and that a search offers the records
// of ended programs but not of running ones. The text tests build sessions with Sample and
// WithSave and put a matching checksum on hand-made bodies, so that a refusal must come from the
// content. The file tests work in a fresh directory and use forked processes ended by SIGKILL,
// which leaves no time to tidy up. What a search returns is a claim on the record: it has to be
// discarded, kept aside or let go before another search can be judged.
TRunningSession Sample(const std::string& db, int user, TStamp start, TStamp last) {
  TRunningSession s;
  s.DatabaseFileName = db;
  s.UserNumber = static_cast<std::uint8_t>(user);
  s.Start = start;
  s.LastSample = last;
  return s;
}

// The times are given as hour, minute, day, month, year: 09:05 to 10:17 on 22 December 2026. Other
// tests spell these values out as text ("user 42", "09:05", "2026-12-22 09") and as record bytes,
// so a change here has to be made there too.
const TRunningSession kPlain =
    Sample("/home/anna/ZEIT.TDB", 42, {9, 5, 22, 12, 2026}, {10, 17, 22, 12, 2026});

// The eight bytes are the database record of kPlain: user 42, 9:05, 10:17, 22, 12, and 26 for
// 2026. They stay the same whatever session is passed in, so the pair is consistent for kPlain
// alone.
TRunningSession WithSave(TRunningSession s, std::int64_t offset, bool done) {
  session::TNotedSave save;
  save.Offset = offset;
  save.Bytes = {42, 9, 5, 10, 17, 22, 12, 26};
  save.Done = done;
  s.Save = save;
  return s;
}

// A body with the checksum line the program would write after it.
std::string WithChecksum(const std::string& body) {
  // This is the common CRC-32, worked out bit by bit: start with all ones, fold in each byte from
  // its low end, invert at the end. The text "123456789" would give cbf43926. Because it is
  // computed here and not by the program, an error in the program's checksum cannot cancel itself
  // out in the tests.
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : body) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  char crc[32];
  // The line is 15 characters long: 6 for "crc32 ", 8 hex digits and the line break. The %08x
  // keeps leading zeros, so the length does not depend on the value.
  std::snprintf(crc, sizeof crc, "crc32 %08x\n", c ^ 0xFFFFFFFFu);
  return body + crc;
}

// With an error code passed to the iterator, a directory that does not exist gives an empty set
// instead of an exception. An "is empty" check therefore also passes when the directory itself is
// gone. The set sorts the names, so two listings compare equal whatever order the file system
// returns.
std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
  return names;
}

std::string ReadText(const std::string& path) {
  const auto b = testsupport::ReadBytes(path);
  return std::string(b.begin(), b.end());
}

void WriteText(const std::string& path, const std::string& text) {
  testsupport::WriteBytes(path, testsupport::Bytes(text.begin(), text.end()));
}

// A program that writes its record and then waits, as a running session does.
class ChildProgram {
 public:
  // The constructor returns after the child has reported over the pipe, so a test can search the
  // directory at once without racing against the child's write.
  ChildProgram(const std::string& dir, const TRunningSession& s) {
    int ready[2];
    if (pipe(ready) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      session::TRunningSessionFile file(dir);
      const char ok = file.Write(s) ? 1 : 0;
      // _exit skips the exit handlers and stream buffers that the child inherited from the test
      // program; a plain exit could print test output twice.
      if (write(ready[1], &ok, 1) != 1) _exit(2);
      // The child stays inside this scope, so the destructor of file does not run and its lock
      // stays held until the process is killed.
      for (;;) pause();
    }
    // The parent has to close its own copy of the write end. Otherwise the read below would wait
    // for ever if the child died before sending its byte, since the pipe would still have a
    // writer.
    close(ready[1]);
    char ok = 0;
    // End of file, meaning the child ended without reporting, counts as not written.
    if (read(ready[0], &ok, 1) != 1) ok = 0;
    close(ready[0]);
    written_ = ok == 1;
  }
  ~ChildProgram() { Kill(); }
  bool Written() const { return written_; }
  void Kill() {
    // Covers a second call, such as the destructor after an explicit Kill, and a failed fork. In
    // both cases pid_ is -1, and kill with -1 would signal every process this user may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    // Waiting reaps the child. When Kill returns the process has really ended and the system has
    // closed its files, so a search right afterwards sees an ended program.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool written_ = false;
};

class RunningSessionFileTest : public ::testing::Test {
 protected:
  testsupport::TempDir tmp;
  // Built from tmp, so tmp has to stay declared before it. The path is two levels deep, which lets
  // the first write show that it creates the directories.
  std::string dir = tmp.File("state/horalind");
};

// ---- the text ----

struct TRoundTrip {
  const char* name;
  TRunningSession session;
};
// GoogleTest finds this by argument type and prints the case name in place of a dump of the
// structure's bytes.
void PrintTo(const TRoundTrip& c, std::ostream* os) { *os << c.name; }

class RoundTripTest : public ::testing::TestWithParam<TRoundTrip> {};

TEST_P(RoundTripTest, ParsesWhatWasWritten) {
  const TRunningSession& s = GetParam().session;
  const std::string text = session::FormatRunningSession(s);
  const auto back = session::ParseRunningSession(text);
  ASSERT_TRUE(back.has_value()) << text;
  EXPECT_EQ(*back, s);
}

// The users 0 and 255 are the ends of a one-byte number. The save under way sits at offset 6 + 8 *
// 1000 = 8006, the finished one at 6. Case names become test names, so they may hold nothing but
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Sessions, RoundTripTest,
    ::testing::Values(
        TRoundTrip{"plain", kPlain},
        TRoundTrip{"across_midnight",
                   Sample("/d/Z.TDB", 0, {23, 58, 30, 6, 2025}, {0, 3, 1, 7, 2025})},
        TRoundTrip{"user_255_leap_day",
                   Sample("/d/Z.TDB", 255, {0, 0, 29, 2, 2024}, {23, 59, 29, 2, 2024})},
        TRoundTrip{"line_breaks_percent_and_umlauts_in_the_path",
                   Sample("/home/jörg/50%\nneu\r/\x01Zeit %41.TDB", 7, {8, 0, 1, 1, 2027},
                          {8, 1, 1, 1, 2027})},
        TRoundTrip{"spaces_and_a_trailing_slash",
                   Sample("/mnt/USB STICK/  A B/", 1, {12, 30, 31, 12, 1999}, {12, 31, 31, 12, 1999})},
        TRoundTrip{"a_save_under_way", WithSave(kPlain, 6 + 8 * 1000, false)},
        TRoundTrip{"a_save_done", WithSave(kPlain, 6, true)}),
    [](const auto& info) { return std::string(info.param.name); });

// The version before had no line for a save; a later one is told apart
// from a broken file, so that it can be kept for the program that wrote it.
TEST(RunningSessionTextTest, ThePreviousVersionIsReadANewerOneIsKnownAsSuch) {
  const std::string v1 = WithChecksum(
      "Horalind running session 1\ndatabase /home/anna/ZEIT.TDB\nuser 42\n"
      "start 2026-12-22 09:05\nsample 2026-12-22 10:17\n");
  const session::TParsed old = session::ReadRunningSession(v1);
  ASSERT_EQ(old.Result, session::TParse::Ok);
  // The comparison takes in the whole session, so it also shows that a text without a save line
  // yields a session with no save noted.
  EXPECT_EQ(*old.Session, kPlain);
  // The previous version with the new line is neither.
  const std::string mixed = WithChecksum(
      "Horalind running session 1\ndatabase /home/anna/ZEIT.TDB\nuser 42\n"
      "start 2026-12-22 09:05\nsample 2026-12-22 10:17\nsave -\n");
  EXPECT_EQ(session::ReadRunningSession(mixed).Result, session::TParse::Unreadable);
  // The first text carries a valid checksum and an unknown body, the second is a bare heading.
  // Both count as newer, so the version has to be judged from the heading before body and checksum
  // are looked at.
  for (const std::string& newer :
       {WithChecksum("Horalind running session 3\nwhatever comes\n"),
        std::string("Horalind running session 17\n")}) {
    const session::TParsed later = session::ReadRunningSession(newer);
    EXPECT_EQ(later.Result, session::TParse::Newer) << newer;
    EXPECT_FALSE(later.Session);
  }
  // Zero lies below the known versions and must not be taken for a newer one.
  EXPECT_EQ(session::ReadRunningSession("Horalind running session 0\n").Result,
            session::TParse::Unreadable);
}

TEST(RunningSessionTextTest, EveryTornOrChangedTextIsRefused) {
  const std::string good = session::FormatRunningSession(kPlain);
  ASSERT_TRUE(session::ParseRunningSession(good));
  // Every cut a crash could leave, and every single changed byte.
  for (std::size_t n = 0; n < good.size(); ++n)
    EXPECT_FALSE(session::ParseRunningSession(good.substr(0, n))) << "cut at " << n;
  // The flips change the lowest bit, the letter case, and the top bit that leaves ASCII. They
  // reach the checksum line as well, so a hex digit a turned into A is refused. In the heading, 2
  // ^ 0x01 gives 3, a newer version, for which ParseRunningSession returns nothing either.
  for (std::size_t i = 0; i < good.size(); ++i) {
    for (unsigned char flip : {0x01, 0x20, 0x80}) {
      std::string bad = good;
      bad[i] = static_cast<char>(bad[i] ^ flip);
      EXPECT_FALSE(session::ParseRunningSession(bad)) << "byte " << i << " ^ " << int(flip);
    }
  }
  // The checksum line must be the end of the text. One more line break, or a second whole record
  // behind the first, is refused although the first part is valid.
  EXPECT_FALSE(session::ParseRunningSession(good + "\n"));
  EXPECT_FALSE(session::ParseRunningSession(good + good));
  EXPECT_FALSE(session::ParseRunningSession(std::string(4096, '\0')));
  EXPECT_FALSE(session::ParseRunningSession("TIME00\x01\x09\x05\x0a\x11\x16\x0c\x1a"));
}

// Fields out of range with a checksum that fits them: the checksum alone
// does not make a record.
TEST(RunningSessionTextTest, RefusesValuesNoProgramWrites) {
  const std::string good = session::FormatRunningSession(kPlain);
  struct TEdit {
    const char* from;
    const char* to;
  };
  // The values lie just past a limit, such as 256 for a one-byte user, minute 60 or 30 February,
  // or are a second spelling of a valid value, such as 042 for 42. Accepting the latter would let
  // two different texts stand for one session.
  for (TEdit e : {TEdit{"user 42", "user 256"}, TEdit{"user 42", "user 042"},
                  TEdit{"user 42", "user -1"}, TEdit{"09:05", "24:05"}, TEdit{"09:05", "09:60"},
                  TEdit{"2026-12-22 09", "2026-02-30 09"}, TEdit{"2026-12-22 09", "2026-13-22 09"},
                  TEdit{"running session 2", "running session 02"},
                  TEdit{"database /", "database%0A/"}}) {
    // Cuts off the checksum line, 6 + 8 + 1 = 15 characters, and leaves the body with its last
    // line break.
    std::string body = good.substr(0, good.size() - 15);
    const auto at = body.find(e.from);
    // If the wording of the format changes, an edit would find nothing and the test would check an
    // unedited record. This stops it at that point.
    ASSERT_NE(at, std::string::npos) << e.from;
    body.replace(at, std::strlen(e.from), e.to);
    // A checksum that matches the edited body.
    char crc[32];
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : body) {
      c ^= b;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    std::snprintf(crc, sizeof crc, "crc32 %08x\n", c ^ 0xFFFFFFFFu);
    EXPECT_FALSE(session::ParseRunningSession(body + crc)) << e.to;
  }
}

TEST(RunningSessionTextTest, TheStopIsTheLastSampleWithItsDate) {
  const auto across = Sample("/d/Z.TDB", 9, {23, 58, 30, 6, 2025}, {0, 3, 1, 7, 2025});
  const store::TTimeRecord r = session::SessionRecordOf(across);
  // The order is user, start hour and minute, stop hour and minute, then day, month and two-digit
  // year. The start was on 30 June, yet the record says 1, 7, 25, because the date goes with the
  // stop at 0:03.
  EXPECT_EQ(r, (store::TTimeRecord{9, 23, 58, 0, 3, 1, 7, 25}));
  EXPECT_EQ(session::SessionRecordOf(kPlain), (store::TTimeRecord{42, 9, 5, 10, 17, 22, 12, 26}));
}

// ---- where the records live ----

struct TDirCase {
  const char* name;
  const char* state;  // nullptr: unset
  const char* home;
  // The empty string stands for no directory at all, when neither variable offers a place.
  const char* expect;
};
void PrintTo(const TDirCase& c, std::ostream* os) { *os << c.name; }

class DirectoryTest : public ::testing::TestWithParam<TDirCase> {
 protected:
  void SetUp() override {
    for (const char* v : {"XDG_STATE_HOME", "HOME"}) {
      const char* old = std::getenv(v);
      // An unset variable and an empty one are kept apart, so TearDown can bring back exactly what
      // was there. The order of the names here has to match the one in TearDown, which goes by
      // index.
      saved_.push_back(old ? std::optional<std::string>(old) : std::nullopt);
    }
  }
  void TearDown() override {
    const char* vars[] = {"XDG_STATE_HOME", "HOME"};
    for (int i = 0; i < 2; ++i) {
      if (saved_[i]) setenv(vars[i], saved_[i]->c_str(), 1); else unsetenv(vars[i]);
    }
  }
  std::vector<std::optional<std::string>> saved_;
};

TEST_P(DirectoryTest, FollowsTheBaseDirectoryRules) {
  const TDirCase& c = GetParam();
  if (c.state) setenv("XDG_STATE_HOME", c.state, 1); else unsetenv("XDG_STATE_HOME");
  if (c.home) setenv("HOME", c.home, 1); else unsetenv("HOME");
  EXPECT_EQ(session::RunningSessionDirectory(), c.expect);
}

// An empty or relative XDG_STATE_HOME counts as unset, so the path falls back to .local/state
// below HOME. Without HOME as well, the result is empty.
INSTANTIATE_TEST_SUITE_P(
    Environment, DirectoryTest,
    ::testing::Values(
        TDirCase{"state_home_set", "/var/st", "/home/a", "/var/st/horalind"},
        TDirCase{"state_home_unset", nullptr, "/home/a", "/home/a/.local/state/horalind"},
        TDirCase{"state_home_empty", "", "/home/a", "/home/a/.local/state/horalind"},
        TDirCase{"state_home_relative", "st", "/home/a", "/home/a/.local/state/horalind"},
        TDirCase{"no_home", nullptr, nullptr, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunningSessionFileTest, TheFirstWriteMakesAPrivateDirectoryAndOneRecord) {
  session::TRunningSessionFile file(dir);
  ASSERT_TRUE(file.Write(kPlain)) << file.Error();
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The record and its lock; no temporary file stays.
  const auto names = Names(dir);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names.count(fs::path(file.Path()).filename().string()), 1u);
  EXPECT_EQ(session::ParseRunningSession(ReadText(file.Path())), kPlain);

  TRunningSession later = kPlain;
  later.LastSample.Minute = 18;
  ASSERT_TRUE(file.Write(later));
  // The second write has to replace the record under its old name. A new name for each write would
  // leave one session behind as several records.
  EXPECT_EQ(Names(dir), names);
  EXPECT_EQ(session::ParseRunningSession(ReadText(file.Path())), later);

  ASSERT_TRUE(file.Remove());
  EXPECT_TRUE(Names(dir).empty());
}

TEST_F(RunningSessionFileTest, ARunningProgramsRecordIsNotOfferedItsEndedOneIs) {
  ChildProgram child(dir, kPlain);
  ASSERT_TRUE(child.Written());
  EXPECT_TRUE(session::FindEndedSessions(dir).empty());
  child.Kill();
  // The vector has to stay alive while its entries are used: each holds the claim on its record,
  // which the second search below depends on.
  auto found = session::FindEndedSessions(dir);
  ASSERT_EQ(found.size(), 1u);
  ASSERT_TRUE(found[0].Session().has_value());
  EXPECT_EQ(*found[0].Session(), kPlain);
  // Claimed while it is being offered: a second program does not see it.
  EXPECT_TRUE(session::FindEndedSessions(dir).empty());
  ASSERT_TRUE(found[0].Discard());
  EXPECT_TRUE(Names(dir).empty());
}

TEST_F(RunningSessionFileTest, TwoEndedProgramsLeaveTwoRecords) {
  const auto other = Sample("/srv/B.TDB", 3, {7, 0, 2, 1, 2027}, {7, 45, 2, 1, 2027});
  {
    // Both children live at the same time and are killed at the end of this block, so the search
    // afterwards finds two ended programs.
    ChildProgram a(dir, kPlain), b(dir, other);
    ASSERT_TRUE(a.Written() && b.Written());
  }
  auto found = session::FindEndedSessions(dir);
  ASSERT_EQ(found.size(), 2u);
  std::vector<TRunningSession> got;
  for (auto& f : found) {
    ASSERT_TRUE(f.Session().has_value());
    got.push_back(*f.Session());
  }
  // The order of the records follows the directory and is not fixed, so both orders are accepted.
  EXPECT_TRUE((got == std::vector{kPlain, other}) || (got == std::vector{other, kPlain}));
  // One kept, the other discarded: only the kept one is found again.
  ASSERT_TRUE(found[1].Discard());
  // Lets go of the claim on the record that was not discarded. While the vector held it, the next
  // search would pass it over and return 0 instead of 1.
  found.clear();
  EXPECT_EQ(session::FindEndedSessions(dir).size(), 1u);
}

TEST_F(RunningSessionFileTest, AGarbageRecordIsFoundUnreadableAndKeptAsideWhole) {
  fs::create_directories(dir);
  struct TFile {
    const char* name;
    std::string text;
  };
  const std::string good = session::FormatRunningSession(kPlain);
  // The literal is split after \x7f because the E that follows is itself a hex digit and would be
  // drawn into the escape. The length of 6 counts 7f, E, L, F, 02 and 01.
  for (const TFile& f : {TFile{"running-0-torn.session", good.substr(0, good.size() / 2)},
                         TFile{"running-0-garbage.session", std::string("\x7f" "ELF\x02\x01", 6)},
                         TFile{"running-0-empty.session", ""}}) {
    WriteText(dir + "/" + f.name, f.text);
  }
  // Names that are no record are none of its business.
  WriteText(dir + "/notes.txt", "x");
  WriteText(dir + "/running-4-old.session" + std::string(session::KeptAsideSuffix), good);

  // Five files lie in the directory and three are found. The one with the kept-aside suffix holds
  // a perfectly good record, so it is the name that rules it out.
  auto found = session::FindEndedSessions(dir);
  ASSERT_EQ(found.size(), 3u);
  for (auto& f : found) {
    EXPECT_FALSE(f.Session().has_value()) << f.Path();
    const std::string before = ReadText(f.Path());
    std::string aside;
    ASSERT_TRUE(f.KeepAside(&aside));
    EXPECT_EQ(aside, f.Path() + session::KeptAsideSuffix);
    EXPECT_FALSE(fs::exists(f.Path()));
    EXPECT_EQ(ReadText(aside), before);
  }
  found.clear();
  EXPECT_TRUE(session::FindEndedSessions(dir).empty());
  EXPECT_TRUE(fs::exists(dir + "/notes.txt"));
}

// A program killed at any step of a write leaves its last whole record or
// the new one, never a torn one, and nothing that a later start keeps.
TEST_F(RunningSessionFileTest, AProgramKilledAtAnyStepOfAWriteLeavesAWholeRecord) {
  TRunningSession next = kPlain;
  next.LastSample.Minute = 18;
  int olds = 0, news = 0;
  // Each round lets the child get one point further into the second write. The loop ends with the
  // first child that finishes it; 100 is a limit in case that does not happen.
  for (long point = 1; point < 100; ++point) {
    SCOPED_TRACE("killed at point " + std::to_string(point));
    testsupport::TempDir each;
    const std::string d = each.File("horalind");
    const pid_t pid = fork();
    if (pid == 0) {
      session::TRunningSessionFile file(d);
      if (!file.Write(kPlain)) _exit(3);
      // Starts the count of points anew after the first write, so that point 1 lies in the second
      // write and a whole record already exists whenever the kill strikes.
      platform::faults::Clear();
      platform::faults::KillAtPoint(point);
      _exit(file.Write(next) ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    auto found = session::FindEndedSessions(d);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_TRUE(found[0].Session().has_value()) << "torn";
    const TRunningSession& s = *found[0].Session();
    EXPECT_TRUE(s == kPlain || s == next);
    (s == kPlain ? olds : news)++;
    ASSERT_TRUE(found[0].Discard());
    found.clear();
    EXPECT_TRUE(Names(d).empty()) << *Names(d).begin();
    // A normal exit means the write was over before the chosen point was reached, so higher points
    // would add nothing. Exit codes 3 and 4 mark a failed first or second write.
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      break;
    }
  }
  // At least three kills must have struck while the old record still stood. Without these counts
  // the test would also pass if the kill points did nothing and the first child simply finished.
  EXPECT_GT(olds, 2);
  EXPECT_GT(news, 0);
}

// A lock file deleted by hand: while its program runs, nobody takes the
// session, and the program makes its lock anew; once it has ended, the next
// start offers it. A lock an ended program left without a record goes.
TEST_F(RunningSessionFileTest, AHandDeletedLockNeverLetsAnotherProgramTakeARunningSession) {
  ChildProgram running(dir, kPlain);
  ASSERT_TRUE(running.Written());
  std::string lock;
  for (const std::string& n : Names(dir))
    if (n.size() > 5 && n.compare(n.size() - 5, 5, ".lock") == 0) lock = dir + "/" + n;
  ASSERT_FALSE(lock.empty());
  ASSERT_TRUE(fs::remove(lock));
  EXPECT_TRUE(session::FindEndedSessions(dir).empty());
  EXPECT_FALSE(fs::exists(lock)) << "the finder made a lock for a running program";
  running.Kill();
  // The lock is still gone here. The record has to be offered all the same, so a lock file that
  // does not exist must not by itself rule a session in or out.
  auto found = session::FindEndedSessions(dir);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(*found[0].Session(), kPlain);
  ASSERT_TRUE(found[0].Discard());
  found.clear();
  EXPECT_TRUE(Names(dir).empty());

  // In this program: the lock made anew at the next tick holds off others.
  {
    session::TRunningSessionFile own(dir);
    ASSERT_TRUE(own.Write(kPlain));
    // Record and lock share their name up to the ending; 8 is the length of ".session".
    const std::string ownLock = own.Path().substr(0, own.Path().size() - 8) + ".lock";
    ASSERT_TRUE(fs::remove(ownLock));
    own.KeepLock();
    EXPECT_TRUE(fs::exists(ownLock));
    // The search runs in the same process that owns the record, so the lock has to hold between
    // two users within one program too.
    EXPECT_TRUE(session::FindEndedSessions(dir).empty());
    EXPECT_TRUE(own.Remove());
  }
  // Left by a program that ended between its two removals.
  WriteText(dir + "/running-0-ended.lock", "");
  // Nothing is offered, yet the search has a side effect: it removes the lock that has no record
  // beside it.
  EXPECT_TRUE(session::FindEndedSessions(dir).empty());
  EXPECT_TRUE(Names(dir).empty());
}

}  // namespace
