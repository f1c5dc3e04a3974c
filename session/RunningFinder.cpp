#include "session/RunningFinder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <utility>

#include "platform/RecordSteps.h"
#include "session/RunningFiles.h"
#include "session/RunningSession.h"

namespace session {

namespace st = platform::steps;
using files::Base;
using files::EndsWith;
using files::LockSuffix;
using files::Prefix;
using files::TempSuffix;

namespace {

// The pid in "running-PID-RANDOM"; 0 when the name holds none.
long PidOf(const std::string& base) {
  const std::size_t slash = base.find_last_of(st::Separators);
  const std::string name = base.substr(slash == std::string::npos ? 0 : slash + 1);
  const std::size_t from = std::string(Prefix).size();
  const std::size_t dash = name.find('-', from);
  if (dash == std::string::npos || dash == from || dash - from > 9) return 0;
  long pid = 0;
  for (std::size_t i = from; i < dash; ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    pid = pid * 10 + (name[i] - '0');
  }
  return pid;
}

// The lock of a record, held when this returns a descriptor; -1 while its
// program may still run.
int ClaimLock(const std::string& base) {
  const std::string lock = base + LockSuffix;
  int fd = -1;
  const int err = st::LockFile(lock, false, fd);
  if (err == 0) return fd;
  if (err != ENOENT) return -1;
  // The lock was deleted by hand (a lock is removed only after its record):
  // a program that still runs must not lose its session to this one.
  const long pid = PidOf(base);
  if (pid == st::ProcessId() || st::ProcessAlive(pid)) return -1;
  return st::LockFile(lock, true, fd) == 0 ? fd : -1;
}

}  // namespace

TFoundSession::TFoundSession(std::string path, int lockFd) : path_(std::move(path)), lockFd_(lockFd) {}

TFoundSession::~TFoundSession() {
  if (lockFd_ >= 0) st::CloseFile(lockFd_);
}

TFoundSession::TFoundSession(TFoundSession&& other) noexcept
    : path_(std::move(other.path_)),
      lockFd_(std::exchange(other.lockFd_, -1)),
      parsed_(std::move(other.parsed_)),
      error_(other.error_) {}

TFoundSession& TFoundSession::operator=(TFoundSession&& other) noexcept {
  if (this != &other) {
    if (lockFd_ >= 0) st::CloseFile(lockFd_);
    path_ = std::move(other.path_);
    lockFd_ = std::exchange(other.lockFd_, -1);
    parsed_ = std::move(other.parsed_);
    error_ = other.error_;
  }
  return *this;
}

int TFoundSession::Note(const TRunningSession& s) {
  bool holds = false;
  const int err = files::ReplaceRecord(path_, FormatRunningSession(s), holds);
  if (holds) parsed_ = {TParse::Ok, s};
  if (err != 0) error_ = err;
  return err;
}

void TFoundSession::Release() {
  // The record is gone or renamed, and that is on the disk: its lock and a
  // temporary file left by the crash go too.
  st::SyncDirectory(files::Parent(path_));
  const std::string base = Base(path_);
  st::RemoveFile(base + TempSuffix);
  st::RemoveFile(base + LockSuffix);
  if (lockFd_ >= 0) st::CloseFile(lockFd_);
  lockFd_ = -1;
}

bool TFoundSession::Discard() {
  if (const int err = st::RemoveFile(path_)) {
    error_ = err;
    return false;
  }
  Release();
  return true;
}

bool TFoundSession::KeepAside(std::string* newPath) {
  const std::string target = path_ + KeptAsideSuffix;
  if (newPath) *newPath = target;
  if (const int err = st::RenameFile(path_, target)) {
    error_ = err;
    return false;
  }
  Release();
  return true;
}

std::vector<TFoundSession> FindEndedSessions(const std::string& directory) {
  std::vector<TFoundSession> found;
  if (directory.empty()) return found;
  std::vector<std::string> names;
  if (st::ListDirectory(directory, names) != 0) return found;
  std::sort(names.begin(), names.end());
  std::set<std::string> records;
  for (const std::string& name : names)
    if (name.rfind(Prefix, 0) == 0 && EndsWith(name, RecordSuffix)) records.insert(Base(name));

  for (const std::string& name : names) {
    if (name.rfind(Prefix, 0) != 0) continue;
    const std::string path = directory + st::Separator + name;
    if (EndsWith(name, LockSuffix)) {
      // A lock without its record: what a program left that ended between
      // the two removals, or before its first record.
      const std::string base = name.substr(0, name.size() - std::string(LockSuffix).size());
      if (records.count(base)) continue;
      int fd = -1;
      if (st::LockFile(path, false, fd) != 0) continue;
      // Looked at again under the lock: its program may have just written one.
      if (st::LookAt(directory + st::Separator + base + RecordSuffix) != 0) {
        st::RemoveFile(directory + st::Separator + base + TempSuffix);
        st::RemoveFile(path);
      }
      st::CloseFile(fd);
      continue;
    }
    if (!EndsWith(name, RecordSuffix)) continue;
    // A held lock is a program still running, or another one offering it.
    const int lock = ClaimLock(Base(path));
    if (lock < 0) continue;
    std::string text;
    const int read = st::ReadSmallFile(path, files::MaxRecordSize, text);
    if (read == ENOENT) {
      // Its program ended it meanwhile.
      st::RemoveFile(Base(path) + LockSuffix);
      st::CloseFile(lock);
      continue;
    }
    TFoundSession f(path, lock);
    if (read == 0) f.parsed_ = ReadRunningSession(text);
    found.push_back(std::move(f));
  }
  return found;
}

}  // namespace session
