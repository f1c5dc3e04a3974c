// Steps on the directory a file lives in, and a plain look at a file, for
// what a database keeps beside itself. The directory steps are steps of the
// fault seam like the byte file's; they set the pending code when they fail
// and never throw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

// A read-only handle that takes no lock, for looking at a file another
// handle may hold. Returns codes instead of setting them, since whoever only
// looks reports nothing.
class TLookFile {
 public:
  TLookFile() = default;
  ~TLookFile();
  TLookFile(const TLookFile&) = delete;
  TLookFile& operator=(const TLookFile&) = delete;
  int Open(const std::string& path);  // regular files only
  std::int64_t Size() const { return size_; }
  // Up to count bytes at offset; fewer only at the end.
  int ReadAt(std::int64_t offset, std::uint8_t* buf, std::size_t count, std::size_t& done);

 private:
  int fd_ = -1;
  std::int64_t size_ = 0;
};

}  // namespace platform
