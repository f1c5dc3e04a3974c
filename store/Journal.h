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
// Journal, numbers little-endian: magic (8), the database's size before the
// deletion (8), the position of the deleted record (8), the number of saved
// bytes (8), the XXH3 checksum of the saved bytes (8) and the XXH3 checksum
// of the 40 bytes before it; then the saved bytes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ByteFile.h"

namespace store {

// The journal of a database: its name followed by "-journal", so that it
// never ends in ".TDB" and no open or create dialog takes it for a database.
std::string JournalPath(const std::string& db);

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
};

// Only looks, takes no lock and sets no code; a file that cannot be looked
// at counts as having none.
TBrokenOffDeletion FindBrokenOffDeletion(const std::string& db);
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
// the next attempt.
void Settle(platform::TByteFile& f);

// Removes the record at `at` from a file of oldSize bytes, behind which at
// least one byte follows. Strict. Whatever step fails, the file is put back
// as it was; where even that fails, the journal stays for the next open. A
// disk without room for the journal fails with code 101 and a German text,
// the file untouched.
void Delete(platform::TByteFile& f, std::int64_t at, std::int64_t oldSize);

}  // namespace journal
}  // namespace store
