/*
 * Small process services: arguments as strings, local time, abrupt self-termination, and ignoring
 * SIGPIPE so that writes fail with EPIPE instead.
 */
#include "platform/System.h"

#include <signal.h>
#include <unistd.h>

namespace platform {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void IgnoreBrokenPipe() { ::signal(SIGPIPE, SIG_IGN); }

void KillSelf() {
  ::kill(::getpid(), SIGKILL);
  // Keeps the caller from running on before the signal lands.
  for (;;) ::pause();
}

bool LocalTimeOf(std::time_t t, std::tm& out) { return ::localtime_r(&t, &out) != nullptr; }

}  // namespace platform
