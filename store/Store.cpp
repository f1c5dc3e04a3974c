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

using namespace steps;

namespace {

// An empty name would reach the system as "" and fail in odd ways; it names
// no file, so it fails the way a missing file does.
[[noreturn]] void FailMissingFile() {
  IOResult();
  throw platform::EInOutError(platform::ioFileNotFound);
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

// A deletion whose putting back failed left the file half moved under the
// handle; it is settled before anything else is read or written.
void SettleFirst(TDatabaseHandle& f) {
  if (!f.NeedsSettling()) return;
  const std::int64_t pos = f.FilePos();
  CheckIO();
  journal::Settle(f);
  f.SetNeedsSettling(false);
  SeekTo(f, pos);
}


bool Unguarded(const std::string& path) { return UnguardedPaths().count(path) != 0; }

int CreateDatabaseFile(const std::string& path) {
  std::string refusal;
  return CreateDatabaseFile(path, refusal);
}

int CreateDatabaseFile(const std::string& path, std::string& refusal) {
  IOResult();
  refusal.clear();
  if (path.empty()) return 2;
  TByteFile f;
  f.Assign(path);
  f.RegularFilesOnly();
  f.Reset();
  const int probe = IOResult();
  if (probe == 0) {
    // The file exists; a deletion a crash broke off is settled all the same.
    try {
      journal::Settle(f);
    } catch (const platform::EInOutError&) {
    }
    f.Close();
    Consume();
    return 1;
  }
  // Only a missing file is made: a file that could not be opened for any
  // other reason (held, a failing disk) is somebody's database.
  if (probe != platform::ioFileNotFound) return 2;
  if (!JournalNameFits(path)) {
    refusal = NameTooLongText();
    return 2;
  }
  if (journal::IsForeign(path)) {
    refusal = "Unter dem Namen des Journals der neuen Datenbank liegt eine fremde Datei: " +
              JournalPath(path) + ". Horalind verändert und löscht sie nicht; bitte benennen Sie "
              "sie um";
    return 2;
  }
  // Exclusive: a file made by someone else since the probe is theirs.
  f.CreateNew();
  const int made = IOResult();
  if (made == platform::ioFileExists) return 1;
  if (made != 0) return 2;
  for (auto b : Signature) f.WriteByte(b);
  // Created means on the disk, bytes and name: a power cut right after must
  // not leave an empty file, which a save would fill without its signature.
  f.Sync();
  f.Close();
  if (IOResult() == 0) {
    // What an earlier file of this name left, in the same sync of the folder.
    journal::DropLeftOver(path);
    platform::SyncDirectoryOf(path);
    if (IOResult() == 0) return 0;
  }
  // A file without its whole signature (a full disk), or whose name may not
  // be on the disk, goes again.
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
  // The journal lies beside the real file, which a link's erase leaves.
  const std::string real = platform::RealPathOf(path);
  f.Erase();
  const int code = IOResult();
  if (code == 0 && !real.empty() && platform::EntryAt(real) == platform::TEntry::Missing)
    journal::DropLeftOver(real);
  return code;
}

void AppendRecord(const std::string& path, const TTimeRecord& record) {
  AppendRecordNoted(path, record, -1, {});
}

bool AppendRecordNoted(const std::string& path, const TTimeRecord& record,
                       std::int64_t tornOffset,
                       const std::function<bool(std::int64_t offset)>& beforeWrite) {
  if (path.empty()) FailMissingFile();
  const bool remote = RefuseUnsafeFolder(path).remote;
  TByteFile f;
  f.Assign(path);
  f.RegularFilesOnly();
  f.Reset();
  CheckIO();
  NoteGuard(f);
  std::int64_t oldSize = -1;
  const auto bytes = EncodeRecord(record);
  try {
    journal::Settle(f);
    const std::int64_t size = f.FileSize();
    CheckIO();
    std::int64_t at = size;
    // The rest of this record's own earlier write that a crash cut short is
    // written over, so that no part of it stays in front of the record.
    if (tornOffset >= 0 && size > tornOffset && size <= tornOffset + RecordSize) {
      f.Seek(tornOffset);
      CheckIO();
      bool ours = true;
      for (std::int64_t i = 0; i < size - tornOffset; ++i) {
        std::uint8_t b = 0;
        f.ReadByte(b);
        CheckIO();
        ours = ours && (b == 0 || b == bytes[static_cast<std::size_t>(i)]);
      }
      if (ours) at = tornOffset;
    }
    // Before oldSize is set: a stale size is no size to cut back to.
    if (remote) CheckFreshSize(path, size);
    oldSize = at;
    if (beforeWrite && !beforeWrite(at)) {
      f.Close();
      Consume();
      return false;
    }
    f.Seek(at);
    CheckIO();
    for (auto b : bytes) {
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
      CheckReadBack(path, at, {bytes.begin(), bytes.end()});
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
  return true;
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
  SettleFirst(f);
  const std::int64_t size = f.FileSize();
  CheckIO();
  // Files beyond 16 GiB would wrap; the browser counts no further anyway.
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(RecordCountOfSize(size), std::numeric_limits<std::int32_t>::max()));
}

void SeekRecord(TDatabaseHandle& f, std::int64_t i) {
  SettleFirst(f);
  const std::int64_t target = RecordPosition(i);
  const std::int64_t pos = f.FilePos();
  CheckIO();
  if (pos != target) {
    f.Seek(target);
    CheckIO();
  }
}

bool AtEndOfFile(TDatabaseHandle& f) {
  SettleFirst(f);
  const bool end = f.Eof();
  CheckIO();
  return end;
}

void ReadRecord(TDatabaseHandle& f, TTimeRecord& r,
                const std::function<void(const TTimeRecord&)>& afterUser) {
  SettleFirst(f);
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
  SettleFirst(f);
  if (i + 1 > n) return;
  const std::int64_t at = RecordPosition(i);
  if (RefuseUnsafeFolder(f.Name()).remote) CheckFreshTail(f, at);
  if (i + 1 == n) {
    // The bytes that go, kept so that a failed cut or sync can put them back.
    const std::int64_t size = f.FileSize();
    CheckIO();
    std::vector<std::uint8_t> cut(static_cast<std::size_t>(std::max<std::int64_t>(size - at, 0)));
    SeekTo(f, at);
    if (!cut.empty()) ReadExactly(f, cut.data(), cut.size());
    try {
      CutAt(f, at);
      // Deleted means on the disk, as for a deletion that moves records.
      SyncFile(f);
    } catch (const platform::EInOutError&) {
      Consume();
      std::size_t done = 0;
      f.Seek(at);
      f.BlockWrite(cut.data(), cut.size(), done);
      f.Sync();
      Consume();
      throw;
    }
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
