#include "session/RunningWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/RecordSteps.h"
#include "session/RunningFiles.h"
#include "session/RunningSession.h"

namespace session {

namespace st = platform::steps;

namespace {

// mkdir -p, private to the user; each new directory is synced into its parent.
int MakeDirectories(const std::string& dir) {
  const int look = st::LookAt(dir);
  if (look == 0) return 0;
  if (look != ENOENT) return look;
  const std::string parent = files::Parent(dir);
  if (parent != dir) {
    if (const int err = MakeDirectories(parent)) return err;
  }
  if (const int err = st::MakeDirectory(dir)) return err;
  st::SyncDirectory(parent);
  return 0;
}

std::string RandomPart() {
  std::random_device rd;
  char text[32];
  std::snprintf(text, sizeof text, "%08x%08x", rd(), rd());
  return text;
}

}  // namespace

std::string RunningSessionDirectory() { return st::StateDirectory(); }

std::string ReasonText(int err) {
  switch (err) {
    case 0: return std::string("Es ist kein Ordner dafür bekannt (") + st::StateDirectoryUnset + ").";
    case EROFS: return "Das Dateisystem ist schreibgeschützt.";
    case EACCES:
    case EPERM: return "Zugriff verweigert.";
    case ENOSPC:
    case EDQUOT: return "Kein Platz auf dem Datenträger.";
    case ENOENT: return "Der Ordner fehlt.";
    case ENOTDIR: return "Ein Teil des Pfades ist kein Ordner.";
    case EWOULDBLOCK: return "Die Sperrdatei hält ein anderes Programm.";
    case ENOLCK: return "Der Ordner sperrt keine Dateien.";
    case EIO: return "Ein-/Ausgabefehler des Datenträgers.";
    default: return std::string("Fehler ") + std::to_string(err) + " (" + std::strerror(err) + ").";
  }
}

TRunningSessionFile::TRunningSessionFile(std::string directory)
    : directory_(std::move(directory)) {}

TRunningSessionFile::~TRunningSessionFile() {
  // The record stays: only Remove() ends it. The lock goes with the process.
  if (lockFd_ >= 0) st::CloseFile(lockFd_);
}

bool TRunningSessionFile::Fail(int err, const std::string& path) {
  errorNumber_ = err;
  errorPath_ = path;
  return false;
}

std::string TRunningSessionFile::Error() const {
  if (errorPath_.empty()) return "no home directory for the running session's record";
  return errorPath_ + ": " + std::strerror(errorNumber_);
}

bool TRunningSessionFile::Prepare() {
  if (lockFd_ >= 0) return true;
  if (directory_.empty()) return Fail(0, {});
  if (const int err = MakeDirectories(directory_)) return Fail(err, directory_);
  // The pid tells a person whose record it is, and the finder whether a
  // record without its lock may still be running; the random part keeps two
  // programs of one pid apart (pid namespaces, a reused pid).
  base_ = directory_ + st::Separator + files::Prefix + std::to_string(st::ProcessId()) + "-" + RandomPart();
  path_ = base_ + RecordSuffix;
  if (const int err = st::LockFile(base_ + files::LockSuffix, true, lockFd_))
    return Fail(err, directory_);
  return true;
}

void TRunningSessionFile::KeepLock() {
  if (lockFd_ < 0) return;
  const std::string lock = base_ + files::LockSuffix;
  if (st::StillNames(lockFd_, lock)) return;
  int fd = -1;
  if (st::LockFile(lock, true, fd) != 0) return;
  st::CloseFile(lockFd_);
  lockFd_ = fd;
}

bool TRunningSessionFile::Write(const TRunningSession& s) {
  if (!Prepare()) return false;
  bool holds = false;
  const int err = files::ReplaceRecord(path_, FormatRunningSession(s), holds);
  if (holds) written_ = true;
  if (err != 0) return Fail(err, directory_);
  return true;
}

bool TRunningSessionFile::Remove() {
  if (lockFd_ < 0) return true;
  if (written_) {
    if (const int err = st::RemoveFile(path_)) return Fail(err, directory_);
    written_ = false;
    st::SyncDirectory(directory_);
  }
  // The record first, then its lock: whoever finds the lock free finds no record.
  st::RemoveFile(base_ + files::TempSuffix);
  st::RemoveFile(base_ + files::LockSuffix);
  st::CloseFile(lockFd_);
  lockFd_ = -1;
  return true;
}

}  // namespace session
