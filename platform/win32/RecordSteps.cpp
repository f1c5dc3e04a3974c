#include "platform/RecordSteps.h"

#include <io.h>
#include <windows.h>

#include <algorithm>

#include "platform/Faults.h"
#include "platform/RecordStepsSystem.h"
#include "platform/win32/Wide.h"

namespace platform::steps {

namespace {

// Not in every SDK's headers.
constexpr DWORD DiskQuotaExceeded = 1295;

int LastErrno() {
  const DWORD err = ::GetLastError();
  if (err == DiskQuotaExceeded) return EDQUOT;
  return win32::ErrnoFromError(err);
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// CreateFileW in open(2)'s terms. Every handle here lets others read, write
// and delete or rename, as a POSIX file would, except where share says less.
int OpenHandle(const std::string& path, int flags, DWORD share, HANDLE& h) {
  DWORD access = GENERIC_READ;
  if ((flags & (O_WRONLY | O_RDWR)) == O_WRONLY) access = GENERIC_WRITE;
  if (flags & O_RDWR) access = GENERIC_READ | GENERIC_WRITE;
  DWORD disposition = OPEN_EXISTING;
  if ((flags & O_CREAT) && (flags & O_EXCL)) disposition = CREATE_NEW;
  else if ((flags & O_CREAT) && (flags & O_TRUNC)) disposition = CREATE_ALWAYS;
  else if (flags & O_CREAT) disposition = OPEN_ALWAYS;
  else if (flags & O_TRUNC) disposition = TRUNCATE_EXISTING;
  // A file made in a folder of the user's profile is private by the access
  // list it inherits; there is no mode to give.
  const DWORD attributes =
      FILE_ATTRIBUTE_NORMAL | ((flags & O_NOFOLLOW) ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  h = ::CreateFileW(win32::Wide(path).c_str(), access, share, nullptr, disposition, attributes,
                    nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastErrno();
  if (flags & O_NOFOLLOW) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info)) {
      const int err = LastErrno();
      ::CloseHandle(h);
      return err;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      ::CloseHandle(h);
      return ELOOP;
    }
  }
  return 0;
}

// The handle under a descriptor, so that the steps' callers keep their ints.
int Descriptor(HANDLE h, int flags, int& fd) {
  const int mode = (flags & (O_WRONLY | O_RDWR)) ? 0 : _O_RDONLY;
  fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), mode);
  if (fd >= 0) return 0;
  ::CloseHandle(h);
  return EMFILE;
}

int Open(const std::string& path, int flags, DWORD share, int& fd) {
  HANDLE h = INVALID_HANDLE_VALUE;
  if (const int err = OpenHandle(path, flags, share, h)) return err;
  return Descriptor(h, flags, fd);
}

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

int WriteAt(HANDLE h, const char* p, std::size_t size, bool fromStart) {
  if (fromStart) {
    LARGE_INTEGER zero{};
    if (!::SetFilePointerEx(h, zero, nullptr, FILE_BEGIN)) return LastErrno();
  }
  std::size_t done = 0;
  while (done < size) {
    faults::BeforeChange();
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    DWORD n = 0;
    if (!::WriteFile(h, p + done, chunk, &n, nullptr)) return LastErrno();
    if (n == 0) return EIO;
    done += n;
  }
  return 0;
}

// The volume serial number and file index name one file on one volume.
bool SameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION x{}, y{};
  return ::GetFileInformationByHandle(a, &x) && ::GetFileInformationByHandle(b, &y) &&
         x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

}  // namespace

std::string StateDirectory() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetEnvironmentVariableW(L"LOCALAPPDATA", buffer.data(),
                                              static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return win32::Utf8(buffer.data(), static_cast<int>(n)) + "\\Horalind";
    buffer.resize(n);
  }
}

int OpenFile(const std::string& path, int flags, int, int& fd) {
  fd = -1;
  if (int err = 0; Injected(err)) return err;
  if (flags & O_CREAT) faults::BeforeChange();
  return Open(path, flags, ShareAll, fd);
}

int CloseFile(int fd) {
  if (fd < 0) return EBADF;
  return ::_close(fd) == 0 ? 0 : EIO;
}

int WriteAll(int fd, const void* data, std::size_t size) {
  if (int err = 0; Injected(err)) return err;
  return WriteAt(HandleOf(fd), static_cast<const char*>(data), size, false);
}

int OverwriteAll(int fd, const void* data, std::size_t size) {
  if (int err = 0; Injected(err)) return err;
  const HANDLE h = HandleOf(fd);
  if (const int err = WriteAt(h, static_cast<const char*>(data), size, true)) return err;
  faults::BeforeChange();
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(size);
  if (!::SetFilePointerEx(h, end, nullptr, FILE_BEGIN) || !::SetEndOfFile(h)) return LastErrno();
  return 0;
}

int SyncFile(int fd) {
  if (int err = 0; Injected(err)) return err;
  faults::BeforeChange();
  return ::FlushFileBuffers(HandleOf(fd)) ? 0 : LastErrno();
}

// One call: the old record is replaced, and the call returns once the
// rename is on the disk.
int RenameFile(const std::string& from, const std::string& to) {
  if (int err = 0; Injected(err)) return err;
  faults::BeforeChange();
  return ::MoveFileExW(win32::Wide(from).c_str(), win32::Wide(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : LastErrno();
}

int RemoveFile(const std::string& path) {
  if (int err = 0; Injected(err)) return err;
  faults::BeforeChange();
  if (::DeleteFileW(win32::Wide(path).c_str())) return 0;
  const DWORD err = ::GetLastError();
  if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return 0;
  return LastErrno();
}

int MakeDirectory(const std::string& path) {
  if (int err = 0; Injected(err)) return err;
  faults::BeforeChange();
  // Private by the access list a folder of the user's profile inherits.
  if (::CreateDirectoryW(win32::Wide(path).c_str(), nullptr)) return 0;
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    const DWORD attr = ::GetFileAttributesW(win32::Wide(path).c_str());
    if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY)) return 0;
    return EEXIST;
  }
  return LastErrno();
}

// NTFS writes a folder's entries through its own journal, and the renames
// here are written through; there is no call that waits for one folder's.
// The step still fails where the folder is gone, as on the other systems.
int SyncDirectoryUncounted(const std::string& dir) {
  const HANDLE h = ::CreateFileW(win32::Wide(dir).c_str(), GENERIC_READ, ShareAll, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastErrno();
  faults::BeforeChange();
  ::CloseHandle(h);
  return 0;
}

// The lock is an open that shares nothing but the deletion: no one else
// opens the file meanwhile, the holder can still remove it before it lets
// go, and the system closes it with the process, however that ends.
int LockFile(const std::string& path, bool create, int& fd) {
  fd = -1;
  if (int err = 0; Injected(err)) return err;
  if (create) faults::BeforeChange();
  // Only the maker needs to write: a record on a read-only disk can still be claimed.
  const int flags = (create ? O_RDWR | O_CREAT : O_RDONLY) | O_NOFOLLOW;
  HANDLE h = INVALID_HANDLE_VALUE;
  if (const int err = OpenHandle(path, flags, FILE_SHARE_DELETE, h)) {
    const DWORD why = ::GetLastError();
    return why == ERROR_SHARING_VIOLATION || why == ERROR_LOCK_VIOLATION ? EWOULDBLOCK : err;
  }
  if (int err = 0; Injected(err)) {
    ::CloseHandle(h);
    return err;
  }
  return Descriptor(h, flags, fd);
}

bool StillNames(int fd, const std::string& path) {
  // No access asked for: the held open shares no reading, but this looks at
  // the file's identity only.
  const HANDLE named = ::CreateFileW(win32::Wide(path).c_str(), 0, ShareAll, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  const bool same = SameFile(HandleOf(fd), named);
  ::CloseHandle(named);
  return same;
}

int ReadSome(int fd, char* buffer, std::size_t size, std::size_t& n) {
  n = 0;
  DWORD got = 0;
  if (!::ReadFile(HandleOf(fd), buffer, static_cast<DWORD>(size), &got, nullptr)) return LastErrno();
  n = got;
  return 0;
}

int ListDirectory(const std::string& dir, std::vector<std::string>& names) {
  names.clear();
  if (int err = 0; Injected(err)) return err;
  WIN32_FIND_DATAW data;
  const HANDLE h = ::FindFirstFileW(win32::Wide(dir + "\\*").c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return LastErrno();
  int err = 0;
  for (;;) {
    const std::string name = win32::Utf8(data.cFileName);
    if (name != "." && name != "..") names.push_back(name);
    if (!::FindNextFileW(h, &data)) {
      if (::GetLastError() != ERROR_NO_MORE_FILES) err = LastErrno();
      break;
    }
  }
  ::FindClose(h);
  return err;
}

int LookAt(const std::string& path) {
  return ::GetFileAttributesW(win32::Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES ? 0
                                                                                     : LastErrno();
}

bool ProcessAlive(long pid) {
  if (pid <= 0) return false;
  const HANDLE h = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                 static_cast<DWORD>(pid));
  if (!h) return ::GetLastError() == ERROR_ACCESS_DENIED;
  // A process that has ended stays openable while someone holds a handle to it.
  const bool alive = ::WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  ::CloseHandle(h);
  return alive;
}

long ProcessId() { return static_cast<long>(::GetCurrentProcessId()); }

}  // namespace platform::steps
