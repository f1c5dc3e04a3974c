/*
 * Finds the state folder under LOCALAPPDATA and makes it, then writes, replaces, reads, lists,
 * removes and locks files there. Paths come in as UTF-8 and are turned into UTF-16 for each system
 * call. Where a failing step records its Win32 code, the code goes into lastError, and
 * SystemErrorText makes a message of it. To replace a record whole, write the new text to a second
 * file with WriteFileSynced, then move it over the old one with RenameReplacing.
 */
#include "platform/StateFiles.h"

#include <io.h>
#include <windows.h>

#include "platform/win32/Wide.h"

namespace platform {

namespace {

// Successful calls leave this as it is, so read it through SystemErrorText right after a failure,
// before another step replaces it.
DWORD lastError = 0;

// Call it straight after the failing system call, since a later one may change GetLastError. It
// returns false so that a caller can end with "return Failed()".
bool Failed() {
  lastError = ::GetLastError();
  return false;
}

// Keeps the separator of a root: "C:\a\b" gives "C:\a", "C:\a" gives "C:\", and "C:\" gives
// itself. A name without a separator gives ".".
std::string Parent(const std::string& path) {
  const std::size_t sep = path.find_last_of("\\/");
  if (sep == std::string::npos) return ".";
  if (sep == 0 || (sep == 2 && path[1] == ':')) return path.substr(0, sep + 1);
  return path.substr(0, sep);
}

}  // namespace

std::string StateDirectory() {
  wchar_t buf[MAX_PATH + 1];
  const DWORD n = ::GetEnvironmentVariableW(L"LOCALAPPDATA", buf, MAX_PATH + 1);
  // On success n leaves out the terminator, so it is at most MAX_PATH; a larger n is the size the
  // value would need.
  if (n == 0 || n > MAX_PATH) return {};
  return win32::Utf8(buf, static_cast<int>(n)) + "\\Horalind";
}

char StateSeparator() { return '\\'; }

// A folder below the user's profile is the user's alone by the access list
// it inherits.
bool MakePrivateDirectories(const std::string& dir) {
  const std::wstring wide = win32::Wide(dir);
  const DWORD attr = ::GetFileAttributesW(wide.c_str());
  if (attr != INVALID_FILE_ATTRIBUTES) {
    if (attr & FILE_ATTRIBUTE_DIRECTORY) return true;
    lastError = ERROR_DIRECTORY;
    return false;
  }
  const std::string parent = Parent(dir);
  // Makes the missing parents first, from the top down. A root or "." is its own parent, which
  // ends the recursion.
  if (parent != dir && !MakePrivateDirectories(parent)) return false;
  // Another process may have made the folder since the look above, so finding it there is no
  // failure.
  if (!::CreateDirectoryW(wide.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
    return Failed();
  return true;
}

bool WriteFileSynced(const std::string& path, const std::string& text) {
  HANDLE h = ::CreateFileW(win32::Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Failed();
  DWORD n = 0;
  const bool ok = ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr) &&
                  n == text.size() && ::FlushFileBuffers(h);
  // Taken before CloseHandle, which may set an error of its own.
  if (!ok) lastError = ::GetLastError();
  ::CloseHandle(h);
  return ok;
}

// One call: the rename replaces the old record and returns once it is on
// the disk.
bool RenameReplacing(const std::string& from, const std::string& to, bool& renamed) {
  renamed = ::MoveFileExW(win32::Wide(from).c_str(), win32::Wide(to).c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  return renamed || Failed();
}

bool RemoveFile(const std::string& path) {
  if (::DeleteFileW(win32::Wide(path).c_str())) return true;
  const DWORD err = ::GetLastError();
  // A file that is already gone counts as removed; a missing folder on the way to it does not.
  if (err == ERROR_FILE_NOT_FOUND) return true;
  lastError = err;
  return false;
}

TReadResult ReadSmallFile(const std::string& path, std::string& text, std::size_t max) {
  HANDLE h = ::CreateFileW(win32::Wide(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    lastError = ::GetLastError();
    return lastError == ERROR_FILE_NOT_FOUND ? TReadResult::Missing : TReadResult::Failed;
  }
  text.clear();
  char buffer[4096];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(h, buffer, sizeof buffer, &n, nullptr)) {
      lastError = ::GetLastError();
      ::CloseHandle(h);
      return TReadResult::Failed;
    }
    if (n == 0) break;
    text.append(buffer, n);
    // Stops once the text is longer than max and still returns Ok, so the caller has to compare
    // the size: with max 100, a file of 10000 bytes can give 4096 bytes of text.
    if (text.size() > max) break;
  }
  ::CloseHandle(h);
  return TReadResult::Ok;
}

std::vector<std::string> DirectoryNames(const std::string& dir) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW data;
  HANDLE h = ::FindFirstFileW(win32::Wide(dir + "\\*").c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return names;
  do names.push_back(win32::Utf8(data.cFileName));
  while (::FindNextFileW(h, &data));
  ::FindClose(h);
  return names;
}

// An open that shares nothing but the deletion is the lock (the holder
// removes the file before it lets go); the system closes it with the
// process, however the process ends.
int TakeFileLock(const std::string& path) {
  HANDLE h = ::CreateFileW(win32::Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    Failed();
    return -1;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
  // Once the descriptor exists it owns the handle, and closing it in ReleaseFileLock closes both;
  // until then the handle must be closed here.
  if (fd < 0) ::CloseHandle(h);
  return fd;
}

void ReleaseFileLock(int lock) {
  if (lock >= 0) ::_close(lock);
}

unsigned long ProcessId() { return ::GetCurrentProcessId(); }

std::string SystemErrorText() {
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, lastError, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out = n ? win32::Utf8(text, static_cast<int>(n)) : "error " + std::to_string(lastError);
  // FormatMessageW allocated the text, so it has to go back through LocalFree.
  if (text) ::LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace platform
