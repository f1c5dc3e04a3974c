#include "store/Store.h"

#include <algorithm>
#include <limits>
#include <set>
#include <vector>

#include "platform/InOut.h"
#include "platform/Durable.h"
#include "store/Folder.h"
#include "store/Journal.h"
#include "store/Steps.h"

namespace store {

using platform::CheckIO;
using platform::IOResult;
using platform::TByteFile;
using namespace steps;

namespace {

// An empty name would reach the system as "" and fail in odd ways; it names
// no file, so it fails the way a missing file does.
[[noreturn]] void FailMissingFile() {
  IOResult();
  throw platform::EInOutError(platform::ioFileNotFound);
}

// A journal beside a file that was made anew, or erased, belongs to no file
// any more; left there, it could be taken for one of the next file of that
// name. Failures are not looked at.
void DropStaleJournal(const std::string& path) {
  const std::string journal = JournalPath(path);
  if (platform::EntryAt(journal) != platform::TEntry::RegularFile) return;
  TByteFile j;
  j.Assign(journal);
  j.RegularFilesOnly();
  j.Erase();
  Consume();
}

// Cuts a failed append back to the size the file had, so that a partial
// record cannot shift every record written later.
void CutBack(TByteFile& f, std::int64_t oldSize) {
  if (!f.IsOpen()) {
    // The close itself failed and took the handle with it.
    f.Reset();
    if (IOResult() != 0) return;
  }
  f.Seek(oldSize);
  f.Truncate();
  f.Close();
  Consume();
}

// Paths whose last open found a file system that refuses locks.
std::set<std::string>& UnguardedPaths() {
  static std::set<std::string> paths;
  return paths;
}

void NoteGuard(const TByteFile& f) {
  if (f.Unguarded()) UnguardedPaths().insert(f.Name());
  else UnguardedPaths().erase(f.Name());
}

}  // namespace

bool Unguarded(const std::string& path) { return UnguardedPaths().count(path) != 0; }

int CreateDatabaseFile(const std::string& path) {
  IOResult();
  if (path.empty()) return 2;
  TByteFile f;
  f.Assign(path);
  f.RegularFilesOnly();
  f.Reset();
  if (IOResult() == 0) {
    // The file exists; a deletion a crash broke off is settled all the same.
    try {
      journal::Settle(f);
    } catch (const platform::EInOutError&) {
    }
    f.Close();
    Consume();
    return 1;
  }
  f.Rewrite();
  if (IOResult() != 0) return 2;
  DropStaleJournal(path);
  for (auto b : Signature) f.WriteByte(b);
  f.Close();
  if (IOResult() == 0) return 0;
  // A file without its whole signature (a full disk) goes again.
  if (f.IsOpen()) f.Close();
  f.Erase();
  IOResult();
  return 2;
}

bool HasRecords(const std::string& path) {
  std::int64_t size = -1;
  if (!path.empty()) {
    TByteFile f;
    f.Assign(path);
    f.RegularFilesOnly();
    f.Reset();
    size = f.FileSize();
    f.Close();
    // A broken-off deletion counts as the next open will leave the file.
    if (size >= 0) size = SettledSize(path, size);
  }
  Consume();
  return size >= 7;
}

int EraseDatabase(const std::string& path) {
  // The result is the erase's own code, not one some earlier step left.
  IOResult();
  if (path.empty()) return platform::ioFileNotFound;
  TByteFile f;
  f.Assign(path);
  f.RegularFilesOnly();
  f.Erase();
  const int code = IOResult();
  if (code == 0) DropStaleJournal(path);
  return code;
}

void AppendRecord(const std::string& path, const TTimeRecord& record) {
  if (path.empty()) FailMissingFile();
  const bool remote = RefuseUnsafeFolder(path).remote;
  TByteFile f;
  f.Assign(path);
  f.RegularFilesOnly();
  f.Reset();
  CheckIO();
  NoteGuard(f);
  std::int64_t oldSize = -1;
  try {
    journal::Settle(f);
    const std::int64_t size = f.FileSize();
    CheckIO();
    // Before oldSize is set: a stale size is no size to cut back to.
    if (remote) CheckFreshSize(path, size);
    oldSize = size;
    f.Seek(size);
    CheckIO();
    for (auto b : EncodeRecord(record)) {
      f.WriteByte(b);
      CheckIO();
    }
    // Saved means on the disk: a crash after the stop must not take it.
    f.Sync();
    CheckIO();
    if (remote) {
      // A read-back that differs leaves the file alone: what is there may be
      // another program's.
      oldSize = -1;
      const auto bytes = EncodeRecord(record);
      CheckReadBack(path, size, {bytes.begin(), bytes.end()});
    }
    f.Close();
    CheckIO();
  } catch (const platform::EInOutError&) {
    if (oldSize >= 0) {
      CutBack(f, oldSize);
    } else {
      f.Close();
      Consume();
    }
    throw;
  }
}

void OpenDatabaseFile(TDatabaseHandle& f, const std::string& path) {
  if (path.empty()) FailMissingFile();
  f.Assign(path);
  f.RegularFilesOnly();
  f.Reset();
  CheckIO();
  NoteGuard(f);
  try {
    journal::Settle(f);
  } catch (const platform::EInOutError&) {
    // Nothing is shown of a file that could not be settled.
    f.Close();
    Consume();
    throw;
  }
}

std::int32_t CountRecords(TDatabaseHandle& f) {
  const std::int64_t size = f.FileSize();
  CheckIO();
  // Files beyond 16 GiB would wrap; the browser counts no further anyway.
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(RecordCountOfSize(size), std::numeric_limits<std::int32_t>::max()));
}

void SeekRecord(TDatabaseHandle& f, std::int64_t i) {
  const std::int64_t target = RecordPosition(i);
  const std::int64_t pos = f.FilePos();
  CheckIO();
  if (pos != target) {
    f.Seek(target);
    CheckIO();
  }
}

bool AtEndOfFile(TDatabaseHandle& f) {
  const bool end = f.Eof();
  CheckIO();
  return end;
}

void ReadRecord(TDatabaseHandle& f, TTimeRecord& r,
                const std::function<void(const TTimeRecord&)>& afterUser) {
  f.ReadByte(r.User);
  CheckIO();
  if (afterUser) afterUser(r);
  for (std::uint8_t* field : {&r.BeginHour, &r.BeginMinute, &r.EndHour, &r.EndMinute, &r.Day,
                              &r.Month, &r.Year}) {
    f.ReadByte(*field);
    CheckIO();
  }
}

void DeleteRecord(TDatabaseHandle& f, std::int64_t i, std::int64_t n) {
  if (i + 1 > n) return;
  const std::int64_t at = RecordPosition(i);
  if (RefuseUnsafeFolder(f.Name()).remote) CheckFreshTail(f, at);
  if (i + 1 == n) {
    f.Seek(at);
    CheckIO();
    f.Truncate();
    CheckIO();
    return;
  }
  const std::int64_t size = f.FileSize();
  CheckIO();
  if (size <= at + RecordSize) {
    // No byte behind the record: the tail read finds none.
    SeekTo(f, at + RecordSize);
    platform::SetIOError(platform::ioReadBeyondEof);
    CheckIO();
  }
  journal::Delete(f, at, size);
}

void CloseDatabaseFile(TDatabaseHandle& f) {
  f.Close();
  CheckIO();
}

}  // namespace store
