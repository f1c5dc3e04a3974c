#include "store/Journal.h"

#include <xxhash.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Durable.h"
#include "platform/InOut.h"
#include "store/Correction.h"
#include "store/Footer.h"
#include "store/Record.h"
#include "store/Steps.h"

namespace store {

using platform::CheckIO;
using platform::EInOutError;
using platform::TByteFile;
using namespace steps;

namespace {

constexpr std::size_t kHeaderSize = 48;
constexpr std::uint8_t kMagic[8] = {0xA7, 'H', 'o', 'r', 'J', 'r', 'n', 0x1A};
// Tails up to this size are read once and held; longer ones go in pieces of
// it, and are read twice.
constexpr std::int64_t kPiece = std::int64_t{16} << 20;

void Put(std::uint8_t* p, std::uint64_t v) {
  for (int j = 0; j < 8; ++j) p[j] = static_cast<std::uint8_t>(v >> (8 * j));
}

std::uint64_t Get(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int j = 7; j >= 0; --j) v = (v << 8) | p[j];
  return v;
}

struct Header {
  std::int64_t oldSize = 0;
  std::int64_t at = 0;      // the deleted record; the saved bytes start here
  std::int64_t length = 0;  // saved bytes: from `at` to the old end
  std::uint64_t dataHash = 0;

  void Write(std::uint8_t* b) const {
    std::copy(std::begin(kMagic), std::end(kMagic), b);
    Put(b + 8, static_cast<std::uint64_t>(oldSize));
    Put(b + 16, static_cast<std::uint64_t>(at));
    Put(b + 24, static_cast<std::uint64_t>(length));
    Put(b + 32, dataHash);
    Put(b + 40, XXH3_64bits(b, 40));
  }

  static bool Parse(const std::uint8_t* b, Header& out) {
    if (!std::equal(std::begin(kMagic), std::end(kMagic), b)) return false;
    if (Get(b + 40) != XXH3_64bits(b, 40)) return false;
    const std::uint64_t oldSize = Get(b + 8), at = Get(b + 16), length = Get(b + 24);
    // A record and at least one byte behind it, all inside the old file.
    if (oldSize > (std::uint64_t{1} << 62) || at < SignatureSize || length <= RecordSize ||
        at + length != oldSize)
      return false;
    out.oldSize = static_cast<std::int64_t>(oldSize);
    out.at = static_cast<std::int64_t>(at);
    out.length = static_cast<std::int64_t>(length);
    out.dataHash = Get(b + 32);
    return true;
  }
};

struct HashState {
  HashState() : s(XXH3_createState()) {
    if (!s) throw std::bad_alloc();
    XXH3_64bits_reset(s);
  }
  ~HashState() { XXH3_freeState(s); }
  // A copy would free the state twice.
  HashState(const HashState&) = delete;
  HashState& operator=(const HashState&) = delete;
  void Add(const std::uint8_t* p, std::size_t n) { XXH3_64bits_update(s, p, n); }
  std::uint64_t Value() const { return XXH3_64bits_digest(s); }
  XXH3_state_t* s;
};

// Reads exactly count bytes at an offset; 0 or the code of the failure (100
// when the file ends sooner).
using ReadAt = std::function<int(std::int64_t, std::uint8_t*, std::size_t)>;

ReadAt ReaderOf(TByteFile& f) {
  return [&f](std::int64_t at, std::uint8_t* buf, std::size_t count) {
    std::size_t done = 0;
    f.Seek(at);
    if (platform::PendingIOResult() == 0) f.BlockRead(buf, count, done);
    const int code = platform::IOResult();
    return code != 0 ? code : done < count ? platform::ioReadBeyondEof : 0;
  };
}

ReadAt ReaderOf(platform::TLookFile& f) {
  return [&f](std::int64_t at, std::uint8_t* buf, std::size_t count) {
    std::size_t done = 0;
    const int code = f.ReadAt(at, buf, count, done);
    return code != 0 ? code : done < count ? platform::ioReadBeyondEof : 0;
  };
}

std::size_t PieceOf(std::int64_t left) {
  return static_cast<std::size_t>(std::min(left, kPiece));
}

struct Verdict {
  TBrokenOffDeletion kind = TBrokenOffDeletion::Discard;
  Header header;
  int code = 0;  // a read that failed; the verdict then says nothing
};

// Whether the journal is whole and belongs to the database as it is: every
// byte the move may have written holds its old value or its new one, the
// size is the old one or the new one, and the last record is the old one
// (or zeros, where a putting back grew the file). Anything else is not this
// deletion's.
Verdict Classify(const ReadAt& journal, std::int64_t journalSize, const ReadAt& db,
                 std::int64_t dbSize) {
  Verdict v;
  if (journalSize < static_cast<std::int64_t>(kHeaderSize)) return v;
  std::uint8_t head[kHeaderSize];
  if ((v.code = journal(0, head, sizeof head)) != 0) return v;
  Header& h = v.header;
  if (!Header::Parse(head, h) || journalSize != static_cast<std::int64_t>(kHeaderSize) + h.length)
    return v;
  std::vector<std::uint8_t> saved(PieceOf(h.length) + RecordSize);
  HashState hash;
  for (std::int64_t k = 0; k < h.length;) {
    const std::size_t len = PieceOf(h.length - k);
    if ((v.code = journal(static_cast<std::int64_t>(kHeaderSize) + k, saved.data(), len)) != 0)
      return v;
    hash.Add(saved.data(), len);
    k += static_cast<std::int64_t>(len);
  }
  if (hash.Value() != h.dataHash) return v;
  if (dbSize != h.oldSize && dbSize != h.oldSize - RecordSize) return v;
  const std::int64_t moved = h.length - RecordSize;  // what the move overwrites
  std::vector<std::uint8_t> now(PieceOf(moved) + RecordSize);
  for (std::int64_t k = 0; k < moved;) {
    const std::size_t len = PieceOf(moved - k);
    if ((v.code = journal(static_cast<std::int64_t>(kHeaderSize) + k, saved.data(),
                          len + RecordSize)) != 0 ||
        (v.code = db(h.at + k, now.data(), len)) != 0)
      return v;
    for (std::size_t j = 0; j < len; ++j)
      if (now[j] != saved[j] && now[j] != saved[j + RecordSize]) return v;
    k += static_cast<std::int64_t>(len);
  }
  if (dbSize == h.oldSize) {
    // The deletion only cuts the last record; a putting back that a power
    // cut broke off may have grown the file again with zeros there.
    if ((v.code = journal(static_cast<std::int64_t>(kHeaderSize) + moved, saved.data(),
                          RecordSize)) != 0 ||
        (v.code = db(h.oldSize - RecordSize, now.data(), RecordSize)) != 0)
      return v;
    for (int j = 0; j < RecordSize; ++j)
      if (now[j] != saved[j] && now[j] != 0) return v;
  }
  v.kind = TBrokenOffDeletion::RollBack;
  return v;
}

// Writes the journal's saved bytes back into the database and waits until
// they are on the disk. Strict.
void WriteBack(TByteFile& db, TByteFile& journal, const Header& h) {
  std::vector<std::uint8_t> buf(PieceOf(h.length));
  for (std::int64_t k = 0; k < h.length;) {
    const std::size_t len = PieceOf(h.length - k);
    SeekTo(journal, static_cast<std::int64_t>(kHeaderSize) + k);
    ReadExactly(journal, buf.data(), len);
    SeekTo(db, h.at + k);
    WriteBlock(db, buf.data(), len);
    k += static_cast<std::int64_t>(len);
  }
  SyncFile(db);
}

void RemoveJournal(const std::string& path) {
  TByteFile j;
  j.Assign(path);
  j.RegularFilesOnly();
  j.Erase();
  CheckIO();
  platform::SyncDirectoryOf(path);
  CheckIO();
}

// Removes a journal the database does not depend on; failures are not
// reported (the first one is), and a journal left behind is one the next
// open removes or rolls back to the file as it is.
void DropJournal(TByteFile& journal, const std::string& path) {
  Consume();
  if (journal.IsOpen()) journal.Close();
  Consume();
  try {
    RemoveJournal(path);
  } catch (const EInOutError&) {
  }
  Consume();
}

// Puts a database the move has touched back as it was, from the journal on
// the disk, then drops the journal. False when that failed; the journal then
// stays for the next open.
bool RollBackAfterFailure(TByteFile& db, const std::string& path, const Header& h) {
  Consume();
  TByteFile journal;
  journal.Assign(path);
  journal.RegularFilesOnly();
  try {
    journal.Reset();
    CheckIO();
    WriteBack(db, journal, h);
    if (db.FileSize() > h.oldSize) CutAt(db, h.oldSize);
    journal.Close();
    CheckIO();
    RemoveJournal(path);
  } catch (const EInOutError&) {
    Consume();
    return false;
  }
  return true;
}

std::string NoRoomText(std::int64_t bytes) {
  const std::int64_t kib = (bytes + 1023) / 1024;
  return "Kein Platz auf dem Datenträger für die Sicherungskopie der Löschung (" +
         std::to_string(kib) + " KB neben der Datenbank); die Datei ist unverändert";
}

}  // namespace

std::string JournalPath(const std::string& db) { return db + "-journal"; }

namespace {

// The look of FindBrokenOffDeletion, with the header of a whole journal.
Verdict LookAt(const std::string& db) {
  Verdict v;
  v.kind = TBrokenOffDeletion::None;
  if (db.empty()) return v;
  platform::TLookFile dbFile;
  if (dbFile.Open(db) != 0) return v;
  const std::string path = JournalPath(db);
  if (platform::EntryAt(path) == platform::TEntry::Missing) {
    std::uint8_t last[DeletionFooterSize];
    const auto size = dbFile.Size();
    if (size >= static_cast<std::int64_t>(sizeof last) &&
        ReaderOf(dbFile)(size - static_cast<std::int64_t>(sizeof last), last, sizeof last) == 0 &&
        EndsInDeletionFooter(last, size))
      v.kind = TBrokenOffDeletion::Footer;
    return v;
  }
  platform::TLookFile journal;
  if (journal.Open(path) != 0) {
    // Something of that name that cannot be read: the next open fails on it.
    v.kind = TBrokenOffDeletion::Discard;
    return v;
  }
  if (const correction::TLook c = correction::Look(db); c.ours) {
    v.kind = c.rollBack ? TBrokenOffDeletion::RollBack : TBrokenOffDeletion::Discard;
    v.header.oldSize = c.oldSize;
    return v;
  }
  v = Classify(ReaderOf(journal), journal.Size(), ReaderOf(dbFile), dbFile.Size());
  if (v.code != 0) v.kind = TBrokenOffDeletion::Discard;
  return v;
}

}  // namespace

TBrokenOffDeletion FindBrokenOffDeletion(const std::string& db) { return LookAt(db).kind; }

std::string BrokenOffDeletionText(TBrokenOffDeletion what) {
  switch (what) {
    case TBrokenOffDeletion::None: return {};
    case TBrokenOffDeletion::RollBack:
      return "eine Löschung ist im Gang oder wurde unterbrochen; Horalind stellt die Datei beim "
             "nächsten Öffnen so wieder her, wie sie vor der Löschung war";
    case TBrokenOffDeletion::Discard:
      return "eine Löschung ist im Gang oder wurde unterbrochen, bevor sie die Datei verändert "
             "hat; Horalind entfernt beim nächsten Öffnen nur ihr Journal";
    case TBrokenOffDeletion::Footer:
      return "eine Löschung ist im Gang oder wurde unterbrochen; Horalind bringt die Datei beim "
             "nächsten Öffnen in Ordnung";
  }
  return {};
}

std::int64_t SettledSize(const std::string& db, std::int64_t presentSize) {
  if (platform::EntryAt(JournalPath(db)) == platform::TEntry::Missing) return presentSize;
  const Verdict v = LookAt(db);
  return v.kind == TBrokenOffDeletion::RollBack ? v.header.oldSize : presentSize;
}

namespace journal {

void Settle(TByteFile& f) {
  const std::string path = JournalPath(f.Name());
  switch (platform::EntryAt(path)) {
    case platform::TEntry::Missing: break;
    case platform::TEntry::Other:
      // No journal of ours, and none can be written there: refuse the file
      // rather than serve one whose deletion might have broken off.
      platform::SetIOError(platform::ioAccessDenied);
      CheckIO();
      break;
    case platform::TEntry::RegularFile: {
      if (correction::Settle(f, path)) break;
      TByteFile journal;
      journal.Assign(path);
      journal.RegularFilesOnly();
      journal.Reset();
      CheckIO();
      try {
        const std::int64_t journalSize = journal.FileSize();
        CheckIO();
        const std::int64_t dbSize = f.FileSize();
        CheckIO();
        const Verdict v = Classify(ReaderOf(journal), journalSize, ReaderOf(f), dbSize);
        platform::SetIOError(v.code);
        CheckIO();
        if (v.kind == TBrokenOffDeletion::RollBack) WriteBack(f, journal, v.header);
        journal.Close();
        CheckIO();
      } catch (const EInOutError&) {
        journal.Close();
        Consume();
        throw;
      }
      RemoveJournal(path);
      break;
    }
  }
  footer::Settle(f);
  SeekTo(f, 0);
}

void Delete(TByteFile& f, std::int64_t at, std::int64_t oldSize) {
  const std::string path = JournalPath(f.Name());
  Header h;
  h.oldSize = oldSize;
  h.at = at;
  h.length = oldSize - at;
  const bool whole = h.length <= kPiece;
  // Header and saved bytes side by side, so that a short tail goes to the
  // journal in one write.
  std::vector<std::uint8_t> buf(kHeaderSize + PieceOf(h.length));
  std::uint8_t* const data = buf.data() + kHeaderSize;
  TByteFile journal;
  journal.Assign(path);
  journal.RegularFilesOnly();
  try {
    journal.Rewrite();
    CheckIO();
    platform::CopyPermissions(f.Name(), path);
    HashState hash;
    for (std::int64_t k = 0; k < h.length;) {
      const std::size_t len = PieceOf(h.length - k);
      SeekTo(f, at + k);
      // The record the caller counted, and its tail, must be all there.
      ReadExactly(f, data, len);
      hash.Add(data, len);
      if (!whole) {
        SeekTo(journal, static_cast<std::int64_t>(kHeaderSize) + k);
        WriteBlock(journal, data, len);
      }
      k += static_cast<std::int64_t>(len);
    }
    h.dataHash = hash.Value();
    h.Write(buf.data());
    SeekTo(journal, 0);
    WriteBlock(journal, buf.data(), whole ? buf.size() : kHeaderSize);
    SyncFile(journal);
    journal.Close();
    CheckIO();
    // The journal's name must be on the disk before the first byte moves.
    platform::SyncDirectoryOf(path);
    CheckIO();
  } catch (const EInOutError& e) {
    DropJournal(journal, path);
    if (e.ErrorCode == platform::ioDiskFull)
      throw EInOutError(platform::ioDiskFull,
                        NoRoomText(static_cast<std::int64_t>(kHeaderSize) + h.length));
    throw;
  }
  try {
    const std::int64_t tail = h.length - RecordSize;
    if (whole) {
      SeekTo(f, at);
      WriteBlock(f, data + RecordSize, static_cast<std::size_t>(tail));
    } else {
      // Down by a record, front to back: no byte is written before it is read.
      for (std::int64_t k = 0; k < tail;) {
        const std::size_t len = PieceOf(tail - k);
        SeekTo(f, at + RecordSize + k);
        ReadExactly(f, data, len);
        SeekTo(f, at + k);
        WriteBlock(f, data, len);
        k += static_cast<std::int64_t>(len);
      }
    }
    // One sync covers the move and the cut: until the journal goes, any mix
    // of them on the disk is rolled back.
    CutAt(f, oldSize - RecordSize);
    SyncFile(f);
    journal.Erase();
    CheckIO();
  } catch (const EInOutError&) {
    RollBackAfterFailure(f, path, h);
    throw;
  }
  // Should the removal not reach the disk, the journal can come back after a
  // power cut, and the next open then rolls back to the old file: still the
  // old file or the new one, so a failure here is not the deletion's.
  platform::SyncDirectoryOf(path);
  Consume();
}

}  // namespace journal
}  // namespace store
