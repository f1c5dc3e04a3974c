#include "store/Correction.h"

#include <xxhash.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <new>

#include "platform/Durable.h"
#include "platform/InOut.h"
#include "store/Journal.h"
#include "store/Store.h"
#include "store/JournalParts.h"
#include "store/Steps.h"

namespace store {

using namespace steps;
using namespace journalparts;

namespace {

constexpr std::size_t kHeaderSize = 56;
constexpr std::uint8_t kMagic[8] = {0xA7, 'H', 'o', 'r', 'K', 'o', 'r', 0x1A};

struct Header {
  std::int64_t oldSize = 0;
  std::int64_t newSize = 0;
  std::int64_t at = 0;      // the saved bytes start here
  std::int64_t length = 0;  // saved bytes, all inside the old file
  std::uint64_t dataHash = 0;

  void Write(std::uint8_t* b) const {
    std::copy(std::begin(kMagic), std::end(kMagic), b);
    Put(b + 8, static_cast<std::uint64_t>(oldSize));
    Put(b + 16, static_cast<std::uint64_t>(newSize));
    Put(b + 24, static_cast<std::uint64_t>(at));
    Put(b + 32, static_cast<std::uint64_t>(length));
    Put(b + 40, dataHash);
    Put(b + 48, XXH3_64bits(b, 48));
  }

  static bool Parse(const std::uint8_t* b, Header& out) {
    if (!std::equal(std::begin(kMagic), std::end(kMagic), b)) return false;
    if (Get(b + 48) != XXH3_64bits(b, 48)) return false;
    const std::uint64_t oldSize = Get(b + 8), newSize = Get(b + 16), at = Get(b + 24),
                        length = Get(b + 32);
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 62;
    if (oldSize > kLimit || newSize > kLimit || newSize < oldSize || at < SignatureSize ||
        length > oldSize || at > oldSize - length)
      return false;
    out.oldSize = static_cast<std::int64_t>(oldSize);
    out.newSize = static_cast<std::int64_t>(newSize);
    out.at = static_cast<std::int64_t>(at);
    out.length = static_cast<std::int64_t>(length);
    out.dataHash = Get(b + 40);
    return true;
  }
};

struct Verdict {
  bool ours = false;
  bool rollBack = false;
  Header header;
  int code = 0;  // a read that failed; the verdict then says nothing
};

// A whole journal of a correction that fits the database's size is rolled
// back; one that is not whole was still being written, the file untouched.
// A journal whose write did not reach the disk reads as zeros; of its
// saved bytes, those that arrived are zeros or the file's own tail (a record
// brought back saves the tail it moves). The file was not touched yet.
bool TornBeforeItsHeader(const ReadAt& journal, std::int64_t journalSize, const ReadAt& db,
                         std::int64_t dbSize, int& code) {
  const std::int64_t length = journalSize - static_cast<std::int64_t>(kHeaderSize);
  if (length < 0 || length > dbSize) return false;
  std::vector<std::uint8_t> saved(PieceOf(std::max<std::int64_t>(length, kHeaderSize))),
      now(saved.size());
  if ((code = journal(0, saved.data(), kHeaderSize)) != 0) return false;
  if (std::any_of(saved.begin(), saved.begin() + kHeaderSize, [](std::uint8_t b) { return b != 0; }))
    return false;
  bool zeros = true, tail = true;
  for (std::int64_t k = 0; k < length && (zeros || tail);) {
    const std::size_t len = PieceOf(length - k);
    if ((code = journal(static_cast<std::int64_t>(kHeaderSize) + k, saved.data(), len)) != 0 ||
        (code = db(dbSize - length + k, now.data(), len)) != 0)
      return false;
    for (std::size_t j = 0; j < len; ++j) {
      if (saved[j] != 0) zeros = false;
      if (saved[j] != 0 && saved[j] != now[j]) tail = false;
    }
    k += static_cast<std::int64_t>(len);
  }
  return zeros || tail;
}

Verdict Classify(const ReadAt& journal, std::int64_t journalSize, const ReadAt& db,
                 std::int64_t dbSize) {
  Verdict v;
  std::uint8_t head[kHeaderSize];
  if (journalSize < static_cast<std::int64_t>(sizeof kMagic)) return v;
  if ((v.code = journal(0, head, sizeof kMagic)) != 0) return v;
  if (!std::equal(std::begin(kMagic), std::end(kMagic), head)) {
    // Ours, not whole: removed, nothing written back.
    v.ours = TornBeforeItsHeader(journal, journalSize, db, dbSize, v.code) && v.code == 0;
    return v;
  }
  v.ours = true;
  if (journalSize < static_cast<std::int64_t>(kHeaderSize)) return v;
  if ((v.code = journal(0, head, sizeof head)) != 0) return v;
  Header& h = v.header;
  if (!Header::Parse(head, h) || journalSize != static_cast<std::int64_t>(kHeaderSize) + h.length)
    return v;
  std::vector<std::uint8_t> saved(PieceOf(h.length));
  HashState hash;
  for (std::int64_t k = 0; k < h.length;) {
    const std::size_t len = PieceOf(h.length - k);
    if ((v.code = journal(static_cast<std::int64_t>(kHeaderSize) + k, saved.data(), len)) != 0)
      return v;
    hash.Add(saved.data(), len);
    k += static_cast<std::int64_t>(len);
  }
  if (hash.Value() != h.dataHash) return v;
  v.rollBack = dbSize >= h.oldSize && dbSize <= h.newSize;
  return v;
}

// The saved bytes back into the database at their place, the growth cut
// off, and on the disk. Strict.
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
  const std::int64_t size = db.FileSize();
  CheckIO();
  if (size > h.oldSize) CutAt(db, h.oldSize);
  SyncFile(db);
}

// Puts the database back as it was before the change.
bool RollBackAfterFailure(TByteFile& db, const std::string& path, const Header& h) {
  return journalparts::RollBackAfterFailure(path,
                                            [&](TByteFile& journal) { WriteBack(db, journal, h); });
}

std::string NoRoomText(const char* what, std::int64_t bytes) {
  const std::int64_t kib = (bytes + 1023) / 1024;
  return std::string("Kein Platz auf dem Datenträger für die Sicherungskopie ") + what + " (" +
         std::to_string(kib) + " KB neben der Datenbank); die Datei ist unverändert";
}

// Saves the bytes [at, at + length) of f in the journal, changes the file
// with `change`, and removes the journal once the change is on the disk.
// Saved bytes up to a piece are read once and handed to `change`; longer
// ones go in pieces, and `change` gets nullptr.
void Journalled(TByteFile& f, Header h, const char* what, const char* grown,
                const std::function<void(const std::uint8_t*)>& change) {
  // Beside the file held, in the folder the handle keeps for it.
  const std::string path = JournalPathOfReal(f.RealName());
  const bool whole = h.length <= kPiece;
  // Header and saved bytes side by side, so that they go to the journal in
  // one write; not cleared, as every byte is written before it is read.
  const std::size_t bufSize = kHeaderSize + PieceOf(h.length);
  std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[bufSize]);
  std::uint8_t* const data = buf.get() + kHeaderSize;
  TByteFile journal;
  journal.Assign(path);
  journal.RegularFilesOnly();
  journal.NoFollow();
  // Never over anything that has the name, never through a link planted
  // there; a journal of ours left there is settled first.
  journal.CreateNewBeside(f);
  if (platform::PendingIOResult() == platform::ioFileExists) {
    Consume();
    journal::Settle(f);
    journal.CreateNewBeside(f);
    if (platform::PendingIOResult() == platform::ioFileExists) {
      Consume();
      throw EInOutError(platform::ioAccessDenied, journal::ForeignText(path));
    }
  }
  CheckIO();
  try {
    // A journal written in pieces gets its whole size first: whatever of it
    // a crash leaves then has its saved bytes where they belong, and reads
    // as not whole.
    if (!whole) CutAt(journal, static_cast<std::int64_t>(kHeaderSize) + h.length);
    HashState hash;
    for (std::int64_t k = 0; k < h.length;) {
      const std::size_t len = PieceOf(h.length - k);
      SeekTo(f, h.at + k);
      ReadExactly(f, data, len);
      hash.Add(data, len);
      if (!whole) {
        SeekTo(journal, static_cast<std::int64_t>(kHeaderSize) + k);
        WriteBlock(journal, data, len);
      }
      k += static_cast<std::int64_t>(len);
    }
    h.dataHash = hash.Value();
    h.Write(buf.get());
    SeekTo(journal, 0);
    WriteBlock(journal, buf.get(), whole ? bufSize : kHeaderSize);
    SyncFile(journal);
    journal.Close();
    CheckIO();
    // The journal's name must be on the disk before the first byte changes.
    f.SyncFolder();
    CheckIO();
  } catch (const EInOutError& e) {
    DropJournal(journal, path);
    if (e.ErrorCode == platform::ioDiskFull)
      throw EInOutError(platform::ioDiskFull,
                        NoRoomText(what, static_cast<std::int64_t>(kHeaderSize) + h.length));
    throw;
  }
  try {
    change(whole ? data : nullptr);
    SyncFile(f);
    journal.EraseBeside(f);
    CheckIO();
  } catch (const EInOutError& e) {
    const bool back = RollBackAfterFailure(f, path, h);
    // Half done and not put back: no further step on this handle before
    // the file is settled.
    if (!back) f.SetNeedsSettling(true);
    if (back && e.ErrorCode == platform::ioDiskFull && grown)
      throw EInOutError(platform::ioDiskFull, std::string("Kein Platz auf dem Datenträger für ") +
                                                  grown + "; die Datei ist unverändert");
    throw;
  }
  // Should the removal not reach the disk, the journal can come back after a
  // power cut and the next open rolls back: still the old file or the new.
  f.SyncFolder();
  Consume();
}

std::int64_t SizeOf(TByteFile& f) {
  const std::int64_t size = f.FileSize();
  CheckIO();
  return size;
}

[[noreturn]] void FailBeyondEnd() {
  platform::SetIOError(platform::ioReadBeyondEof);
  CheckIO();
  throw EInOutError(platform::ioReadBeyondEof);  // not reached
}

}  // namespace

void ReplaceRecord(TDatabaseHandle& f, std::int64_t i, const TTimeRecord& record) {
  SettleFirst(f);
  const std::int64_t at = RecordPosition(i);
  const std::int64_t size = SizeOf(f);
  SeekTo(f, at);
  if (at + RecordSize > size) FailBeyondEnd();
  std::vector<std::uint8_t> old(RecordSize);
  ReadExactly(f, old.data(), old.size());
  const auto bytes = EncodeRecord(record);
  if (std::equal(bytes.begin(), bytes.end(), old.begin())) return;
  Header h;
  h.oldSize = size;
  h.newSize = size;
  h.at = at;
  h.length = RecordSize;
  Journalled(f, h, "der Änderung", nullptr, [&](const std::uint8_t*) {
    SeekTo(f, at);
    WriteBlock(f, bytes.data(), bytes.size());
  });
}

void AppendHeldRecord(TDatabaseHandle& f, const TTimeRecord& record) {
  SettleFirst(f);
  const std::int64_t size = SizeOf(f);
  const auto bytes = EncodeRecord(record);
  try {
    SeekTo(f, size);
    WriteBlock(f, bytes.data(), bytes.size());
    // Saved means on the disk, as for a stopped session.
    SyncFile(f);
  } catch (const EInOutError&) {
    // A partial record would shift every record written later.
    Consume();
    f.Seek(size);
    f.Truncate();
    f.Sync();
    Consume();
    throw;
  }
}

std::vector<std::uint8_t> BytesOfDeletion(TDatabaseHandle& f, std::int64_t i, std::int64_t n) {
  SettleFirst(f);
  if (i < 0 || i + 1 > n) return {};
  const std::int64_t at = RecordPosition(i);
  const std::int64_t end = i + 1 == n ? SizeOf(f) : at + RecordSize;
  if (end < at + RecordSize) FailBeyondEnd();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(end - at));
  SeekTo(f, at);
  ReadExactly(f, bytes.data(), bytes.size());
  return bytes;
}

void RestoreRecord(TDatabaseHandle& f, std::int64_t i, const std::vector<std::uint8_t>& bytes) {
  SettleFirst(f);
  const std::int64_t at = RecordPosition(i);
  const std::int64_t size = SizeOf(f);
  SeekTo(f, at);
  if (at > size) FailBeyondEnd();
  if (bytes.empty()) return;
  const auto grow = static_cast<std::int64_t>(bytes.size());
  Header h;
  h.oldSize = size;
  h.newSize = size + grow;
  h.at = at;
  h.length = size - at;
  Journalled(f, h, "des zurückgeholten Datensatzes", "den zurückgeholten Datensatz",
             [&](const std::uint8_t* tail) {
               if (tail) {
                 SeekTo(f, at + grow);
                 if (h.length > 0) WriteBlock(f, tail, static_cast<std::size_t>(h.length));
               } else {
                 // Up by the bytes, back to front: no byte is written before
                 // it is read.
                 std::vector<std::uint8_t> buf(PieceOf(h.length));
                 for (std::int64_t end = size; end > at;) {
                   const std::size_t len = PieceOf(end - at);
                   const std::int64_t from = end - static_cast<std::int64_t>(len);
                   SeekTo(f, from);
                   ReadExactly(f, buf.data(), len);
                   SeekTo(f, from + grow);
                   WriteBlock(f, buf.data(), len);
                   end = from;
                 }
               }
               SeekTo(f, at);
               WriteBlock(f, bytes.data(), bytes.size());
             });
}

namespace correction {

bool IsCorrectionJournal(const std::string& journal) {
  platform::TLookFile j;
  if (j.Open(journal) != 0) return false;
  std::uint8_t magic[sizeof kMagic];
  return ReaderOf(j)(0, magic, sizeof magic) == 0 &&
         std::equal(std::begin(kMagic), std::end(kMagic), magic);
}

TLook Look(platform::TLookFile& dbFile, platform::TLookFile& journal) {
  TLook out;
  const Verdict v = Classify(ReaderOf(journal), journal.Size(), ReaderOf(dbFile), dbFile.Size());
  out.ours = v.ours;
  out.rollBack = v.ours && v.code == 0 && v.rollBack;
  out.oldSize = v.header.oldSize;
  return out;
}

bool Settle(TByteFile& f, const std::string& path) {
  return SettleJournal(path, [&](TByteFile& journal) {
    const std::int64_t journalSize = SizeOf(journal);
    const std::int64_t dbSize = SizeOf(f);
    const Verdict v = Classify(ReaderOf(journal), journalSize, ReaderOf(f), dbSize);
    platform::SetIOError(v.code);
    CheckIO();
    if (!v.ours) return false;
    if (v.rollBack) WriteBack(f, journal, v.header);
    return true;
  });
}

}  // namespace correction
}  // namespace store
