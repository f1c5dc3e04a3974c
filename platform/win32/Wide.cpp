/*
 * Converts between the program's terms and those of Win32: UTF-8 and UTF-16 text, error numbers,
 * file times and the path of an open handle. Both text conversions call the system twice, first to
 * measure and then to fill a string of that size. The two error tables serve different callers and
 * do not group the codes alike: a missing path is an invalid name in one and ENOENT in the other.
 */
#include "platform/win32/Wide.h"

#include <cerrno>
#include <string>
#include <vector>

#include "platform/InOut.h"

namespace platform::win32 {

std::wstring Wide(const std::string& utf8) {
  // The system call treats a length of 0 as an error, so empty text is answered here.
  if (utf8.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                      nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Utf8(const wchar_t* wide, int length) {
  // A negative length, the default, means that the text ends at its zero character; with a length
  // given, no terminator is needed.
  if (length < 0) length = static_cast<int>(::wcslen(wide));
  if (length == 0) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, length, out.data(), n, nullptr, nullptr);
  return out;
}

std::string Utf8(const std::wstring& wide) {
  return Utf8(wide.c_str(), static_cast<int>(wide.size()));
}

int CodeFromError(DWORD err) {
  switch (err) {
    case ERROR_SUCCESS: return ioOK;
    case ERROR_FILE_NOT_FOUND: return ioFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY: return ioInvalidFilename;
    case ERROR_TOO_MANY_OPEN_FILES: return ioTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return ioAccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return ioSharingViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ioDiskFull;
    case ioReadBeyondEof:
    case ioFileNotOpen:
    case ioInvalidNumericInput:
    // These Win32 numbers coincide with codes the program uses for errors of its own, so they are
    // moved up by 1000 to stay distinct.
    case ioNegativeSeek: return 1000 + static_cast<int>(err);
    default: return static_cast<int>(err);
  }
}

int ErrnoFromError(DWORD err) {
  switch (err) {
    case ERROR_SUCCESS: return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return ENOENT;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    // A file in use and a refused access become the same errno here. A caller that must tell them
    // apart, as LockFile does, has to look at GetLastError itself.
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_SEM_TIMEOUT: return ETIMEDOUT;
    default: return EIO;
  }
}

long long Ns(const FILETIME& t) {
  LARGE_INTEGER n{};
  // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
  n.QuadPart = static_cast<LONGLONG>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                                     t.dwLowDateTime);
  return Ns(n);
}

long long Ns(const LARGE_INTEGER& t) {
  const auto ticks = static_cast<unsigned long long>(t.QuadPart);
  // From 1970 on, so that the nanoseconds fit.
  constexpr unsigned long long kTicksTo1970 = 116444736000000000ULL;
  // File times count steps of 100 ns from 1601. For example, 116444736010000000 is 10000000 steps
  // past 1970, which gives 1000000000 ns, or one second. The subtraction is signed, so a time
  // shortly before 1970 comes out negative.
  return (static_cast<long long>(ticks) - static_cast<long long>(kTicksTo1970)) * 100;
}

// The name the system has for an open file or folder, without the "\\?\"
// it puts in front; a share keeps its "\\server\share".
std::string FinalPathOf(HANDLE h) {
  std::vector<wchar_t> buf(MAX_PATH + 1);
  for (;;) {
    const DWORD n = ::GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return {};
    // On success n leaves out the terminator and is below the buffer's size; otherwise it is the
    // size needed, and the loop asks again with a larger buffer.
    if (n < buf.size()) {
      std::wstring name(buf.data(), n);
      // The share's prefix is tested first because it also begins with the shorter one:
      // "\\?\UNC\server\share" becomes "\\server\share", and "\\?\C:\a" becomes "C:\a".
      if (name.rfind(L"\\\\?\\UNC\\", 0) == 0)
        name = L"\\\\" + name.substr(8);
      else if (name.rfind(L"\\\\?\\", 0) == 0)
        name = name.substr(4);
      return Utf8(name);
    }
    buf.resize(n + 1);
  }
}

}  // namespace platform::win32
