// The store operations on a time-record database (the format: Record.h).
//
// Strict steps throw platform::EInOutError; no operation leaves an error code
// pending when it returns, and every handle an operation opens is closed
// however it ends. A path that names no regular file (a FIFO, a device) is
// refused with code 5 before any byte moves.
//
// A deletion that a crash or a power cut broke off is settled, to the old
// file, by the next operation that opens the file for writing: the browser's
// open, an append and the probe of a creation (Journal.h). HasRecords only
// looks, and answers for the file as that open will leave it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/ByteFile.h"
#include "store/CutPath.h"
#include "store/Footer.h"
#include "store/Journal.h"
#include "store/Record.h"

namespace store {

// The handle the record browser holds from its show to its hide.
using TDatabaseHandle = platform::TByteFile;

// 0 created, 1 a file of that name exists, 2 failure. Never throws. Only a
// missing file is made, exclusively, and it is on the disk, with its name,
// before 0 is returned. Where the store refuses the name for a reason of its
// own, refusal tells it in German (else it is empty).
int CreateDatabaseFile(const std::string& path);
int CreateDatabaseFile(const std::string& path, std::string& refusal);
// True when the file's size is at least 7 bytes, counting a broken-off
// deletion as the next open will settle it (Journal.h). Never throws.
bool HasRecords(const std::string& path);
// Deletes the file; returns the code of the erase (0 on success). Never throws.
int EraseDatabase(const std::string& path);
// AppendRecord and DeleteRecord refuse a folder whose mount lets two
// programs write the file at once unnoticed, before any byte moves, with
// code 5 (store/Folder.h says why, UnsafeFolder); on any other network
// folder they check the file against the server's copy (code 32 when it
// differs).
//
// Appends the record at the end of the existing file and waits until it is
// on the disk. Strict; a failure leaves the file at its former size (unless
// the disk broke for good between the wait and the close: then the record
// stays, as nothing can cut it back).
void AppendRecord(const std::string& path, const TTimeRecord& record);
// The same for a save that must be known to have reached the file after a
// crash: beforeWrite gets the offset the record goes to, once the file is
// held and before its first byte moves, and makes that durable elsewhere;
// when it returns false nothing is written and the append returns false.
// With tornOffset >= 0, a file that ends inside the record at that offset
// with only its bytes or zeros (the same save, broken off) is written over
// from there.
bool AppendRecordNoted(const std::string& path, const TTimeRecord& record,
                       std::int64_t tornOffset,
                       const std::function<bool(std::int64_t offset)>& beforeWrite);

// Whether the record's bytes stand at offset in the file.
enum class TRecordAt { There, NotThere, NoFile, Unreadable };
TRecordAt RecordAt(const std::string& path, std::int64_t offset,
                   const std::array<std::uint8_t, RecordSize>& bytes);

// True when the last AppendRecord or OpenDatabaseFile that opened path found
// a file system that refuses locks (see TByteFile::Unguarded): it was served
// all the same, but nothing kept a second writer out. The caller tells the user.
bool Unguarded(const std::string& path);

// Browser operations on a held handle; every step strict.
void OpenDatabaseFile(TDatabaseHandle& f, const std::string& path);
// Settles the file first where a step on this handle left it half moved.
void SettleFirst(TDatabaseHandle& f);
// The number of whole records, at most the largest 32-bit count.
std::int32_t CountRecords(TDatabaseHandle& f);
void SeekRecord(TDatabaseHandle& f, std::int64_t i);
bool AtEndOfFile(TDatabaseHandle& f);
// Fields arrive in r one by one, so a failure leaves the ones read so far.
// afterUser runs as soon as the user number is in, before the other fields.
void ReadRecord(TDatabaseHandle& f, TTimeRecord& r,
                const std::function<void(const TTimeRecord&)>& afterUser = {});
// Removes record i of n (n >= 2 by the caller); the file is afterwards
// either unchanged or without the record, and a crash or a power cut on the
// way leaves it for the next open to settle. Needs room beside the file for
// a journal of the bytes from the record on (Journal.h).
// Where even the putting back of a failed deletion fails, every later step
// on the handle settles the file first, or fails.
void DeleteRecord(TDatabaseHandle& f, std::int64_t i, std::int64_t n);
void CloseDatabaseFile(TDatabaseHandle& f);

}  // namespace store
