// Steps on the directory a file lives in, and a plain look at a file, for
// what a database keeps beside itself. The directory steps are steps of the
// fault seam like the byte file's; they set the pending code when they fail
// and never throw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Waits until the entries of the directory that holds `path` (names made,
// removed) are on the disk. Where the file system has nothing to wait for
// the step succeeds.
void SyncDirectoryOf(const std::string& path);

// Gives the file at `path` the permission bits of the file at `model`, so
// that a copy of its bytes is no easier to read than the file itself. Sets
// no code: where it fails, the copy keeps the bits it was made with.
void CopyPermissions(const std::string& model, const std::string& path);

// What lies under a name, without following a symbolic link and without
// opening it.
enum class TEntry { Missing, RegularFile, Other };
// Sets no code; a name that cannot be looked at counts as Other.
TEntry EntryAt(const std::string& path);

// The path with every symbolic link, "." and ".." resolved; the last
// component need not exist (then only its folder is resolved). Empty when
// the folder cannot be resolved.
std::string RealPathOf(const std::string& path);
// The names a directory holds, "." and ".." left out; empty when it cannot
// be read.
std::vector<std::string> NamesIn(const std::string& dir);
// When the entry under a name last changed (for a directory: a name made or
// removed in it), in nanoseconds; -1 when it cannot be looked at.
std::int64_t ModifiedNsOf(const std::string& path);
// The device and inode under a name, without following a symbolic link;
// false when nothing can be looked at there.
bool IdentityAt(const std::string& path, std::uint64_t& device, std::uint64_t& inode);

// A read-only handle that takes no lock, for looking at a file another
// handle may hold. Returns codes instead of setting them, since whoever only
// looks reports nothing.
class TLookFile {
 public:
  TLookFile() = default;
  ~TLookFile();
  TLookFile(const TLookFile&) = delete;
  TLookFile& operator=(const TLookFile&) = delete;
  int Open(const std::string& path);  // regular files only, no symbolic link
  // Looks at a descriptor someone else opened; it stays theirs.
  int Borrow(int fd);
  std::int64_t Size() const { return size_; }
  std::uint64_t Device() const { return device_; }
  std::uint64_t Inode() const { return inode_; }
  // Up to count bytes at offset; fewer only at the end.
  int ReadAt(std::int64_t offset, std::uint8_t* buf, std::size_t count, std::size_t& done);

 private:
  int fd_ = -1;
  bool owned_ = true;
  std::int64_t size_ = 0;
  std::uint64_t device_ = 0, inode_ = 0;
};

}  // namespace platform
