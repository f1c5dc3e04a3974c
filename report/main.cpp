#include <signal.h>
#include <unistd.h>

#include "report/Report.h"

int main(int argc, char** argv) {
  // A reader that went away is a failed write, reported with status 2.
  ::signal(SIGPIPE, SIG_IGN);
  return report::Main(argc, argv, STDOUT_FILENO, STDERR_FILENO);
}
