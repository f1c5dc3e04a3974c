// The records of programs that have ended without their stop.
#pragma once

#include <string>
#include <vector>

#include "session/RunningFormat.h"
#include "session/RunningWriter.h"

namespace session {

// A record of a program that has ended, claimed by this program (its lock
// held) until the object goes; nobody else offers it meanwhile.
class TFoundSession {
 public:
  TFoundSession(std::string path, int lockFd);
  ~TFoundSession();
  TFoundSession(TFoundSession&& other) noexcept;
  TFoundSession& operator=(TFoundSession&& other) noexcept;

  const std::string& Path() const { return path_; }
  TParse Result() const { return parsed_.Result; }
  // Empty when the file could not be read or is not a valid record.
  const std::optional<TRunningSession>& Session() const { return parsed_.Session; }

  // Replaces the record with s, durably; 0 or the errno.
  int Note(const TRunningSession& s);
  // Deletes the record, durably.
  bool Discard();
  // Renames it to Path() + KeptAsideSuffix, where no listing finds it again;
  // the new name goes to newPath. False when the rename failed.
  bool KeepAside(std::string* newPath = nullptr);
  // The errno of the last of these steps that failed.
  int Error() const { return error_; }

 private:
  friend std::vector<TFoundSession> FindEndedSessions(const std::string&);
  void Release();
  std::string path_;
  int lockFd_ = -1;
  TParsed parsed_;
  int error_ = 0;
};

// The records of programs that are no longer running, by file name; the
// records of running programs are left out. Lock and temporary files that
// ended programs left without a record are cleaned up on the way. An empty
// directory name or a missing directory gives none.
std::vector<TFoundSession> FindEndedSessions(const std::string& directory = RunningSessionDirectory());

}  // namespace session
