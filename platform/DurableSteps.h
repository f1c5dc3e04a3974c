// The system's own calls under the steps of Durable.h that every system
// shares (Durable.cpp). 0 or the program's code.
#pragma once

#include <cstdint>
#include <string>

namespace platform::durable {

// The size and identity of the regular file under fd; ioAccessDenied for
// anything else, which is then left alone.
int LookAtOpen(int fd, std::int64_t& size, std::uint64_t& device, std::uint64_t& inode);
// SyncDirectoryOf without the fault seam's look.
int SyncFolderOf(const std::string& path);

}  // namespace platform::durable
