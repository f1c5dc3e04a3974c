#include "ui/Recovery.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "common/AppState.h"
#include "common/Boxes.h"
#include "forms/Application.h"
#include "platform/Clock.h"
#include "session/RunningSession.h"
#include "session/Session.h"
#include "store/Store.h"
#include "store/CutPath.h"

namespace {

// The record of this program's session, from its start to its stop.
std::unique_ptr<session::TRunningSessionFile> record;
session::TStamp sessionStart;
// What the last write was for; a write that failed is not tried again on
// every tick, only when the counter advances.
struct TWriteState {
  std::string DatabaseFileName;
  unsigned UserNumber = 0, WorkHours = 0, WorkMinutes = 0;
  bool operator==(const TWriteState&) const = default;
} lastWrite;
bool reported = false;

bool endingBySignal = false;
int signalPipe[2] = {-1, -1};

TWriteState Now() {
  const auto& s = common::AppState();
  return {s.DatabaseFileName, s.UserNumber, s.WorkHours, s.WorkMinutes};
}

session::TStamp StampOf(unsigned hour, unsigned minute, const platform::TLocalTime& date) {
  session::TStamp t;
  t.Hour = static_cast<int>(hour);
  t.Minute = static_cast<int>(minute);
  t.Day = date.Day;
  t.Month = date.Month;
  t.Year = date.Year;
  return t;
}

void Write(const session::TRunningSession& s) {
  lastWrite = Now();
  if (record->Write(s)) return;
  // The session goes on as it always did; only its copy on the disk is
  // missing. Said once per session, not every minute.
  if (!reported) std::fprintf(stderr, "horalind: %s\n", record->Error().c_str());
  reported = true;
}

session::TRunningSession Current() {
  const auto& s = common::AppState();
  session::TRunningSession r;
  r.DatabaseFileName = s.DatabaseFileName;
  r.UserNumber = s.UserNumber;
  r.Start = sessionStart;
  // The stop takes the last sample as its stop time, so the record does too.
  r.LastSample = StampOf(s.ClockHour, s.ClockMinute, session::LastClockSample());
  return r;
}

std::string StampText(const session::TStamp& t) {
  return platform::FormatDate(t.Day, t.Month, t.Year) + " " +
         session::TimeText(static_cast<unsigned>(t.Hour), static_cast<unsigned>(t.Minute));
}

std::string ShortPath(const std::string& path) { return store::CutPath(path); }

std::string QuestionText(const session::TRunningSession& s) {
  return "Eine Sitzung wurde nicht beendet.\n"
         "Benutzernummer: " + std::to_string(s.UserNumber) + "\n"
         "Datenbank: " + ShortPath(s.DatabaseFileName) + "\n"
         "Start: " + StampText(s.Start) + "\n"
         "Zuletzt gezählt: " + StampText(s.LastSample) + "\n"
         "Zeitwerte bis " +
         session::TimeText(static_cast<unsigned>(s.LastSample.Hour),
                           static_cast<unsigned>(s.LastSample.Minute)) +
         " speichern ?";
}

std::string AsideText(bool keptAside, const std::string& path, const std::string& aside) {
  return keptAside ? "Sie wurde beiseitegelegt:\n" + aside
                   : "Sie konnte nicht beiseitegelegt werden:\n" + path;
}

// Gone, as opposed to there but refusing the save.
bool DatabaseMissing(const std::string& path) {
  struct stat st {};
  if (path.empty()) return true;
  if (::stat(path.c_str(), &st) == 0) return false;
  return errno == ENOENT || errno == ENOTDIR;
}

pid_t mainPid = 0;

void OnSignal(int sig) {
  // A forked child (the drive probe) ends as it would without the handler.
  if (::getpid() != mainPid) {
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    return;
  }
  const int saved = errno;
  const char byte = 1;
  // Nothing but the write: the loop does the rest.
  [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

void RunningSessionStarted() {
  if (endingBySignal) return;
  const auto& s = common::AppState();
  // Confirming a user number again during a session keeps its start.
  if (!record) {
    record = std::make_unique<session::TRunningSessionFile>();
    sessionStart = StampOf(s.StartHour, s.StartMinute, session::LastClockSample());
  }
  // Without a database there is nothing to save to yet; one opened during
  // the session is written at the next tick.
  if (s.DatabaseFileName.empty()) return;
  Write(Current());
}

void RunningSessionTicked() {
  if (endingBySignal || !record || common::AppState().DatabaseFileName.empty()) return;
  // No disk write on the ticks between two counted minutes.
  if (Now() == lastWrite) return;
  Write(Current());
}

void RunningSessionEnded() {
  // A signal ends the program, not the session: its record stays.
  if (endingBySignal || !record) return;
  if (!record->Remove()) std::fprintf(stderr, "horalind: %s\n", record->Error().c_str());
  record.reset();
  reported = false;
}

void ForgetRunningSession() {
  record.reset();
  lastWrite = {};
  reported = false;
}

void OfferEndedSessions() {
  std::vector<session::TFoundSession> found = session::FindEndedSessions();
  for (session::TFoundSession& f : found) {
    if (endingBySignal) return;
    std::string aside;
    if (!f.Session()) {
      const bool kept = f.KeepAside(&aside);
      common::ErrorBox("Eine nicht beendete Sitzung ist nicht lesbar.\n" +
                       AsideText(kept, f.Path(), aside));
      continue;
    }
    const session::TRunningSession& s = *f.Session();
    if (DatabaseMissing(s.DatabaseFileName)) {
      const bool kept = f.KeepAside(&aside);
      common::ErrorBox("Die Datenbank einer nicht beendeten Sitzung gibt es nicht mehr:\n" +
                       ShortPath(s.DatabaseFileName) + "\nBenutzernummer " +
                       std::to_string(s.UserNumber) + ", " + StampText(s.Start) + " bis " +
                       StampText(s.LastSample) + "\n" + AsideText(kept, f.Path(), aside));
      continue;
    }
    const bool yes = common::ConfirmBox(QuestionText(s));
    // A box the signal closed was not answered.
    if (endingBySignal) return;
    if (!yes) {
      f.Discard();
      continue;
    }
    // The stop's own save: a failure is reported as there, and the record
    // stays for the next start.
    forms::Guard([&] {
      store::AppendRecord(s.DatabaseFileName, session::SessionRecordOf(s));
      f.Discard();
    });
  }
}

void EndOnSignals() {
  if (signalPipe[0] >= 0) return;
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  mainPid = ::getpid();
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    char bytes[16];
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    endingBySignal = true;
    if (forms::Application) forms::Application->Terminate();
    // Every loop ends, the one of an open modal box too.
    QCoreApplication::exit(0);
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(sig, &action, nullptr);
}

bool EndingBySignal() { return endingBySignal; }
