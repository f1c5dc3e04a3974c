#include "platform/Durable.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/DurableSteps.h"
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

// "C:" alone is the current folder of drive C, not its root.
std::wstring FolderName(const std::string& dir) {
  std::wstring wide = win32::Wide(dir);
  if (wide.size() == 2 && wide[1] == L':') wide += L'\\';
  return wide;
}

std::uint64_t IndexOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

// Follows every reparse point, as a resolving of links does; a folder
// needs the backup flag to be opened at all.
std::string FinalPathAt(const std::wstring& wide) {
  HANDLE h = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::string name = win32::FinalPathOf(h);
  ::CloseHandle(h);
  return name;
}

}  // namespace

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

std::string RealPathOf(const std::string& path) {
  if (path.empty()) return {};
  std::string real = FinalPathAt(win32::Wide(path));
  if (!real.empty()) return real;
  // A name not made yet: its folder, resolved, and the name as it is.
  const std::size_t sep = path.find_last_of("/\\");
  const std::string base = sep == std::string::npos ? path : path.substr(sep + 1);
  if (base.empty() || base == "." || base == ".." || base.find(':') != std::string::npos)
    return {};
  const std::string dir = FinalPathAt(FolderName(DirectoryOf(path)));
  if (dir.empty()) return {};
  return dir.back() == '\\' ? dir + base : dir + "\\" + base;
}

std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  std::wstring pattern = FolderName(dir);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found{};
  HANDLE h = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = win32::Utf8(found.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (::FindNextFileW(h, &found));
  ::FindClose(h);
  return names;
}

// A folder's last write time changes as names are made or removed in it,
// but on FAT only to the two seconds.
std::int64_t ModifiedNsOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(FolderName(path).c_str(), GetFileExInfoStandard, &data)) return -1;
  return win32::Ns(data.ftLastWriteTime);
}

// A reparse point is looked at itself, as lstat looks at a link.
bool IdentityAt(const std::string& path, std::uint64_t& device, std::uint64_t& inode) {
  HANDLE h = ::CreateFileW(FolderName(path).c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                           nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = ::GetFileInformationByHandle(h, &info) != 0;
  ::CloseHandle(h);
  if (!ok) return false;
  device = info.dwVolumeSerialNumber;
  inode = IndexOf(info);
  return true;
}

namespace durable {

// NTFS writes the entries of a folder through its own journal; there is no
// call that waits for one folder's. The step still fails where the folder
// is gone, as it does on the other systems.
int SyncFolderOf(const std::string& path) {
  const std::wstring dir = win32::Wide(DirectoryOf(path));
  HANDLE h = ::CreateFileW(dir.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return win32::CodeFromError(::GetLastError());
  faults::BeforeChange();
  ::CloseHandle(h);
  return ioOK;
}

int LookAtOpen(int fd, std::int64_t& size, std::uint64_t& device, std::uint64_t& inode) {
  const HANDLE h = H(fd);
  if (h == INVALID_HANDLE_VALUE) return ioFileNotOpen;
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(h) != FILE_TYPE_DISK) return ioAccessDenied;
  if (!::GetFileInformationByHandle(h, &info)) return win32::CodeFromError(::GetLastError());
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return ioAccessDenied;
  size = (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  device = info.dwVolumeSerialNumber;
  inode = IndexOf(info);
  return ioOK;
}

}  // namespace durable

// Shares everything, so that it neither waits for nor disturbs the handle
// that holds the file; a link is looked at, not followed.
int TLookFile::Open(const std::string& path) {
  if (fd_ >= 0 && owned_) ::_close(fd_);
  fd_ = -1;
  owned_ = true;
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
  device_ = info.dwVolumeSerialNumber;
  inode_ = IndexOf(info);
  return ioOK;
}

}  // namespace platform
