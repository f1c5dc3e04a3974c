// The second process of the Windows tests.
//   hold PATH          opens PATH as the record browser does, prints
//                      "held CODE", keeps it until its input ends
//   open|rewrite|erase PATH
//                      the byte file's step; the exit code is its code
//   kill OP POINT PATH the store operation OP (delete, append, open), ended
//                      by the fault seam at kill point POINT as a crash
//                      would end it; exit code 0 when it finished first
//   deletions N PATH   deletes the first record N times, one open each
//   session DIR USER   writes a running-session record of user USER into
//                      DIR and ends without removing it, as a killed
//                      program would; with "hold" before DIR it prints
//                      "written" and runs until its input ends
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ByteFile.h"
#include "platform/Faults.h"
#include "platform/InOut.h"
#include "platform/System.h"
#include "session/RunningSession.h"
#include "store/Store.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args = platform::ProgramArguments(argc, argv);
  if (args.size() < 3) return 100;
  const std::string& step = args[1];
  const std::string& path = args.back();
  platform::TByteFile f;
  f.Assign(path);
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
        store::CloseDatabaseFile(h);
      }
    } catch (...) {
      return 2;
    }
    return 0;
  }
  return 100;
}
