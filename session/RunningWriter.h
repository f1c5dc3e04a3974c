// This program's own record of its running session.
#pragma once

#include <string>

#include "session/RunningFormat.h"

namespace session {

// $XDG_STATE_HOME/horalind, or ~/.local/state/horalind when XDG_STATE_HOME
// is unset, empty or not absolute; on Windows %LOCALAPPDATA%\Horalind.
// Empty when there is no home either.
std::string RunningSessionDirectory();

// Write() creates the record (and the directory) on its first call and
// replaces it afterwards; Remove() deletes it. The object's end leaves the
// file alone: only Remove() deletes.
class TRunningSessionFile {
 public:
  explicit TRunningSessionFile(std::string directory = RunningSessionDirectory());
  ~TRunningSessionFile();
  TRunningSessionFile(const TRunningSessionFile&) = delete;
  TRunningSessionFile& operator=(const TRunningSessionFile&) = delete;

  // Makes the directory and takes the lock, as the first Write() would;
  // false when the folder cannot be used.
  bool Prepare();
  // False when the record could not be made durable.
  bool Write(const TRunningSession& s);
  // The record, then its lock. False when the record is still there.
  bool Remove();
  // A lock file deleted by hand is made anew, so that another program never
  // takes the running session for one whose program has ended.
  void KeepLock();
  // The file holds a record of this session (the last write may not be durable).
  bool Exists() const { return written_; }
  const std::string& Directory() const { return directory_; }
  const std::string& Path() const { return path_; }
  // The failure: the errno (0 for a missing home) and the path it is about.
  int ErrorNumber() const { return errorNumber_; }
  const std::string& ErrorPath() const { return errorPath_; }
  std::string Error() const;

 private:
  bool Fail(int err, const std::string& path);
  std::string directory_, base_, path_;
  int errorNumber_ = 0;
  std::string errorPath_;
  int lockFd_ = -1;
  bool written_ = false;
};

// The reason of a failure in German words, for the user.
std::string ReasonText(int err);

}  // namespace session
