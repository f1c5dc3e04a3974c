// The crash-safe deletion and its recovery.
//
// A deletion that moves records first saves every byte it will change (the
// deleted record and all behind it) in a journal beside the database, with a
// header and checksums, and waits until the journal and its name are on the
// disk. Only then does it move the records down in place and cut the file;
// once that is on the disk the journal goes. The database file never grows
// on the way, so whatever a crash or a power cut leaves of it is covered by
// the journal: the next store operation that opens the file under its lock
// writes the saved bytes back (the old file) and removes the journal. A
// journal that is not whole, or whose checksum fails, was still being
// written, so the database had not been touched yet: it is only removed.
//
// The journal lies beside the database's real path (every symbolic link
// resolved), so each spelling of the file finds it; for a file held open,
// beside the file itself, wherever a link to it leads since. It is made only where
// nothing has its name, never through a symbolic link. Anything under that
// name that this program did not write (a user's file, a link, a folder) is
// never removed or changed: the file is refused with a German text naming it.
// A journal is removed only when it was written back, when it is not whole
// (the file was not touched yet), or when it belongs to no file as it is
// and the file its header names is not in the folder under another name.
// The header names the database's file (device and inode), so that a
// journal left beside an earlier name of the file (renamed, or reached by a
// second hard link) is found and the file refused rather than served half
// moved.
//
// Journal, numbers little-endian: magic (8), the database's size before the
// deletion (8), the position of the deleted record (8), the number of saved
// bytes (8), the XXH3 checksum of the saved bytes (8), the database's device
// (8) and inode (8), and the XXH3 checksum of the 56 bytes before it; then
// the saved bytes. Journals of earlier versions lack device and inode.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ByteFile.h"

namespace store {

// The journal of a database: beside its real path, its name followed by
// "-journal", so that it never ends in ".TDB" and no open or create dialog
// takes it for a database. Where that would be longer than a file name may
// be, the name's start, "~" and a checksum of the whole name stand before
// "-journal".
std::string JournalPath(const std::string& db);
// The same for a database whose real path is known already.
std::string JournalPathOfReal(const std::string& real);
// Whether a database of this name leaves room for its journal's full name;
// a creation refuses one that does not, with NameTooLongText.
bool JournalNameFits(const std::string& db);
std::string NameTooLongText();

// What a deletion that broke off left beside (or, from an earlier version of
// the program, inside) a database, and what the next open will do with it.
enum class TBrokenOffDeletion {
  None,
  // A whole journal: the file may be half moved; the next open puts it back
  // as it was before the deletion.
  RollBack,
  // A journal that is not whole, or that does not belong to the file as it
  // is: the file itself is as it was; the next open removes the journal.
  Discard,
  // A deletion footer of an earlier version: the next open finishes the
  // deletion or undoes it.
  Footer,
  // Something under the journal's name that this program did not write, or
  // the journal of another file: the next open refuses the file.
  Foreign,
  // No journal beside the file, but one of it under another name of its
  // folder: the next open refuses the file.
  Moved,
  // The same as RollBack and Discard for the journal of a correction (a
  // record changed in place or a deleted one brought back).
  CorrectionRollBack,
  CorrectionDiscard,
};

// Only looks, takes no lock and sets no code; a file that cannot be looked
// at counts as having none.
TBrokenOffDeletion FindBrokenOffDeletion(const std::string& db);
// The same for a database a caller has open already: its bytes are read
// through fd, which stays the caller's. For readers of many files: the
// folder's journals are listed once while the folder does not change.
TBrokenOffDeletion FindBrokenOffDeletion(const std::string& db, int fd);
inline bool HasBrokenOffDeletion(const std::string& db) {
  return FindBrokenOffDeletion(db) != TBrokenOffDeletion::None;
}
// A short German description for a reader of the file, lower case and
// without a closing full stop; empty for None.
std::string BrokenOffDeletionText(TBrokenOffDeletion what);
// The size the database will have once the next open has settled it: the
// size before the deletion for RollBack, otherwise its present size.
std::int64_t SettledSize(const std::string& db, std::int64_t presentSize);

namespace journal {

// Settles a deletion a crash broke off on the open database file f and puts
// the position back at 0. Strict; a failure leaves the journal, and with it
// the next attempt. A foreign file under the journal's name, or a journal of
// the file under another name, is refused with code 5 and a German text
// naming it.
void Settle(platform::TByteFile& f);

// Why a file under the journal's name is left alone.
std::string ForeignText(const std::string& journal);

// Something under the journal's name of db that this program did not write.
bool IsForeign(const std::string& db);
// Removes what an earlier file of db's name left under the journal's name,
// where this program wrote it and no other name of the folder needs it.
// Sets no code.
void DropLeftOver(const std::string& db);

// Removes the record at `at` from a file of oldSize bytes, behind which at
// least one byte follows. Strict. Whatever step fails, the file is put back
// as it was; where even that fails, the journal stays, and the handle needs
// settling before its next step (NeedsSettling). A disk without room for
// the journal fails with code 101 and a German text, the file untouched; so
// does, with code 5, a file with more than one name, or a name of the
// journal that is taken.
void Delete(platform::TByteFile& f, std::int64_t at, std::int64_t oldSize);

}  // namespace journal
}  // namespace store
