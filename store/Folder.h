// Saves and deletions on a folder whose mount lets two programs write one
// file at once unnoticed (platform/Mounts.h) are refused before any byte
// moves; on every network folder a save reads back what it wrote, and a
// deletion compares the tail it will write back with the server's, through
// a descriptor of their own that bypasses the client's cache.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ByteFile.h"
#include "platform/Mounts.h"

namespace store {

// Throws EInOutError(ioAccessDenied) when the folder of path is unsafe and
// remembers why (UnsafeFolder); forgets it when the folder is safe. Returns
// the verdict, so that the caller knows whether it is a network folder.
platform::TFolderVerdict RefuseUnsafeFolder(const std::string& path);

// Why the last save or deletion on path was refused; null when it was not.
const platform::TFolderVerdict* UnsafeFolder(const std::string& path);

// Under the lock, before the record is written at size: the server has the
// file at exactly that size. Throws EInOutError(ioSharingViolation) when not.
void CheckFreshSize(const std::string& path, std::int64_t size);
// Under the lock, after the wait for the disk: the server's file ends with
// exactly these bytes at offset. Throws EInOutError(ioSharingViolation) when not.
void CheckReadBack(const std::string& path, std::int64_t offset, const std::vector<std::uint8_t>& bytes);
// Under the lock, before a deletion writes anything: the bytes from `from`
// to the end as the handle reads them are the server's. Leaves the
// handle's position where it was; throws EInOutError(ioSharingViolation).
void CheckFreshTail(platform::TByteFile& f, std::int64_t from);

}  // namespace store
