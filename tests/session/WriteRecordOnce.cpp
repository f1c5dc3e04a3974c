// Writes one running-session record into the folder it is given, for a test
// that watches the system calls of that write.
#include <cstdio>

#include "session/RunningSession.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  session::TRunningSessionFile file(argv[1]);
  // The folder and the lock first: what follows the lock is the record's write.
  if (!file.Prepare()) return 1;
  session::TRunningSession s;
  s.DatabaseFileName = "/home/anna/ZEIT.TDB";
  s.UserNumber = 42;
  return file.Write(s) ? 0 : 1;
}
