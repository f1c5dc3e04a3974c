#include "platform/ByteFile.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/ByteFileSteps.h"
#include "platform/InOut.h"
#include "platform/win32/Wide.h"

namespace platform {

namespace {

HANDLE H(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

int LastCode() { return win32::CodeFromError(::GetLastError()); }

// "C:\" and "\" are roots and keep their separator.
std::string FolderOf(const std::string& path) {
  const std::size_t sep = path.find_last_of("/\\");
  if (sep == std::string::npos) return ".";
  if (sep == 0 || (sep == 2 && path[1] == ':')) return path.substr(0, sep + 1);
  return path.substr(0, sep);
}

// Read-write access, shared for reading only: while the handle is open,
// every further open of the file for writing and every deletion fails with
// ERROR_SHARING_VIOLATION, which is the program's code 32. The handle goes
// into a run-time descriptor so that the class keeps one member for both
// systems. refused is set when the name holds something that is no regular
// file and regularOnly asks for one.
// exclusive creates only where nothing has the name (CREATE_NEW); noFollow
// opens a reparse point (a symbolic link, a junction) itself and refuses it.
int OpenFile(const std::string& path, bool create, bool exclusive, bool noFollow,
             bool regularOnly, bool& refused, int& code) {
  refused = false;
  const std::wstring wide = win32::Wide(path);
  const DWORD disposition = exclusive ? CREATE_NEW : create ? OPEN_ALWAYS : OPEN_EXISTING;
  const DWORD flags =
      FILE_ATTRIBUTE_NORMAL | (noFollow || exclusive ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           disposition, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = ::GetLastError();
    code = err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS ? ioFileExists
                                                                   : win32::CodeFromError(err);
    return -1;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool link = (noFollow || exclusive) && ::GetFileInformationByHandle(h, &info) &&
                    (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
  if (link || (regularOnly && ::GetFileType(h) != FILE_TYPE_DISK)) {
    ::CloseHandle(h);
    refused = true;
    code = ioAccessDenied;
    return -1;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
  if (fd < 0) {
    ::CloseHandle(h);
    code = ioTooManyOpenFiles;
    return -1;
  }
  code = ioOK;
  return fd;
}

OVERLAPPED At(std::int64_t offset) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
  o.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  return o;
}

constexpr std::size_t kMaxCall = 1u << 30;  // one call moves at most this

}  // namespace

namespace bytefile {

// The file's own path, not the name's: a link changed after the open leads
// elsewhere, the file held does not move.
std::string HeldPath(int fd) { return win32::FinalPathOf(H(fd)); }

// The size as the file system has it now, read once the share mode holds.

int FreshSize(int fd, std::int64_t& size) {
  LARGE_INTEGER n{};
  if (!::GetFileSizeEx(H(fd), &n)) return LastCode();
  size = n.QuadPart;
  return ioOK;
}

// Reads up to count bytes at offset; done tells how many (fewer at the end).
int ReadAt(int fd, std::uint8_t* buf, std::size_t count, std::int64_t offset, std::size_t& done) {
  done = 0;
  while (done < count) {
    OVERLAPPED o = At(offset + static_cast<std::int64_t>(done));
    DWORD n = 0;
    const auto want = static_cast<DWORD>(std::min(count - done, kMaxCall));
    if (!::ReadFile(H(fd), buf + done, want, &n, &o)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return LastCode();
    }
    if (n == 0) break;
    done += n;
  }
  return ioOK;
}

// Writes count bytes at offset; done tells how many reached the disk.
int WriteAt(int fd, const std::uint8_t* buf, std::size_t count, std::int64_t offset,
            std::size_t& done) {
  done = 0;
  while (done < count) {
    faults::BeforeChange();
    OVERLAPPED o = At(offset + static_cast<std::int64_t>(done));
    DWORD n = 0;
    const auto want = static_cast<DWORD>(std::min(count - done, kMaxCall));
    if (!::WriteFile(H(fd), buf + done, want, &n, &o)) return LastCode();
    if (n == 0) return ioDiskFull;
    done += n;
  }
  return ioOK;
}

int CutAt(int fd, std::int64_t at) {
  LARGE_INTEGER to{};
  to.QuadPart = at;
  if (!::SetFilePointerEx(H(fd), to, nullptr, FILE_BEGIN) || !::SetEndOfFile(H(fd)))
    return LastCode();
  return ioOK;
}

int SyncData(int fd) {
  if (::FlushFileBuffers(H(fd))) return ioOK;
  const DWORD err = ::GetLastError();
  // Nothing to wait for where the file has no disk behind it.
  if (err == ERROR_INVALID_FUNCTION || err == ERROR_INVALID_HANDLE) return ioOK;
  return win32::CodeFromError(err);
}

int CloseFd(int fd) { return ::_close(fd) != 0 ? CodeFromErrno(errno) : ioOK; }

// The share mode holds from the open on: the size is fresh, and a file
// held elsewhere was never opened, so it keeps its bytes. It takes no lock
// a file system could refuse: never unguarded.
int OpenHeld(const std::string& path, bool create, bool exclusive, bool noFollow,
             bool regularOnly, int& fd, bool& regular, std::int64_t& size, bool& unguarded) {
  regular = unguarded = false;
  size = 0;
  bool notRegular = false;
  int code = ioOK;
  fd = OpenFile(path, create, exclusive, noFollow, regularOnly, notRegular, code);
  if (fd < 0) return code;
  regular = ::GetFileType(H(fd)) == FILE_TYPE_DISK;
  if (regular) code = FreshSize(fd, size);
  return code;
}

}  // namespace bytefile

// The system's own number for a name that is taken.
const int ioFileExists = ERROR_FILE_EXISTS;

// The volume's serial number and the file's index stand for device and
// inode: together they tell one file from every other on the machine.
int IdentityOf(const TByteFile& f, TFileIdentity& id) {
  if (!f.IsOpen()) return ioFileNotOpen;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(H(f.Descriptor()), &info)) return LastCode();
  id.Device = info.dwVolumeSerialNumber;
  id.Inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id.Links = info.nNumberOfLinks;
  return ioOK;
}

void TByteFile::Erase() {
  if (!Begin()) return;
  unguarded_ = false;
  if (path_.empty()) {
    SetIOError(ioFileNotFound);
    return;
  }
  const std::wstring wide = win32::Wide(path_);
  const DWORD attr = ::GetFileAttributesW(wide.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES) {
    SetIOError(LastCode());
    return;
  }
  if ((regularOnly_ && (attr & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) ||
      (noFollow_ && (attr & FILE_ATTRIBUTE_REPARSE_POINT))) {
    SetIOError(ioAccessDenied);
    return;
  }
  // A read-only file is refused as the deletion would refuse it, before the
  // rename below, which would not.
  if (attr & FILE_ATTRIBUTE_READONLY) {
    SetIOError(ioAccessDenied);
    return;
  }
  // A file that a reader has open goes only when the reader closes it, and
  // until then its name can be neither opened nor made anew. Renamed first,
  // the name is free at once (a journal is made again under it by the next
  // deletion); a handle that does not share the deletion refuses the rename
  // with 32, as it would refuse the deletion.
  // The name aside is a short one of its own in the same folder: the file's
  // name with more behind it could pass the longest name a folder takes.
  static unsigned long serial = 0;
  const std::size_t sep = wide.find_last_of(L"\\/");
  const std::wstring folder =
      sep != std::wstring::npos ? wide.substr(0, sep + 1)
      : wide.size() >= 2 && wide[1] == L':' ? wide.substr(0, 2) : std::wstring();
  const std::wstring aside = folder + L"~horalind-" + std::to_wstring(::GetCurrentProcessId()) +
                             L"-" + std::to_wstring(++serial) + L".deleted";
  // Held first as a writer that lets only readers and the deletion in: an
  // open that shares the deletion itself (the Linux CIFS client's, on a
  // share) would not refuse the rename, but refuses this with 32, and no
  // save gets in meanwhile.
  const HANDLE guard = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (guard == INVALID_HANDLE_VALUE) {
    SetIOError(LastCode());
    return;
  }
  faults::BeforeChange();
  int code = ioOK;
  if (!::MoveFileExW(wide.c_str(), aside.c_str(), 0)) {
    code = LastCode();
  } else if (!::DeleteFileW(aside.c_str())) {
    code = LastCode();
    ::MoveFileExW(aside.c_str(), wide.c_str(), 0);
  }
  ::CloseHandle(guard);
  SetIOError(code);
}

// Windows keeps no handle of a folder for its names: each step goes by the
// path, and a folder that holds an open file cannot be renamed.
bool TByteFile::OpenFolder() { return true; }

// NTFS writes the entries of a folder through its own journal; there is no
// call that waits for one folder's. The step still fails where the folder
// is gone, as SyncDirectoryOf does.
void TByteFile::SyncFolder() {
  if (!Begin() || !RequireOpen(false)) return;
  const std::wstring dir = win32::Wide(FolderOf(RealName()));
  HANDLE h = ::CreateFileW(dir.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    SetIOError(LastCode());
    return;
  }
  faults::BeforeChange();
  ::CloseHandle(h);
}

// A new file takes the access list its folder hands down, which is the
// holder's own in the usual case: there are no permission bits to copy.
void TByteFile::CreateNewBeside(TByteFile& holder) {
  if (!holder.RequireOpen(false)) return;
  CreateNew();
}

void TByteFile::EraseBeside(TByteFile&) { Erase(); }

}  // namespace platform
