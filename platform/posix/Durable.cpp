#include "platform/Durable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ByteFile.h"
#include "platform/Faults.h"
#include "platform/InOut.h"
#include "platform/RecordSteps.h"

namespace platform {

namespace {

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

void SyncDirectoryOf(const std::string& path) {
  int code = ioOK;
  if (faults::Inject(code)) {
    SetIOError(code);
    return;
  }
  code = steps::SyncDirectoryUncounted(DirectoryOf(path));
  SetIOError(code == 0 ? ioOK : CodeFromErrno(code));
}

void CopyPermissions(const std::string& model, const std::string& path) {
  struct stat st {};
  if (::stat(model.c_str(), &st) == 0) ::chmod(path.c_str(), st.st_mode & 07777);
}

TEntry EntryAt(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? TEntry::Missing : TEntry::Other;
  return S_ISREG(st.st_mode) ? TEntry::RegularFile : TEntry::Other;
}

TLookFile::~TLookFile() {
  if (fd_ >= 0) ::close(fd_);
}

int TLookFile::Open(const std::string& path) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd_ < 0) return CodeFromErrno(errno);
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    return ioAccessDenied;
  }
  size_ = st.st_size;
  return ioOK;
}

int TLookFile::ReadAt(std::int64_t offset, std::uint8_t* buf, std::size_t count,
                      std::size_t& done) {
  done = 0;
  if (fd_ < 0) return ioFileNotOpen;
  while (done < count) {
    const ssize_t n = ::pread(fd_, buf + done, count - done, static_cast<off_t>(offset) + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return CodeFromErrno(errno);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return ioOK;
}

}  // namespace platform
