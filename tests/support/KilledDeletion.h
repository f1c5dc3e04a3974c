// A deletion of record 0 in a child process that the fault seam kills at
// one of its write-side steps, for tests of what a broken-off deletion
// leaves for its readers.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/Faults.h"
#include "store/Store.h"

namespace testsupport {

enum class TDeletionEnd { Killed, Finished, Failed };

inline TDeletionEnd DeleteFirstKilledAt(const std::string& path, long point) {
  const pid_t pid = fork();
  if (pid < 0) return TDeletionEnd::Failed;
  if (pid == 0) {
    platform::faults::Clear();
    platform::faults::KillAtPoint(point);
    try {
      store::TDatabaseHandle f;
      store::OpenDatabaseFile(f, path);
      store::DeleteRecord(f, 0, store::CountRecords(f));
      store::CloseDatabaseFile(f);
    } catch (...) {
      _exit(2);
    }
    _exit(0);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return TDeletionEnd::Failed;
  if (WIFSIGNALED(status)) return TDeletionEnd::Killed;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? TDeletionEnd::Finished
                                                        : TDeletionEnd::Failed;
}

}  // namespace testsupport
