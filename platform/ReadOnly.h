// A read-only handle that takes no lock and waits for none, for programs
// that only look at a database (the read-only view), and the plain writes of
// a program's standard output and error. Failures come back as errno values
// (EISDIR for a directory, ENODEV for anything else that is no regular
// file), whatever the system's own numbers are; nothing sets the pending code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The descriptors every program starts with.
inline constexpr int StandardInput = 0;
inline constexpr int StandardOutput = 1;
inline constexpr int StandardError = 2;

// What a reader compares before and after a reading.
struct TFileFacts {
  std::int64_t Size = 0;
  std::int64_t ModifiedNs = 0;
  std::int64_t ChangedNs = 0;
};

class TReadOnlyFile {
 public:
  TReadOnlyFile() = default;
  ~TReadOnlyFile() { Close(); }
  TReadOnlyFile(const TReadOnlyFile&) = delete;
  TReadOnlyFile& operator=(const TReadOnlyFile&) = delete;

  // Regular files only; a named pipe given by mistake cannot hang the open.
  int Open(const std::string& path);
  // A descriptor that is open already (standard input), read from where it
  // stands and never closed. stream tells that it is no regular file (a
  // pipe: read on, no offsets); base is where it stands in a regular file.
  int Adopt(int fd, bool& stream, std::int64_t& base);
  bool IsOpen() const { return open_; }
  void Close();
  // A descriptor of the file opened by name (on Windows the run-time's one
  // of the same handle), for a look through the same open file; -1 for an
  // adopted one on Windows or when closed.
  int Descriptor() const;

  int Facts(TFileFacts& facts) const;
  // Up to count bytes; fewer only at the end. A regular file is read at
  // offset, a stream from where it stands.
  int Read(std::uint8_t* buf, std::size_t count, std::int64_t offset, std::size_t& done) const;

 private:
  bool open_ = false;
  bool owned_ = false;
  bool stream_ = false;
  std::intptr_t handle_ = -1;  // a descriptor, or the system's handle
  // Windows: the run-time's descriptor of an opened handle, for Descriptor().
  int descriptor_ = -1;
};

// What tells two names of one file apart from two files.
struct TFileKey {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  bool operator<(const TFileKey& o) const {
    return Device != o.Device ? Device < o.Device : Inode < o.Inode;
  }
};
int FileKeyOfPath(const std::string& path, TFileKey& key);
int FileKeyOfDescriptor(int fd, TFileKey& key);

// A named pipe or a device (/dev/stdin), looked at by name: an open and
// close of a pipe would throw away what is in it.
bool IsStreamPath(const std::string& path);
// Opens such a stream for reading; it waits for the writer, as any reader
// of a pipe does. 0 or the errno value (ENODEV where nobody can write).
int OpenStream(const std::string& path, int& fd);
void CloseDescriptor(int fd);

// Writes all count bytes to the descriptor; 0 or the errno value of the
// write that failed (the rest is not written).
int WriteAll(int fd, const void* buf, std::size_t count);

}  // namespace platform
