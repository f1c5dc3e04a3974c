// The second process of the Windows tests.
//   arguments ARG... PATH
//                      writes the ARGs as it got them into PATH, one a line
//   hold PATH          opens PATH as the record browser does, prints
//                      "held CODE", keeps it until its input ends
//   open|rewrite|erase PATH
//                      the byte file's step; the exit code is its code
//   kill OP POINT PATH the store operation OP (delete, append, open, change:
//                      record 1 changed, bringback: a record put back as
//                      record 1), ended
//                      by the fault seam at kill point POINT as a crash
//                      would end it; exit code 0 when it finished first
//   deletions N PATH   deletes the first record N times, one open each
//   session DIR USER   writes a running-session record of user USER into
//                      DIR and ends without removing it, as a killed
//                      program would; with "hold" before DIR it prints
//                      "written" and runs until its input ends
//   save stop|found POINT DIR DB
//                      the stop's save of a session of DB, or the next
//                      start's save of one found in DIR, ended by the fault
//                      seam at kill point POINT; exit code 0 when it
//                      finished first
//   signals caught|not -
//                      on a console of its own, with the end signals
//                      caught or not, sends itself Ctrl+C; ends with 10 when
//                      it reached the watcher on another thread and, the
//                      watch stopped, a second one reached nobody; 4 when
//                      the process outlived it uncaught
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <io.h>
#include <windows.h>

#include "platform/ByteFile.h"
#include "platform/EndSignals.h"
#include "platform/Faults.h"
#include "platform/InOut.h"
#include "platform/System.h"
#include "session/RunningSession.h"
#include "store/Correction.h"
#include "store/Store.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args = platform::ProgramArguments(argc, argv);
  if (args.size() < 3) return 100;
  const std::string& step = args[1];
  const std::string& path = args.back();
  platform::TByteFile f;
  f.Assign(path);
  if (step == "arguments") {
    // The arguments between the step and PATH, one a line, into PATH.
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 2;
    for (std::size_t i = 2; i + 1 < args.size(); ++i) std::fprintf(out, "%s\n", args[i].c_str());
    return std::fclose(out) == 0 ? 0 : 3;
  }
  if (step == "hold") {
    f.Reset();
    std::printf("held %d\n", platform::IOResult());
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    f.Close();
    return platform::IOResult();
  }
  if (step == "open" || step == "rewrite" || step == "erase") {
    if (step == "open") f.Reset();
    if (step == "rewrite") f.Rewrite();
    if (step == "erase") f.Erase();
    const int code = platform::IOResult();
    if (f.IsOpen()) f.Close();
    return code;
  }
  if (step == "deletions" && args.size() == 4) {
    try {
      for (long i = std::atol(args[2].c_str()); i > 0; --i) {
        store::TDatabaseHandle h;
        store::OpenDatabaseFile(h, path);
        store::DeleteRecord(h, 0, store::CountRecords(h));
        store::CloseDatabaseFile(h);
      }
    } catch (const platform::EInOutError& e) {
      std::fprintf(stderr, "deletion failed: %s\n", e.what());
      return 2;
    }
    return 0;
  }
  if (step == "session") {
    const bool hold = args.size() == 5 && args[2] == "hold";
    session::TRunningSessionFile record(args[hold ? 3 : 2]);
    session::TRunningSession s;
    s.DatabaseFileName = "C:\\Daten\\B\xC3\xBCro\\ZEIT.TDB";
    s.UserNumber = static_cast<std::uint8_t>(std::atoi(args.back().c_str()));
    s.Start = {8, 15, 2, 1, 2027};
    s.LastSample = {9, 30, 2, 1, 2027};
    if (!record.Write(s)) return 1;
    if (hold) {
      std::printf("written\n");
      std::fflush(stdout);
      while (std::getchar() != EOF) {
      }
    }
    return 0;
  }
  if (step == "save" && args.size() == 6) {
    session::TRunningSession s;
    s.DatabaseFileName = path;
    s.UserNumber = 42;
    s.Start = {23, 58, 30, 6, 2025};
    s.LastSample = {0, 3, 1, 7, 2025};
    const std::string& dir = args[4];
    const long point = std::atol(args[3].c_str());
    try {
      if (args[2] == "stop") {
        session::TRunningSessionFile file(dir);
        if (!file.Write(s)) return 3;
        platform::faults::Clear();
        platform::faults::KillAtPoint(point);
        return session::SaveRunningSession(file, s, session::SessionRecordOf(s)) ? 0 : 5;
      }
      {
        // A program killed in its session.
        session::TRunningSessionFile file(dir);
        if (!file.Write(s)) return 3;
      }
      auto found = session::FindEndedSessions(dir);
      if (found.size() != 1 || session::Look(found[0]) != session::TFoundKind::Offer) return 4;
      platform::faults::Clear();
      platform::faults::KillAtPoint(point);
      return session::SaveFoundSession(found[0]) ? 0 : 5;
    } catch (...) {
      return 2;
    }
  }
  if (step == "signals" && args.size() == 4) {
    ::FreeConsole();
    if (!::AllocConsole()) return 7;
    const bool caught = args[2] == "caught";
    const HANDLE arrived = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const DWORD mine = ::GetCurrentThreadId();
    std::atomic<DWORD> on{0};
    if (caught && !platform::WatchEndSignals([&] {
          on = ::GetCurrentThreadId();
          ::SetEvent(arrived);
        }))
      return 3;
    if (!::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) return 8;
    if (!caught) {
      ::Sleep(5000);
      return 4;
    }
    if (::WaitForSingleObject(arrived, 30000) != WAIT_OBJECT_0) return 4;
    if (on == mine) return 6;
    // Stopped, a Ctrl+C reaches nobody and still ends nothing.
    platform::StopWatchingEndSignals();
    ::ResetEvent(arrived);
    if (!::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) return 8;
    return ::WaitForSingleObject(arrived, 1000) == WAIT_TIMEOUT ? 10 : 9;
  }
  if (step == "kill" && args.size() == 5) {
    const std::string& op = args[2];
    platform::faults::Clear();
    platform::faults::KillAtPoint(std::atol(args[3].c_str()));
    try {
      if (op == "append") {
        store::AppendRecord(path, {9, 10, 11, 12, 13, 14, 15, 16});
      } else {
        store::TDatabaseHandle h;
        store::OpenDatabaseFile(h, path);
        if (op == "delete") store::DeleteRecord(h, 0, store::CountRecords(h));
        if (op == "change") store::ReplaceRecord(h, 1, {200, 201, 202, 203, 204, 205, 206, 207});
        if (op == "bringback") store::RestoreRecord(h, 1, std::vector<std::uint8_t>(8, 0x5A));
        store::CloseDatabaseFile(h);
      }
    } catch (...) {
      return 2;
    }
    return 0;
  }
  return 100;
}
