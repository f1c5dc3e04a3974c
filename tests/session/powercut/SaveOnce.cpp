// A session's save as the power-cut explorer records it: RUN/ZEIT.TDB the
// database, RUN/state the state folder. "stop": a running session's record
// is written, then the stop saves; "start": the record a killed program
// left is found and saved, as the next start's Yes does. What comes before
// the save ends with the removal of RUN/MARK, so that the explorer knows
// where the save begins.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "session/RunningSession.h"

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "stop") != 0 && std::strcmp(argv[1], "start") != 0)) {
    std::fprintf(stderr, "usage: %s stop|start RUN\n", argv[0]);
    return 2;
  }
  const std::string run = argv[2], state = run + "/state";
  session::TRunningSession s;
  s.DatabaseFileName = run + "/ZEIT.TDB";
  s.UserNumber = 42;
  s.Start = {23, 58, 30, 6, 2025};
  s.LastSample = {0, 3, 1, 7, 2025};
  try {
    if (std::strcmp(argv[1], "stop") == 0) {
      session::TRunningSessionFile file(state);
      if (!file.Write(s)) return 3;
      ::unlink((run + "/MARK").c_str());
      return session::SaveRunningSession(file, s, session::SessionRecordOf(s)) ? 0 : 4;
    }
    {
      session::TRunningSessionFile killed(state);
      if (!killed.Write(s)) return 3;
    }
    auto found = session::FindEndedSessions(state);
    if (found.size() != 1 || session::Look(found[0]) != session::TFoundKind::Offer) return 5;
    ::unlink((run + "/MARK").c_str());
    return session::SaveFoundSession(found[0]) ? 0 : 4;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
