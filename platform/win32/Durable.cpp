#include "platform/Durable.h"

#include <io.h>
#include <windows.h>

#include <algorithm>

#include "platform/Faults.h"
#include "platform/InOut.h"
#include "platform/win32/Wide.h"

namespace platform {

namespace {

std::string DirectoryOf(const std::string& path) {
  const std::size_t sep = path.find_last_of("/\\");
  if (sep == std::string::npos) return ".";
  // "C:\" and "\" are roots and keep their separator.
  if (sep == 0 || (sep == 2 && path[1] == ':')) return path.substr(0, sep + 1);
  return path.substr(0, sep);
}

HANDLE H(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

}  // namespace

// NTFS writes the entries of a folder through its own journal; there is no
// call that waits for one folder's. The step still fails where the folder
// is gone, as it does on the other systems.
void SyncDirectoryOf(const std::string& path) {
  int code = ioOK;
  if (faults::Inject(code)) {
    SetIOError(code);
    return;
  }
  const std::wstring dir = win32::Wide(DirectoryOf(path));
  HANDLE h = ::CreateFileW(dir.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    SetIOError(win32::CodeFromError(::GetLastError()));
    return;
  }
  faults::BeforeChange();
  ::CloseHandle(h);
}

// A new file takes the access list its folder hands down, which is the
// file's own in the usual case: there are no permission bits to copy.
void CopyPermissions(const std::string&, const std::string&) {}

TEntry EntryAt(const std::string& path) {
  const std::wstring wide = win32::Wide(path);
  const DWORD attr = ::GetFileAttributesW(wide.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES) {
    const DWORD err = ::GetLastError();
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? TEntry::Missing
                                                                       : TEntry::Other;
  }
  if (attr & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
    return TEntry::Other;
  return TEntry::RegularFile;
}

TLookFile::~TLookFile() {
  if (fd_ >= 0) ::_close(fd_);
}

// Shares everything, so that it neither waits for nor disturbs the handle
// that holds the file; a link is looked at, not followed.
int TLookFile::Open(const std::string& path) {
  if (fd_ >= 0) ::_close(fd_);
  fd_ = -1;
  const std::wstring wide = win32::Wide(path);
  HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return win32::CodeFromError(::GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    ::CloseHandle(h);
    return ioAccessDenied;
  }
  fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
  if (fd_ < 0) {
    ::CloseHandle(h);
    return ioTooManyOpenFiles;
  }
  size_ = (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return ioOK;
}

int TLookFile::ReadAt(std::int64_t offset, std::uint8_t* buf, std::size_t count,
                      std::size_t& done) {
  done = 0;
  if (fd_ < 0) return ioFileNotOpen;
  while (done < count) {
    const std::int64_t at = offset + static_cast<std::int64_t>(done);
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(at) & 0xFFFFFFFFu);
    o.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(at) >> 32);
    DWORD n = 0;
    const auto want = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
    if (!::ReadFile(H(fd_), buf + done, want, &n, &o)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return win32::CodeFromError(::GetLastError());
    }
    if (n == 0) break;
    done += n;
  }
  return ioOK;
}

}  // namespace platform
