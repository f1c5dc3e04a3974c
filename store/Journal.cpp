#include "store/Journal.h"

#include <xxhash.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Drives.h"
#include "platform/Durable.h"
#include "platform/InOut.h"
#include "platform/RecordSteps.h"
#include "store/Correction.h"
#include "store/Footer.h"
#include "store/Record.h"
#include "store/JournalParts.h"
#include "store/Steps.h"

namespace store {

using namespace steps;
using namespace journalparts;

namespace {

// Journals of earlier versions have a 48-byte header without the
// database's identity; both are read.
constexpr std::size_t kOldHeaderSize = 48;
constexpr std::size_t kHeaderSize = 64;
constexpr std::uint8_t kOldMagic[8] = {0xA7, 'H', 'o', 'r', 'J', 'r', 'n', 0x1A};
constexpr std::uint8_t kMagic[8] = {0xA7, 'H', 'o', 'r', 'J', 'r', 'n', 0x02};
// The longest name most file systems take.
constexpr std::size_t kNameMax = 255;
constexpr char kSuffix[] = "-journal";
constexpr std::size_t kSuffixSize = sizeof kSuffix - 1;

struct Header {
  std::int64_t oldSize = 0;
  std::int64_t at = 0;      // the deleted record; the saved bytes start here
  std::int64_t length = 0;  // saved bytes: from `at` to the old end
  std::uint64_t dataHash = 0;
  // The database's file, whatever name it had; 0 in an old journal.
  std::uint64_t device = 0, inode = 0;
  std::size_t size = kHeaderSize;  // where the saved bytes begin

  void Write(std::uint8_t* b) const {
    std::copy(std::begin(kMagic), std::end(kMagic), b);
    Put(b + 8, static_cast<std::uint64_t>(oldSize));
    Put(b + 16, static_cast<std::uint64_t>(at));
    Put(b + 24, static_cast<std::uint64_t>(length));
    Put(b + 32, dataHash);
    Put(b + 40, device);
    Put(b + 48, inode);
    Put(b + 56, XXH3_64bits(b, 56));
  }

  // b holds the first `have` bytes of the file.
  static bool Parse(const std::uint8_t* b, std::size_t have, Header& out) {
    std::size_t size;
    if (have >= kHeaderSize && std::equal(std::begin(kMagic), std::end(kMagic), b))
      size = kHeaderSize;
    else if (have >= kOldHeaderSize && std::equal(std::begin(kOldMagic), std::end(kOldMagic), b))
      size = kOldHeaderSize;
    else
      return false;
    if (Get(b + size - 8) != XXH3_64bits(b, size - 8)) return false;
    const std::uint64_t oldSize = Get(b + 8), at = Get(b + 16), length = Get(b + 24);
    // A record and at least one byte behind it, all inside the old file.
    if (oldSize > (std::uint64_t{1} << 62) || at < SignatureSize || length <= RecordSize ||
        at + length != oldSize)
      return false;
    out.oldSize = static_cast<std::int64_t>(oldSize);
    out.at = static_cast<std::int64_t>(at);
    out.length = static_cast<std::int64_t>(length);
    out.dataHash = Get(b + 32);
    out.size = size;
    out.device = size == kHeaderSize ? Get(b + 40) : 0;
    out.inode = size == kHeaderSize ? Get(b + 48) : 0;
    return true;
  }
};

// What lies under a journal's name, judged against the database.
enum class Judgement {
  RollBack,    // whole, and the file is as before or part of the way: put it back
  Torn,        // written by a deletion, but not whole: the file was not touched yet
  NotFitting,  // whole, but the file is neither as before nor on the way
  Foreign,     // not written by this program
};

struct Verdict {
  Judgement kind = Judgement::Foreign;
  Header header;
  int code = 0;  // a read that failed; the verdict then says nothing
};

// A journal whose header did not reach the disk reads as zeros there; of
// its saved bytes, those that arrived are the file's own tail. Anything
// else without a header is somebody's file.
Verdict JudgeHeaderless(const ReadAt& journal, std::int64_t journalSize, const ReadAt& db,
                        std::int64_t dbSize) {
  Verdict v;
  if (journalSize == 0) {
    v.kind = Judgement::Torn;
    return v;
  }
  const std::int64_t length = journalSize - static_cast<std::int64_t>(kHeaderSize);
  const std::int64_t at = dbSize - length;
  if (length <= RecordSize || at < static_cast<std::int64_t>(SignatureSize)) return v;
  std::uint8_t head[kHeaderSize];
  if ((v.code = journal(0, head, sizeof head)) != 0) return v;
  if (std::any_of(std::begin(head), std::end(head), [](std::uint8_t b) { return b != 0; }))
    return v;
  std::vector<std::uint8_t> saved(PieceOf(length)), now(PieceOf(length));
  for (std::int64_t k = 0; k < length;) {
    const std::size_t len = PieceOf(length - k);
    if ((v.code = journal(static_cast<std::int64_t>(kHeaderSize) + k, saved.data(), len)) != 0 ||
        (v.code = db(at + k, now.data(), len)) != 0)
      return v;
    for (std::size_t j = 0; j < len; ++j)
      if (saved[j] != 0 && saved[j] != now[j]) return v;
    k += static_cast<std::int64_t>(len);
  }
  v.kind = Judgement::Torn;
  return v;
}

// Whether the journal is ours and whole, and whether it belongs to the
// database as it is: every byte the move may have written holds its old
// value or its new one, the size lies between the new one and the old one,
// and whatever lies behind the new end is the old bytes or zeros (a putting
// back that stopped part way, or whose bytes did not reach the disk).
Verdict Classify(const ReadAt& journal, std::int64_t journalSize, const ReadAt& db,
                 std::int64_t dbSize) {
  Verdict v;
  std::uint8_t head[kHeaderSize];
  const auto have =
      static_cast<std::size_t>(std::clamp<std::int64_t>(journalSize, 0, kHeaderSize));
  if (have > 0 && (v.code = journal(0, head, have)) != 0) return v;
  Header& h = v.header;
  if (!Header::Parse(head, have, h)) return JudgeHeaderless(journal, journalSize, db, dbSize);
  const auto base = static_cast<std::int64_t>(h.size);
  v.kind = Judgement::Torn;
  if (journalSize != base + h.length) return v;
  std::vector<std::uint8_t> saved(PieceOf(h.length) + RecordSize);
  HashState hash;
  for (std::int64_t k = 0; k < h.length;) {
    const std::size_t len = PieceOf(h.length - k);
    if ((v.code = journal(base + k, saved.data(), len)) != 0) return v;
    hash.Add(saved.data(), len);
    k += static_cast<std::int64_t>(len);
  }
  if (hash.Value() != h.dataHash) return v;
  v.kind = Judgement::NotFitting;
  const std::int64_t newSize = h.oldSize - RecordSize;
  if (dbSize < newSize || dbSize > h.oldSize) return v;
  const std::int64_t moved = h.length - RecordSize;  // what the move overwrites
  std::vector<std::uint8_t> now(PieceOf(moved) + RecordSize);
  for (std::int64_t k = 0; k < moved;) {
    const std::size_t len = PieceOf(moved - k);
    if ((v.code = journal(base + k, saved.data(), len + RecordSize)) != 0 ||
        (v.code = db(h.at + k, now.data(), len)) != 0)
      return v;
    for (std::size_t j = 0; j < len; ++j)
      if (now[j] != saved[j] && now[j] != saved[j + RecordSize]) return v;
    k += static_cast<std::int64_t>(len);
  }
  if (const auto grown = static_cast<std::size_t>(dbSize - newSize); grown > 0) {
    if ((v.code = journal(base + moved, saved.data(), grown)) != 0 ||
        (v.code = db(newSize, now.data(), grown)) != 0)
      return v;
    for (std::size_t j = 0; j < grown; ++j)
      if (now[j] != saved[j] && now[j] != 0) return v;
  }
  v.kind = Judgement::RollBack;
  return v;
}

// Writes the journal's saved bytes back into the database and waits until
// they are on the disk. Strict.
void WriteBack(TByteFile& db, TByteFile& journal, const Header& h) {
  std::vector<std::uint8_t> buf(PieceOf(h.length));
  for (std::int64_t k = 0; k < h.length;) {
    const std::size_t len = PieceOf(h.length - k);
    SeekTo(journal, static_cast<std::int64_t>(h.size) + k);
    ReadExactly(journal, buf.data(), len);
    SeekTo(db, h.at + k);
    WriteBlock(db, buf.data(), len);
    k += static_cast<std::int64_t>(len);
  }
  SyncFile(db);
}

// A root keeps its separator ("/", and "C:\" where drives have letters).
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of(platform::steps::Separators);
  if (slash == std::string::npos) return ".";
  if (slash == 0 || (slash == 2 && path[1] == ':' && platform::PathRoot(path).size() == 3))
    return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const std::size_t slash = path.find_last_of(platform::steps::Separators);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Join(const std::string& dir, const std::string& name) {
  return platform::JoinPath(dir, name);
}

// The journal's name for a database's name as it is spelt.
std::string JournalName(const std::string& base) {
  if (base.size() + kSuffixSize <= kNameMax) return base + kSuffix;
  // No room for the suffix: the name's start and a checksum of all of it,
  // cut between two characters.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx",
                static_cast<unsigned long long>(XXH3_64bits(base.data(), base.size())));
  std::size_t keep = kNameMax - kSuffixSize - 17;
  while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
  return base.substr(0, keep) + "~" + hex + kSuffix;
}

// Puts a database the move has touched back as it was.
bool RollBackAfterFailure(TByteFile& db, const std::string& path, const Header& h) {
  return journalparts::RollBackAfterFailure(path, [&](TByteFile& journal) {
    WriteBack(db, journal, h);
    if (db.FileSize() > h.oldSize) CutAt(db, h.oldSize);
  });
}

std::string NoRoomText(std::int64_t bytes) {
  const std::int64_t kib = (bytes + 1023) / 1024;
  return "Kein Platz auf dem Datenträger für die Sicherungskopie der Löschung (" +
         std::to_string(kib) + " KB neben der Datenbank); die Datei ist unverändert";
}

}  // namespace

namespace journal {
std::string ForeignText(const std::string& journal) {
  return "Unter dem Namen des Journals dieser Datenbank liegt eine fremde Datei: " + journal +
         ". Horalind verändert und löscht sie nicht; bitte benennen Sie sie um";
}
}  // namespace journal

namespace {
using journal::ForeignText;

std::string OtherFileText(const std::string& journal, const std::string& owner) {
  return "Das Journal " + journal + " gehört zu einer anderen Datei (" + owner +
         ") und passt nicht zu dieser Datenbank; Horalind verändert beide nicht";
}

std::string MovedText(const std::string& journal) {
  return "Das Journal einer unterbrochenen Löschung dieser Datenbank liegt unter einem anderen "
         "Namen: " + journal +
         ". Die Datenbank wurde umbenannt oder hat einen zweiten Namen; Horalind öffnet sie erst "
         "wieder unter dem Namen, unter dem gelöscht wurde";
}

std::string HardLinkText() {
  return "Die Datenbank hat mehrere Namen (harte Verknüpfungen); eine unterbrochene Löschung "
         "wäre nicht unter jedem zu finden, darum löscht Horalind darin nicht. Die Datei ist "
         "unverändert";
}

[[noreturn]] void Refuse(const std::string& text) {
  Consume();
  throw EInOutError(platform::ioAccessDenied, text);
}

// The file whose identity a journal names, where that is not the database
// and another name in the journal's folder still holds it.
bool OwnerElsewhere(const Header& h, const std::string& journalPath,
                    const platform::TFileIdentity& mine, std::string& owner) {
  if (h.device == 0 && h.inode == 0) return false;
  if (h.device == mine.Device && h.inode == mine.Inode) return false;
  const std::string dir = DirectoryOf(journalPath);
  const std::string own = BaseOf(journalPath);
  for (const std::string& name : platform::NamesIn(dir)) {
    std::uint64_t dev = 0, ino = 0;
    // The journal itself may have been given the inode of the file it was for.
    if (name == own) continue;
    if (platform::IdentityAt(Join(dir, name), dev, ino) && dev == h.device && ino == h.inode) {
      owner = Join(dir, name);
      return true;
    }
  }
  return false;
}

// A journal of this database's file under another name of the folder (the
// file was renamed, or is reached by a second hard link) that it needs: its
// path, or empty.
// The journals' names in a folder. A reader that looks at many files of one
// folder (the report) keeps the last list while the folder is unchanged.
std::vector<std::string> JournalsIn(const std::string& dir, bool cached) {
  static std::string lastDir;
  static std::int64_t lastStamp = -1;
  static std::vector<std::string> last;
  const std::int64_t stamp = cached ? platform::ModifiedNsOf(dir) : -1;
  if (cached && stamp >= 0 && dir == lastDir && stamp == lastStamp) return last;
  std::vector<std::string> names;
  for (std::string& name : platform::NamesIn(dir))
    if (name.size() > kSuffixSize &&
        name.compare(name.size() - kSuffixSize, kSuffixSize, kSuffix) == 0)
      names.push_back(std::move(name));
  if (cached) {
    lastDir = dir;
    lastStamp = stamp;
    last = names;
  }
  return names;
}

std::string MovedJournal(const std::string& ownJournal, const platform::TFileIdentity& mine,
                         const ReadAt& db, std::int64_t dbSize, bool cached = false) {
  const std::string dir = DirectoryOf(ownJournal);
  const std::string own = BaseOf(ownJournal);
  for (const std::string& name : JournalsIn(dir, cached)) {
    if (name == own) continue;
    const std::string path = Join(dir, name);
    platform::TLookFile j;
    if (j.Open(path) != 0 || j.Size() < static_cast<std::int64_t>(kHeaderSize)) continue;
    std::uint8_t head[kHeaderSize];
    Header h;
    if (ReaderOf(j)(0, head, sizeof head) != 0 || !Header::Parse(head, sizeof head, h) ||
        h.size != kHeaderSize || h.device != mine.Device || h.inode != mine.Inode)
      continue;
    if (Classify(ReaderOf(j), j.Size(), db, dbSize).kind == Judgement::RollBack) return path;
  }
  return {};
}

struct Look {
  TBrokenOffDeletion kind = TBrokenOffDeletion::None;
  Header header;
};

}  // namespace

std::string JournalPath(const std::string& db) {
  std::string real = platform::RealPathOf(db);
  if (real.empty()) real = db;
  return JournalPathOfReal(real);
}

std::string JournalPathOfReal(const std::string& real) {
  return Join(DirectoryOf(real), JournalName(BaseOf(real)));
}

bool JournalNameFits(const std::string& db) {
  return BaseOf(db).size() + kSuffixSize <= kNameMax;
}

std::string NameTooLongText() {
  return "Der Name ist zu lang: neben der Datenbank braucht Horalind Platz für den Namen ihres "
         "Journals (\"-journal\" dahinter, zusammen höchstens " +
         std::to_string(kNameMax) + " Bytes)";
}

namespace {

// The look of FindBrokenOffDeletion, with the header of a whole journal.
Look LookAt(const std::string& db, int fd, bool cached = false) {
  Look out;
  if (db.empty()) return out;
  platform::TLookFile dbFile;
  std::string real = platform::RealPathOf(db);
  if (real.empty()) real = db;
  if ((fd >= 0 ? dbFile.Borrow(fd) : dbFile.Open(real)) != 0) return out;
  const std::string path = JournalPath(db);
  const platform::TFileIdentity mine{dbFile.Device(), dbFile.Inode(), 1};
  switch (platform::EntryAt(path)) {
    case platform::TEntry::Missing: {
      std::uint8_t last[DeletionFooterSize];
      const auto size = dbFile.Size();
      if (size >= static_cast<std::int64_t>(sizeof last) &&
          ReaderOf(dbFile)(size - static_cast<std::int64_t>(sizeof last), last, sizeof last) ==
              0 &&
          EndsInDeletionFooter(last, size))
        out.kind = TBrokenOffDeletion::Footer;
      else if (!MovedJournal(path, mine, ReaderOf(dbFile), size, cached).empty())
        out.kind = TBrokenOffDeletion::Moved;
      return out;
    }
    case platform::TEntry::Other: out.kind = TBrokenOffDeletion::Foreign; return out;
    case platform::TEntry::RegularFile: break;
  }
  platform::TLookFile journal;
  if (journal.Open(path) != 0) {
    // Something of that name that cannot be read: the next open fails on it.
    out.kind = TBrokenOffDeletion::Discard;
    return out;
  }
  if (const correction::TLook c = correction::Look(dbFile, journal); c.ours) {
    out.kind =
        c.rollBack ? TBrokenOffDeletion::CorrectionRollBack : TBrokenOffDeletion::CorrectionDiscard;
    out.header.oldSize = c.oldSize;
    return out;
  }
  const Verdict v = Classify(ReaderOf(journal), journal.Size(), ReaderOf(dbFile), dbFile.Size());
  out.header = v.header;
  std::string owner;
  if (v.code != 0) out.kind = TBrokenOffDeletion::Discard;
  else if (v.kind == Judgement::RollBack) out.kind = TBrokenOffDeletion::RollBack;
  else if (v.kind == Judgement::Foreign) out.kind = TBrokenOffDeletion::Foreign;
  else if (v.kind == Judgement::NotFitting && OwnerElsewhere(v.header, path, mine, owner))
    out.kind = TBrokenOffDeletion::Foreign;
  else out.kind = TBrokenOffDeletion::Discard;
  return out;
}

}  // namespace

TBrokenOffDeletion FindBrokenOffDeletion(const std::string& db) { return LookAt(db, -1).kind; }
TBrokenOffDeletion FindBrokenOffDeletion(const std::string& db, int fd) {
  return LookAt(db, fd, true).kind;
}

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
    case TBrokenOffDeletion::Foreign:
      return "unter dem Namen des Journals der Datei liegt eine fremde Datei; Horalind öffnet die "
             "Datei nicht, solange sie dort liegt";
    case TBrokenOffDeletion::Moved:
      return "eine Löschung wurde unterbrochen, als die Datei einen anderen Namen hatte; Horalind "
             "öffnet sie erst wieder unter jenem Namen";
    case TBrokenOffDeletion::CorrectionRollBack:
      return "eine Korrektur ist im Gang oder wurde unterbrochen; Horalind stellt die Datei beim "
             "nächsten Öffnen so wieder her, wie sie vor der Korrektur war";
    case TBrokenOffDeletion::CorrectionDiscard:
      return "eine Korrektur ist im Gang oder wurde unterbrochen, bevor sie die Datei verändert "
             "hat; Horalind entfernt beim nächsten Öffnen nur ihr Journal";
  }
  return {};
}

std::int64_t SettledSize(const std::string& db, std::int64_t presentSize) {
  const Look l = LookAt(db, -1);
  return l.kind == TBrokenOffDeletion::RollBack || l.kind == TBrokenOffDeletion::CorrectionRollBack
             ? l.header.oldSize
             : presentSize;
}

namespace journal {

void Settle(TByteFile& f) {
  const std::string path = JournalPathOfReal(f.RealName());
  platform::TFileIdentity mine;
  platform::IdentityOf(f, mine);
  switch (platform::EntryAt(path)) {
    case platform::TEntry::Missing: {
      const std::int64_t dbSize = f.FileSize();
      CheckIO();
      const std::string moved = MovedJournal(path, mine, ReaderOf(f), dbSize);
      CheckIO();
      if (!moved.empty()) Refuse(MovedText(moved));
      break;
    }
    case platform::TEntry::Other:
      // No journal of ours, and none can be written there: refuse the file
      // rather than serve one whose deletion might have broken off.
      Refuse(ForeignText(path));
    case platform::TEntry::RegularFile: {
      if (correction::Settle(f, path)) break;
      SettleJournal(path, [&](TByteFile& journal) {
        const std::int64_t journalSize = journal.FileSize();
        CheckIO();
        const std::int64_t dbSize = f.FileSize();
        CheckIO();
        const Verdict v = Classify(ReaderOf(journal), journalSize, ReaderOf(f), dbSize);
        platform::SetIOError(v.code);
        CheckIO();
        std::string owner;
        switch (v.kind) {
          case Judgement::RollBack: WriteBack(f, journal, v.header); break;
          case Judgement::Torn: break;
          case Judgement::NotFitting:
            // Not this file's, and the file it names is not in the folder.
            if (OwnerElsewhere(v.header, path, mine, owner)) Refuse(OtherFileText(path, owner));
            break;
          case Judgement::Foreign: Refuse(ForeignText(path));
        }
        return true;
      });
      break;
    }
  }
  footer::Settle(f);
  SeekTo(f, 0);
}

bool IsForeign(const std::string& db) {
  const std::string path = JournalPath(db);
  switch (platform::EntryAt(path)) {
    case platform::TEntry::Missing: return false;
    case platform::TEntry::Other: return true;
    case platform::TEntry::RegularFile: break;
  }
  // A correction's journal is this program's own as well.
  if (correction::IsCorrectionJournal(path)) return false;
  platform::TLookFile j;
  if (j.Open(path) != 0) return true;
  if (j.Size() == 0) return false;
  std::uint8_t head[kHeaderSize];
  const auto have = static_cast<std::size_t>(std::min<std::int64_t>(j.Size(), kHeaderSize));
  Header h;
  return ReaderOf(j)(0, head, have) != 0 || !Header::Parse(head, have, h);
}

void DropLeftOver(const std::string& db) {
  const std::string path = JournalPath(db);
  if (platform::EntryAt(path) != platform::TEntry::RegularFile || IsForeign(db)) return;
  platform::TLookFile j;
  if (j.Open(path) != 0) return;
  std::uint8_t head[kHeaderSize];
  const auto have = static_cast<std::size_t>(std::min<std::int64_t>(j.Size(), kHeaderSize));
  Header h;
  std::string owner;
  // A journal that another name of the folder still needs stays; a file
  // just made under db's name may have been given the inode of the one the
  // journal was for, and is not that file.
  platform::TFileIdentity made;
  platform::IdentityAt(db, made.Device, made.Inode);
  if (have > 0 && ReaderOf(j)(0, head, have) == 0 && Header::Parse(head, have, h) &&
      OwnerElsewhere(h, path, made, owner))
    return;
  TByteFile e;
  e.Assign(path);
  e.RegularFilesOnly();
  e.NoFollow();
  e.Erase();
  Consume();
}

void Delete(TByteFile& f, std::int64_t at, std::int64_t oldSize) {
  const std::string path = JournalPathOfReal(f.RealName());
  platform::TFileIdentity mine;
  platform::SetIOError(platform::IdentityOf(f, mine));
  CheckIO();
  if (mine.Links > 1) Refuse(HardLinkText());
  Header h;
  h.oldSize = oldSize;
  h.at = at;
  h.length = oldSize - at;
  h.device = mine.Device;
  h.inode = mine.Inode;
  const bool whole = h.length <= kPiece;
  // Header and saved bytes side by side, so that a short tail goes to the
  // journal in one write.
  std::vector<std::uint8_t> buf(kHeaderSize + PieceOf(h.length));
  std::uint8_t* const data = buf.data() + kHeaderSize;
  TByteFile journal;
  journal.Assign(path);
  journal.RegularFilesOnly();
  journal.NoFollow();
  // Never over anything that has the name, never through a link planted there.
  journal.CreateNew();
  if (platform::PendingIOResult() == platform::ioFileExists) {
    // Left by a deletion on this handle that could not remove it, or put
    // there since the open: judged as an open would, then made anew.
    Consume();
    Settle(f);
    journal.CreateNew();
    if (platform::PendingIOResult() == platform::ioFileExists) Refuse(ForeignText(path));
  }
  CheckIO();
  try {
    platform::CopyPermissions(f.Name(), path);
    HashState hash;
    for (std::int64_t k = 0; k < h.length;) {
      const std::size_t len = PieceOf(h.length - k);
      SeekTo(f, at + k);
      // The record the caller counted, and its tail, must be all there.
      ReadExactly(f, data, len);
      hash.Add(data, len);
      k += static_cast<std::int64_t>(len);
    }
    h.dataHash = hash.Value();
    h.Write(buf.data());
    if (!whole) {
      // A journal written in pieces gets its whole size first: whatever of
      // it a power cut leaves then has its saved bytes where they belong.
      CutAt(journal, static_cast<std::int64_t>(kHeaderSize) + h.length);
    }
    SeekTo(journal, 0);
    WriteBlock(journal, buf.data(), whole ? buf.size() : kHeaderSize);
    // The header goes first, so that a journal is never without one once
    // its saved bytes are there.
    for (std::int64_t k = 0; !whole && k < h.length;) {
      const std::size_t len = PieceOf(h.length - k);
      SeekTo(f, at + k);
      ReadExactly(f, data, len);
      SeekTo(journal, static_cast<std::int64_t>(kHeaderSize) + k);
      WriteBlock(journal, data, len);
      k += static_cast<std::int64_t>(len);
    }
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
    // The journal is all that can put the file back now: until it has, no
    // further step may run on the file as it stands.
    if (!RollBackAfterFailure(f, path, h)) f.SetNeedsSettling(true);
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
