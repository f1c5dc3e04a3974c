// Runs an operation in a child process that the fault seam kills with
// SIGKILL at one point (1 = the operation's first): the start of a file
// step or a system call that changes a file or a folder.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "platform/Faults.h"

namespace testsupport {

// Failed: the child ended otherwise (an exception, another signal), or could
// not be started or waited for.
enum class TKilledEnd { Killed, Finished, Failed };

inline TKilledEnd RunKilledAt(long point, const std::function<void()>& op) {
  const pid_t pid = fork();
  if (pid < 0) return TKilledEnd::Failed;
  if (pid == 0) {
    platform::faults::Clear();
    platform::faults::KillAtPoint(point);
    try {
      op();
    } catch (...) {
      _exit(2);
    }
    _exit(0);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return TKilledEnd::Failed;
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return TKilledEnd::Killed;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? TKilledEnd::Finished : TKilledEnd::Failed;
}

}  // namespace testsupport
