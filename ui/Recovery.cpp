#include "ui/Recovery.h"

#include <cstdio>
#include <memory>
#include <string>

#include "common/AppState.h"
#include "common/Boxes.h"
#include "forms/Application.h"
#include "platform/Clock.h"
#include "platform/Drives.h"
#include "session/RunningSession.h"
#include "session/Session.h"
#include "store/CutPath.h"
#include "store/Store.h"

namespace {

// The record of this program's session, from its start to its stop.
std::unique_ptr<session::TRunningSessionFile> record;
session::TStamp sessionStart;
// What the last write was for: everything a stop would save differently.
struct TWriteState {
  std::string DatabaseFileName;
  unsigned UserNumber = 0, ClockHour = 0, ClockMinute = 0;
  int Day = 0, Month = 0, Year = 0;
  bool operator==(const TWriteState&) const = default;
} lastWrite;
// A folder that cannot take the record is told once per session.
bool told = false;

TWriteState Now() {
  const auto& s = common::AppState();
  const platform::TLocalTime t = session::LastClockSample();
  return {s.DatabaseFileName, s.UserNumber, s.ClockHour, s.ClockMinute, t.Day, t.Month, t.Year};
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

std::string FolderOf(const session::TRunningSessionFile& f) {
  return f.Directory().empty() ? "(kein Ordner)" : f.Directory();
}

void TellUnwritable() {
  if (told) return;
  told = true;
  std::fprintf(stderr, "horalind: %s\n", record->Error().c_str());
  common::ErrorBox("Die laufende Sitzung kann nicht aufgezeichnet werden:\n" + FolderOf(*record) +
                   "\n" + session::ReasonText(record->ErrorNumber()) +
                   "\nDie Sitzung läuft weiter; endet das Programm unerwartet, "
                   "gehen ihre Zeitwerte verloren.");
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

void Write() {
  lastWrite = Now();
  if (!record->Write(Current())) TellUnwritable();
}

std::string StampText(const session::TStamp& t) {
  return platform::FormatDate(t.Day, t.Month, t.Year) + " " +
         session::TimeText(static_cast<unsigned>(t.Hour), static_cast<unsigned>(t.Minute));
}

std::string QuestionText(const session::TRunningSession& s) {
  return "Eine Sitzung wurde nicht beendet.\n"
         "Benutzernummer: " + std::to_string(s.UserNumber) + "\n"
         "Datenbank: " + store::CutPath(s.DatabaseFileName) + "\n"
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

std::string FolderOfRecord(const std::string& path) {
  // Windows takes '/' as well as its own.
  const char separators[] = {'/', platform::PathSeparator, '\0'};
  const std::size_t slash = path.find_last_of(separators);
  return slash == std::string::npos ? path : path.substr(0, slash);
}

}  // namespace

void RunningSessionStarted() {
  if (EndingBySignal()) return;
  const auto& s = common::AppState();
  // Confirming a user number again during a session keeps its start.
  if (!record) {
    record = std::make_unique<session::TRunningSessionFile>();
    sessionStart = StampOf(s.StartHour, s.StartMinute, session::LastClockSample());
    told = false;
  }
  // Without a database there is nothing to save to yet; one opened during
  // the session is written at the next tick. The folder is tried at once all
  // the same, so that the user learns now that a crash would lose the session.
  if (s.DatabaseFileName.empty()) {
    if (!record->Prepare()) TellUnwritable();
    return;
  }
  Write();
}

void RunningSessionTicked() {
  if (EndingBySignal() || !record || common::AppState().DatabaseFileName.empty()) return;
  record->KeepLock();
  // No disk write on the ticks that would save nothing new.
  if (Now() == lastWrite) return;
  Write();
}

bool SaveStoppedSession(const std::string& path, const store::TTimeRecord& r) {
  if (!record) {
    // A stop with no session of this run (before the first OK).
    store::AppendRecord(path, r);
    return true;
  }
  session::TRunningSession s = Current();
  s.DatabaseFileName = path;
  if (session::SaveRunningSession(*record, s, r)) return true;
  common::ErrorBox("Die Zeitwerte wurden nicht gespeichert.\n"
                   "Die laufende Sitzung ist in diesem Ordner aufgezeichnet, der sich nicht "
                   "beschreiben lässt:\n" +
                   FolderOf(*record) + "\n" + session::ReasonText(record->ErrorNumber()) +
                   "\nOhne Vermerk in der Aufzeichnung könnte die Sitzung beim nächsten Start "
                   "ein zweites Mal gespeichert werden. Die Sitzung läuft weiter.");
  return false;
}

void RunningSessionEnded() {
  // A signal ends the program, not the session: its record stays.
  if (EndingBySignal() || !record) return;
  if (!record->Remove()) std::fprintf(stderr, "horalind: %s\n", record->Error().c_str());
  record.reset();
  told = false;
}

void ForgetRunningSession() {
  record.reset();
  lastWrite = {};
  told = false;
}

void OfferEndedSessions() {
  std::vector<session::TFoundSession> found = session::FindEndedSessions();
  for (session::TFoundSession& f : found) {
    if (EndingBySignal()) return;
    std::string aside;
    switch (session::Look(f)) {
      case session::TFoundKind::AlreadySaved:
        // Its save reached the database before the crash.
        f.Discard();
        continue;
      case session::TFoundKind::Unreadable: {
        const bool kept = f.KeepAside(&aside);
        common::ErrorBox("Eine nicht beendete Sitzung ist nicht lesbar.\n" +
                         AsideText(kept, f.Path(), aside));
        continue;
      }
      case session::TFoundKind::Newer: {
        const bool kept = f.KeepAside(&aside);
        common::ErrorBox("Eine nicht beendete Sitzung stammt aus einer neueren Version von "
                         "Horalind; diese Version kann sie nicht lesen:\n" +
                         f.Path() + "\n" + AsideText(kept, f.Path(), aside));
        continue;
      }
      case session::TFoundKind::DatabaseMissing: {
        const session::TRunningSession& s = *f.Session();
        // A stick or a share that is not there yet: the record waits for it.
        common::ErrorBox("Die Datenbank einer nicht beendeten Sitzung ist nicht da.\n"
                         "Erwartet wurde sie hier:\n" +
                         s.DatabaseFileName + "\nBenutzernummer " + std::to_string(s.UserNumber) +
                         ", " + StampText(s.Start) + " bis " + StampText(s.LastSample) +
                         "\nDie Sitzung wird wieder angeboten, sobald die Datenbank da ist.");
        continue;
      }
      case session::TFoundKind::Offer: break;
    }
    const session::TRunningSession s = *f.Session();
    const common::TMsgAnswer answer = common::ConfirmBoxAnswer(QuestionText(s));
    // A box the signal closed was not answered, nor was one left with Escape.
    if (EndingBySignal()) return;
    if (answer == common::TMsgAnswer::None) continue;
    if (answer == common::TMsgAnswer::No) {
      if (!f.Discard())
        common::ErrorBox("Die nicht beendete Sitzung lässt sich nicht entfernen:\n" + f.Path() +
                         "\n" + session::ReasonText(f.Error()));
      continue;
    }
    // The stop's own save: a failure is reported as there, and the record
    // stays for the next start.
    forms::Guard([&] {
      if (!session::SaveFoundSession(f))
        common::ErrorBox("Die Zeitwerte wurden nicht gespeichert.\n"
                         "Der Ordner der nicht beendeten Sitzung lässt sich nicht beschreiben:\n" +
                         FolderOfRecord(f.Path()) + "\n" + session::ReasonText(f.Error()) +
                         "\nSie wird beim nächsten Start wieder angeboten.");
    });
  }
}
