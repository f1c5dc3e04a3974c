// The system's reads and writes of an open byte file, for the steps that
// every system shares (ByteFile.cpp). 0 or the program's code; done is what
// went through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::bytefile {

// The path of the file the descriptor holds, every symbolic link resolved,
// whatever name it was opened by; empty when it cannot be told.
std::string HeldPath(int fd);
// The file's size as the file system has it now.
int FreshSize(int fd, std::int64_t& size);
int ReadAt(int fd, std::uint8_t* buf, std::size_t count, std::int64_t offset, std::size_t& done);
int WriteAt(int fd, const std::uint8_t* buf, std::size_t count, std::int64_t offset,
            std::size_t& done);
// Sets the file's end at `at`, cutting or growing it.
int CutAt(int fd, std::int64_t at);

}  // namespace platform::bytefile
