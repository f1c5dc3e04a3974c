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
// Waits until the file's data is on the disk; 0 too where the file has no
// disk behind it to wait for.
int SyncData(int fd);
// Releases the descriptor, whatever the answer.
int CloseFd(int fd);
// Opens path read-write and takes the hold that lets others only read; fd
// is -1 when the open itself failed. On success and on a later failure fd
// is open: regular tells a regular file, size is its size read once the
// hold is taken, unguarded that the file system took no hold at all.
int OpenHeld(const std::string& path, bool create, bool exclusive, bool noFollow,
             bool regularOnly, int& fd, bool& regular, std::int64_t& size, bool& unguarded);

}  // namespace platform::bytefile
