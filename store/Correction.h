// Corrections on the file the record browser holds: a record changed in
// place, a session added at the end, a deleted record put back where it was.
//
// A change and a putting back are as safe as a deletion: they first save the
// bytes they will overwrite in a journal under the deletion's name (its own
// magic tells them apart), wait until it and its name are on the disk, then
// change the file, wait for it, and remove the journal. The next open under
// the lock finds a whole journal and writes the old bytes back, cutting off
// what the putting back grew the file by; a journal that is not whole, or
// that does not fit the file's size, was still being written: it is only
// removed.
//
// Journal, numbers little-endian: magic (8), the database's size before
// (8), its size after (8), the position of the saved bytes (8), their number
// (8), the XXH3 checksum of the saved bytes (8) and the XXH3 checksum of the
// 48 bytes before it; then the saved bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ByteFile.h"
#include "platform/Durable.h"
#include "store/Record.h"

namespace store {

using TDatabaseHandle = platform::TByteFile;

// Replaces the 8 bytes of record i (0 <= i < the records in the file).
// Strict; a disk without room for the journal fails with 101 and a German
// text, the file untouched.
void ReplaceRecord(TDatabaseHandle& f, std::int64_t i, const TTimeRecord& record);
// Appends the record at the end and waits until it is on the disk, as
// AppendRecord does for a file it opens itself. Strict; a failure leaves the
// file at its former size.
void AppendHeldRecord(TDatabaseHandle& f, const TTimeRecord& record);
// The bytes DeleteRecord(f, i, n) takes out of the file: the record, and
// when it is the last, the incomplete record behind it. Strict.
std::vector<std::uint8_t> BytesOfDeletion(TDatabaseHandle& f, std::int64_t i, std::int64_t n);
// Puts bytes taken out by a deletion back at the place of record i; the
// bytes from there on move up. Strict; the file is afterwards unchanged or
// with the bytes back, and a disk without room refuses with 101 and a
// German text, the file untouched.
void RestoreRecord(TDatabaseHandle& f, std::int64_t i, const std::vector<std::uint8_t>& bytes);

namespace correction {

// Whether the journal at `journal` is a correction's; only looks.
bool IsCorrectionJournal(const std::string& journal);

// What a correction that broke off left beside db: nothing of a correction
// (ours false), or whether the next open rolls back and to which size.
struct TLook {
  bool ours = false;
  bool rollBack = false;
  std::int64_t oldSize = 0;
};
// Through the database and the journal open already.
TLook Look(platform::TLookFile& db, platform::TLookFile& journal);

// Settles a correction's journal beside the open database f; false, with
// nothing done, when the journal is none of a correction. Strict; a failure
// leaves the journal for the next attempt.
bool Settle(platform::TByteFile& f, const std::string& journal);

}  // namespace correction
}  // namespace store
