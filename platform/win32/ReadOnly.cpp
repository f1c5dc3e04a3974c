#include "platform/ReadOnly.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/win32/Wide.h"

namespace platform {

namespace {

HANDLE H(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

int LastErrno() { return win32::ErrnoFromError(::GetLastError()); }

// The standard handles come from the process itself: the run-time library
// does not always give a descriptor to a handle it was started with.
HANDLE HandleOf(int fd) {
  switch (fd) {
    case StandardInput: return ::GetStdHandle(STD_INPUT_HANDLE);
    case StandardOutput: return ::GetStdHandle(STD_OUTPUT_HANDLE);
    case StandardError: return ::GetStdHandle(STD_ERROR_HANDLE);
    default: return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  }
}

}  // namespace

int TReadOnlyFile::Descriptor() const { return open_ ? descriptor_ : -1; }

void TReadOnlyFile::Close() {
  // The descriptor owns the handle it was made of.
  if (open_ && owned_) {
    if (descriptor_ >= 0) ::_close(descriptor_);
    else ::CloseHandle(H(handle_));
  }
  open_ = owned_ = stream_ = false;
  handle_ = -1;
  descriptor_ = -1;
}

// Every kind of sharing is granted, so that the reader never keeps the
// record browser or a save out; a folder opens only with backup semantics,
// which tells it apart.
int TReadOnlyFile::Open(const std::string& path) {
  Close();
  if (path.empty()) return ENOENT;
  const std::wstring wide = win32::Wide(path);
  HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastErrno();
  FILE_STANDARD_INFO info{};
  if (::GetFileType(h) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info)) {
    ::CloseHandle(h);
    return ENODEV;
  }
  if (info.Directory) {
    ::CloseHandle(h);
    return EISDIR;
  }
  handle_ = reinterpret_cast<std::intptr_t>(h);
  open_ = owned_ = true;
  // Without one the look beside the file opens it by name instead.
  descriptor_ = ::_open_osfhandle(handle_, _O_RDONLY);
  return 0;
}

int TReadOnlyFile::Adopt(int fd, bool& stream, std::int64_t& base) {
  Close();
  HANDLE h = HandleOf(fd);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return EBADF;
  stream = stream_ = ::GetFileType(h) != FILE_TYPE_DISK;
  base = 0;
  if (!stream) {
    FILE_STANDARD_INFO info{};
    if (::GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info) && info.Directory)
      return EISDIR;
    LARGE_INTEGER zero{}, at{};
    if (::SetFilePointerEx(h, zero, &at, FILE_CURRENT) && at.QuadPart > 0) base = at.QuadPart;
  }
  handle_ = reinterpret_cast<std::intptr_t>(h);
  open_ = true;
  return 0;
}

// The by-handle queries of one kind each: they need no more access than
// reading, which a handle the program was started with may be all it has.
int TReadOnlyFile::Facts(TFileFacts& facts) const {
  FILE_STANDARD_INFO standard{};
  FILE_BASIC_INFO basic{};
  if (!::GetFileInformationByHandleEx(H(handle_), FileStandardInfo, &standard, sizeof standard) ||
      !::GetFileInformationByHandleEx(H(handle_), FileBasicInfo, &basic, sizeof basic))
    return LastErrno();
  facts.Size = standard.EndOfFile.QuadPart;
  facts.ModifiedNs = win32::Ns(basic.LastWriteTime);
  facts.ChangedNs = win32::Ns(basic.ChangeTime);
  return 0;
}

int TReadOnlyFile::Read(std::uint8_t* buf, std::size_t count, std::int64_t offset,
                        std::size_t& done) const {
  done = 0;
  while (done < count) {
    const auto want = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
    DWORD n = 0;
    BOOL ok;
    if (stream_) {
      ok = ::ReadFile(H(handle_), buf + done, want, &n, nullptr);
    } else {
      const std::int64_t at = offset + static_cast<std::int64_t>(done);
      OVERLAPPED o{};
      o.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(at) & 0xFFFFFFFFu);
      o.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(at) >> 32);
      ok = ::ReadFile(H(handle_), buf + done, want, &n, &o);
    }
    if (!ok) {
      const DWORD err = ::GetLastError();
      // The writer of a pipe closing its end is the pipe's end.
      if (err == ERROR_HANDLE_EOF || err == ERROR_BROKEN_PIPE) break;
      return win32::ErrnoFromError(err);
    }
    if (n == 0) break;
    done += n;
  }
  return 0;
}

namespace {

// The bytes of a character that the last write to a console cut off, for
// standard output and standard error.
std::string& ConsoleCarry(int fd) {
  static std::string carry[3];
  static std::string none;
  if (fd == StandardOutput || fd == StandardError) return carry[fd];
  none.clear();
  return none;
}

// A console shows bytes in its own code page, not UTF-8: the text goes to it
// as UTF-16. A character cut off at the end of the bytes waits for the rest.
int WriteConsoleText(int fd, HANDLE h, const char* p, std::size_t count) {
  std::string& carry = ConsoleCarry(fd);
  std::string text = carry + std::string(p, count);
  std::size_t whole = text.size();
  // Back over at most three bytes of a character begun and not ended.
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto c = static_cast<unsigned char>(text[text.size() - back]);
    if ((c & 0xC0) == 0x80) continue;
    const std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (need > back) whole = text.size() - back;
    break;
  }
  carry = text.substr(whole);
  const std::wstring wide = win32::Wide(text.substr(0, whole));
  std::size_t done = 0;
  while (done < wide.size()) {
    DWORD n = 0;
    const auto want = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 1u << 14));
    if (!::WriteConsoleW(h, wide.data() + done, want, &n, nullptr))
      return win32::ErrnoFromError(::GetLastError());
    if (n == 0) return EIO;
    done += n;
  }
  return 0;
}

// Whether the handle is a console's, asked once per standard handle: each
// asking is a call into the system (under wine a round trip to its server),
// and a report writes its output in hundreds of pieces.
bool IsConsole(int fd, HANDLE h) {
  static HANDLE asked[3] = {};
  static bool console[3] = {};
  DWORD mode = 0;
  if (fd != StandardOutput && fd != StandardError) return ::GetConsoleMode(h, &mode) != 0;
  if (asked[fd] != h) {
    console[fd] = ::GetConsoleMode(h, &mode) != 0;
    asked[fd] = h;
  }
  return console[fd];
}

}  // namespace

int WriteAll(int fd, const void* buf, std::size_t count) {
  HANDLE h = HandleOf(fd);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return EBADF;
  if (IsConsole(fd, h)) return WriteConsoleText(fd, h, static_cast<const char*>(buf), count);
  const auto* p = static_cast<const char*>(buf);
  std::size_t done = 0;
  while (done < count) {
    const auto want = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
    DWORD n = 0;
    if (!::WriteFile(h, p + done, want, &n, nullptr)) return win32::ErrnoFromError(::GetLastError());
    if (n == 0) return EIO;
    done += n;
  }
  return 0;
}

namespace {

int KeyOfHandle(HANDLE h, TFileKey& key) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) return LastErrno();
  key = {info.dwVolumeSerialNumber,
         (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return 0;
}

}  // namespace

int FileKeyOfPath(const std::string& path, TFileKey& key) {
  const std::wstring wide = win32::Wide(path);
  HANDLE h = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastErrno();
  const int err = KeyOfHandle(h, key);
  ::CloseHandle(h);
  return err;
}

int FileKeyOfDescriptor(int fd, TFileKey& key) {
  HANDLE h = HandleOf(fd);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return EBADF;
  // A pipe or a console has no file index; it cannot be named twice.
  if (::GetFileType(h) != FILE_TYPE_DISK) return ENODEV;
  return KeyOfHandle(h, key);
}

// Named pipes are read through "-" on Windows.
bool IsStreamPath(const std::string&) { return false; }

int OpenStream(const std::string&, int& fd) {
  fd = -1;
  return ENODEV;
}

void CloseDescriptor(int fd) {
  if (fd >= 0) ::_close(fd);
}

}  // namespace platform

