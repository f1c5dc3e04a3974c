// What the directory steps and the look at a file do the same on every
// system. The system's own
// calls are in posix/ and win32/ (DurableSteps.h, ByteFileSteps.h).
#include "platform/Durable.h"

#include "platform/ByteFileSteps.h"
#include "platform/DurableSteps.h"
#include "platform/Faults.h"
#include "platform/InOut.h"

namespace platform {

void SyncDirectoryOf(const std::string& path) {
  int code = ioOK;
  if (faults::Inject(code)) {
    SetIOError(code);
    return;
  }
  SetIOError(durable::SyncFolderOf(path));
}

TLookFile::~TLookFile() {
  if (fd_ >= 0 && owned_) bytefile::CloseFd(fd_);
}

int TLookFile::Borrow(int fd) {
  if (fd_ >= 0 && owned_) bytefile::CloseFd(fd_);
  fd_ = -1;
  owned_ = false;
  std::int64_t size = 0;
  std::uint64_t device = 0, inode = 0;
  if (const int code = durable::LookAtOpen(fd, size, device, inode)) return code;
  fd_ = fd;
  size_ = size;
  device_ = device;
  inode_ = inode;
  return ioOK;
}

// A look reads as the byte file does.
int TLookFile::ReadAt(std::int64_t offset, std::uint8_t* buf, std::size_t count,
                      std::size_t& done) {
  done = 0;
  if (fd_ < 0) return ioFileNotOpen;
  return bytefile::ReadAt(fd_, buf, count, offset, done);
}

}  // namespace platform
