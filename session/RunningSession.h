// The record of a running session on the disk, so that a session the
// program could not stop (killed, logged out, power cut) can still be saved
// at the next start.
//
// One small text file per running program in the user's state directory,
// replaced whole on every change (temporary file, sync, rename, sync of the
// directory). Beside it a lock file that the program holds while it runs:
// a record whose lock nobody holds belongs to a program that has ended.
// Plain C++; the file steps are platform/'s (StateFiles.h). Nothing here
// touches the pending error code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/Store.h"

namespace session {

// A clock sample as far as a session needs it: the minute and the date.
struct TStamp {
  int Hour = 0, Minute = 0;
  int Day = 1, Month = 1, Year = 2000;  // full year
  bool operator==(const TStamp&) const = default;
};

struct TRunningSession {
  std::string DatabaseFileName;  // full path
  std::uint8_t UserNumber = 0;
  TStamp Start;
  TStamp LastSample;
  bool operator==(const TRunningSession&) const = default;
};

// $XDG_STATE_HOME/horalind, or ~/.local/state/horalind when XDG_STATE_HOME
// is unset, empty or not absolute; on Windows %LOCALAPPDATA%\Horalind.
// Empty when there is no home either.
std::string RunningSessionDirectory();

// The file's whole text, and back. Parsing refuses anything that is not
// exactly what FormatRunningSession writes: a torn, truncated, edited or
// foreign file gives nothing.
std::string FormatRunningSession(const TRunningSession& s);
std::optional<TRunningSession> ParseRunningSession(const std::string& text);

// The record of the stop, as "Arbeit stoppen" builds it, from a recorded
// session: stopped at its last sample, with that sample's date.
store::TTimeRecord SessionRecordOf(const TRunningSession& s);

// This program's own record. Write() creates it (and the directory) on its
// first call and replaces it afterwards; Remove() deletes it. The object's
// end leaves the file alone: only Remove() deletes.
class TRunningSessionFile {
 public:
  explicit TRunningSessionFile(std::string directory = RunningSessionDirectory());
  ~TRunningSessionFile();
  TRunningSessionFile(const TRunningSessionFile&) = delete;
  TRunningSessionFile& operator=(const TRunningSessionFile&) = delete;

  // False when the record could not be made durable; the error is in Error().
  bool Write(const TRunningSession& s);
  bool Remove();
  bool Exists() const { return written_; }
  const std::string& Path() const { return path_; }
  const std::string& Error() const { return error_; }

 private:
  bool Claim();
  std::string directory_, base_, path_, error_;
  int lockFd_ = -1;
  bool written_ = false;
};

// A record of a program that has ended, claimed by this program (its lock
// held) until the object goes; nobody else offers it meanwhile.
class TFoundSession {
 public:
  TFoundSession(std::string path, int lockFd);
  ~TFoundSession();
  TFoundSession(TFoundSession&& other) noexcept;
  TFoundSession& operator=(TFoundSession&& other) noexcept;

  const std::string& Path() const { return path_; }
  // Empty when the file could not be read or is not a valid record.
  const std::optional<TRunningSession>& Session() const { return session_; }

  // Deletes the record, durably.
  bool Discard();
  // Renames it to Path() + KeptAsideSuffix, where no listing finds it again;
  // the new name goes to newPath. False when the rename failed.
  bool KeepAside(std::string* newPath = nullptr);

 private:
  friend std::vector<TFoundSession> FindEndedSessions(const std::string&);
  void Release();
  std::string path_;
  int lockFd_ = -1;
  std::optional<TRunningSession> session_;
};

inline constexpr const char* RecordSuffix = ".session";
inline constexpr const char* KeptAsideSuffix = ".beiseite";

// The records of programs that are no longer running, by file name; the
// records of running programs are left out. An empty directory name or a
// missing directory gives none.
std::vector<TFoundSession> FindEndedSessions(const std::string& directory = RunningSessionDirectory());

}  // namespace session
