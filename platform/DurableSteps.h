// The system's own look at an open file, for the steps of Durable.h that
// every system shares (Durable.cpp). 0 or the program's code.
#pragma once

#include <cstdint>

namespace platform::durable {

// The size and identity of the regular file under fd; ioAccessDenied for
// anything else, which is then left alone.
int LookAtOpen(int fd, std::int64_t& size, std::uint64_t& device, std::uint64_t& inode);

}  // namespace platform::durable
