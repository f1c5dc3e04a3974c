// An untyped file of bytes with the run-time library's steps. Each step sets
// the pending error code when it fails (see InOut.h); none of them throws.
//
// Both open modes take read-write access and let others share for reading
// only: while one handle holds a file, every further open of it for writing,
// by this process or another, fails with 32, and so does erasing it. The
// size and state of the file are read only once that hold is taken, fresh
// from the file system, so that a writer never works from an old size.
//
// Bytes move one per call, or as a block per call (BlockRead, BlockWrite).
// The handle keeps a private buffer so that a run of single-byte steps costs
// few system calls; blocks of a buffer's size or more go to the disk
// directly. Buffered writes reach the disk at the latest at Seek, Truncate,
// Sync and Close; a write failure that shows only then is reported by that
// step.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/Faults.h"
#include "platform/InOut.h"

namespace platform {

class TByteFile {
 public:
  TByteFile();
  ~TByteFile();  // closes without touching the pending code
  TByteFile(const TByteFile&) = delete;
  TByteFile& operator=(const TByteFile&) = delete;

  void Assign(const std::string& path);  // no step; names the file
  // From now on the opens and the erase refuse (with 5) anything but a
  // regular file, before any byte moves: a FIFO or a device can block or
  // does not keep what was written, and it takes no share lock.
  void RegularFilesOnly() { regularOnly_ = true; }
  // From now on the opens and the erase refuse a symbolic link under the
  // name (code 5) instead of following it.
  void NoFollow() { noFollow_ = true; }
  const std::string& Name() const { return path_; }
  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  // The file under this handle was left half changed by a step that could
  // not undo it; its owner settles it before the next step. Cleared by the
  // close.
  void SetNeedsSettling(bool v) { needsSettling_ = v; }
  bool NeedsSettling() const { return needsSettling_; }
  // The last open or erase found a file system that refuses locks: it went
  // ahead without the sharing guard, so another program could have written
  // the file at the same time. Stays set after the close.
  bool Unguarded() const { return unguarded_; }

  void Reset();    // open existing, position 0
  void Rewrite();  // create, or truncate an existing file to length 0
  // Creates the file only where nothing has the name, never through a
  // symbolic link; a name taken fails with ioFileExists and touches nothing.
  void CreateNew();
  void ReadByte(std::uint8_t& b);    // 100 at the end of the file
  void WriteByte(std::uint8_t b);
  // Up to count bytes from the position; done tells how many were read (0 at
  // or beyond the end, which is no failure).
  void BlockRead(std::uint8_t* buf, std::size_t count, std::size_t& done);
  // count bytes at the position; done tells how many were accepted.
  void BlockWrite(const std::uint8_t* buf, std::size_t count, std::size_t& done);
  void Seek(std::int64_t pos);       // beyond the end is allowed; negative fails
  std::int64_t FileSize();           // -1 when it fails
  std::int64_t FilePos();            // -1 when it fails
  bool Eof();                        // position at or beyond the end
  void Truncate();                   // cut the file at the position
  // Writes the buffer out and waits until the file's data is on the disk,
  // so that no later write can reach the disk before it.
  void Sync();
  void Close();                      // releases the handle even when it fails
  void Erase();                      // the named file; the handle must be closed

  // For a file that lives beside this one only while this handle holds it
  // (a database's journal): every step of the program that writes or
  // removes such a file holds this handle's file first, so the hold keeps
  // everyone else off it.
  //
  // The path the system has for the file held (every symbolic link
  // resolved; where it cannot tell, the name resolved), found at the first
  // call after the open and kept until the close: a link changed since
  // leads elsewhere, the file held does not move.
  std::string RealName();
  // Waits until the names made and removed in the folder of RealName() are
  // on the disk. The folder is opened at the first call and kept until the
  // close, so that names made beside the file go where it is.
  void SyncFolder();
  // CreateNew for a file named beside holder's real name, in the folder
  // SyncFolder waits for. It takes no lock of its own (the holder's is the
  // guard) and gets holder's permission bits, so that a copy of its bytes
  // is no easier to read than holder itself.
  void CreateNewBeside(TByteFile& holder);
  // Removes the file this handle made with CreateNewBeside and closed
  // since; holder still holds its file. Nobody else touches the name in
  // between, so it goes without a look. Erase for any other.
  void EraseBeside(TByteFile& holder);

 private:
  static constexpr std::size_t kBufferSize = 64 * 1024;

  bool Begin();          // counts the step; false when an injected fault hit
  bool RequireOpen(bool forWrite);
  int Flush();           // writes the dirty part of the buffer; 0 or a code
  int Fill();            // loads the buffer from the position on; 0 or a code
  void ReadOutsideBuffer(std::uint8_t& b);
  void WriteOutsideBuffer(std::uint8_t b);
  void DropBuffer();
  void ReleaseHandle();  // closes the descriptor, forgets the buffer
  void CloseBeforeOpen();
  void TakeOpened(int fd, std::int64_t size);
  bool OpenLocked(bool create, bool exclusive = false);
  bool OpenFolder();     // the folder of RealName(); false with the code set

  std::string path_;
  bool regularOnly_ = false;
  bool noFollow_ = false;
  bool needsSettling_ = false;
  bool unguarded_ = false;
  bool madeBeside_ = false;  // by CreateNewBeside, not erased since
  int fd_ = -1;
  std::string realName_;  // empty until RealName() after the open
  int folderFd_ = -1;     // the folder of realName_, where the system keeps one
  std::int64_t pos_ = 0;
  std::int64_t size_ = 0;
  // Hands out its bytes as they are: only the bytes a step wrote or read
  // into the window are ever read, and clearing 64 KiB for each handle made
  // (a journal per change) would cost more than the change's system calls.
  template <class T>
  struct Uncleared : std::allocator<T> {
    using value_type = T;
    template <class U>
    struct rebind {
      using other = Uncleared<U>;
    };
    Uncleared() = default;
    template <class U>
    Uncleared(const Uncleared<U>&) {}
    template <class U>
    void construct(U* p) {
      ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a) {
      ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
  };
  // One window of the file: bytes [bufStart_, bufStart_ + bufLen_).
  std::vector<std::uint8_t, Uncleared<std::uint8_t>> buf_;
  std::int64_t bufStart_ = 0;
  std::size_t bufLen_ = 0;
  // Dirty range within the window, as offsets into buf_.
  std::size_t dirtyFrom_ = 0, dirtyTo_ = 0;
};

// The steps the store makes once per byte are inline: the common case, a
// byte inside the buffer, makes no call at all.

inline bool TByteFile::Begin() {
  int code = ioOK;
  if (!faults::Inject(code)) return true;
  SetIOError(code);
  return false;
}

// A closed handle has an empty buffer and takes the slow path.
inline void TByteFile::ReadByte(std::uint8_t& b) {
  if (!Begin()) return;
  auto off = static_cast<std::uint64_t>(pos_ - bufStart_);
  if (off < bufLen_) {
    b = buf_[off];
    ++pos_;
    return;
  }
  ReadOutsideBuffer(b);
}

inline void TByteFile::WriteByte(std::uint8_t b) {
  if (!Begin()) return;
  auto off = static_cast<std::uint64_t>(pos_ - bufStart_);
  if (off > bufLen_ || off >= kBufferSize || fd_ < 0) {
    WriteOutsideBuffer(b);
    return;
  }
  std::size_t at = static_cast<std::size_t>(off);
  buf_[at] = b;
  if (at == bufLen_) ++bufLen_;
  if (dirtyFrom_ == dirtyTo_) {
    dirtyFrom_ = at;
    dirtyTo_ = at + 1;
  } else {
    // Clean bytes between the two ends are rewritten as they are.
    if (at < dirtyFrom_) dirtyFrom_ = at;
    if (at + 1 > dirtyTo_) dirtyTo_ = at + 1;
  }
  if (++pos_ > size_) size_ = pos_;
}

inline bool TByteFile::Eof() {
  if (!Begin()) return true;
  if (fd_ < 0) return !RequireOpen(false);
  return pos_ >= size_;
}

// Maps an errno value of a failed system call to the program's codes.
int CodeFromErrno(int err);

// The code of a create that found the name taken.
extern const int ioFileExists;

// Which file an open handle holds, whatever name it was reached by.
struct TFileIdentity {
  std::uint64_t Device = 0, Inode = 0;
  std::uint64_t Links = 0;  // names the file has
  bool operator==(const TFileIdentity& o) const { return Device == o.Device && Inode == o.Inode; }
};
// 0 or the code of the failure.
int IdentityOf(const TByteFile& f, TFileIdentity& id);

}  // namespace platform
