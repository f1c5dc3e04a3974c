// Drives as Windows has them: the drive letters, as the dialogs of the
// original showed them, each named by its root ("C:\").
#include "platform/Drives.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cctype>
#include <cwchar>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "platform/DrivesSystem.h"
#include "platform/win32/Wide.h"

namespace platform {

namespace {

// Both slashes count, since Windows takes either one in a path.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// "C:\" and "\\server\share\" are the roots a path can have.
std::string RootOf(const std::string& path) {
  // The letter keeps its case, and a path relative to a drive's current folder counts too:
  // "c:notes" gives "c:\". The cast matters because isalpha is undefined for a negative char,
  // which a UTF-8 byte can be.
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
    return path.substr(0, 2) + "\\";
  if (path.size() > 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    const std::size_t server = path.find_first_of("\\/", 2);
    if (server == std::string::npos) return "";
    // For "\\srv\data\x" the server's name ends at index 5 and the share's at 10, so the first ten
    // characters and a separator make "\\srv\data\". "\\srv" alone names no share and has no root.
    const std::size_t share = path.find_first_of("\\/", server + 1);
    return (share == std::string::npos ? path : path.substr(0, share)) + "\\";
  }
  return "";
}

std::vector<std::string> LetterDrives() {
  std::vector<std::string> drives;
  wchar_t buf[512];
  const DWORD n = ::GetLogicalDriveStringsW(sizeof buf / sizeof buf[0], buf);
  // A buffer too small is reported by the size needed, not by 0, so both are checked. All 26
  // letters take 26 * 4 + 1 = 105 characters, well within 512.
  if (n == 0 || n >= sizeof buf / sizeof buf[0]) return drives;
  // The names lie one behind the other, each with its own null, and an empty one ends the list.
  for (const wchar_t* p = buf; *p; p += ::wcslen(p) + 1) {
    const UINT type = ::GetDriveTypeW(p);
    if (type == DRIVE_UNKNOWN || type == DRIVE_NO_ROOT_DIR) continue;
    drives.push_back(win32::Utf8(p));
  }
  std::sort(drives.begin(), drives.end());
  return drives;
}

std::string EnvironmentText(const wchar_t* name) {
  wchar_t buf[MAX_PATH + 1];
  const DWORD n = ::GetEnvironmentVariableW(name, buf, MAX_PATH + 1);
  // A value that fits gives its length without the null, a longer one the size it needs. Unset,
  // empty and too long all come back as "".
  if (n == 0 || n > MAX_PATH) return "";
  return win32::Utf8(buf, static_cast<int>(n));
}

class TSystemDrives : public TDrives {
 public:
  std::vector<std::string> List() override { return LetterDrives(); }
  // A drive without a medium (an empty card reader) has no volume to tell.
  bool Probe(const std::string& drive) override {
    // The lister captures nothing, so it can outlive this call. The root is listed only once the
    // volume has answered.
    return ProbeDrive(List(), drive, ProbeBoundMs, [](const std::string& root) {
      const std::wstring wide = win32::Wide(root);
      return ::GetVolumeInformationW(wide.c_str(), nullptr, 0, nullptr, nullptr, nullptr,
                                     nullptr, 0) != 0 &&
             ListRoot(root);
    });
  }
  std::string SystemDrive() override {
    const std::string d = EnvironmentText(L"SystemDrive");
    // The variable holds "C:" without a separator; RootOf adds it.
    return d.empty() ? "C:\\" : RootOf(d);
  }
};

}  // namespace

TDrives& SystemDrives() {
  static TSystemDrives system;
  return system;
}

// No mount table: the drives are the letters.
std::vector<TMountEntry> ReadMountTable(const std::string&) { return {}; }

std::vector<std::string> WorkingDrives(const std::vector<TMountEntry>& table,
                                       const std::string& home) {
  // The set drops repeated roots and hands them back sorted.
  std::set<std::string> drives;
  for (const auto& e : table) {
    const std::string root = RootOf(e.MountPoint);
    if (!root.empty()) drives.insert(root);
  }
  if (const std::string root = RootOf(home); !root.empty()) drives.insert(root);
  return {drives.begin(), drives.end()};
}

std::string DriveOf(const std::string& path, const std::vector<std::string>& drives) {
  const std::string root = RootOf(path);
  // Case is ignored and the list's own spelling is returned: "c:\x" finds "C:\".
  for (const auto& d : drives)
    if (::CompareStringOrdinal(win32::Wide(d).c_str(), -1, win32::Wide(root).c_str(), -1, TRUE) ==
        CSTR_EQUAL)
      return d;
  // A root that is not in the list is still returned; only a path without one falls back on the
  // first drive.
  return root.empty() ? (drives.empty() ? std::string("C:\\") : drives.front()) : root;
}

bool ListRoot(const std::string& root) {
  std::string pattern = root;
  if (pattern.empty() || !IsSeparator(pattern.back())) pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAW data;
  HANDLE h = ::FindFirstFileW(win32::Wide(pattern).c_str(), &data);
  // The root of an empty volume has no "." entry, so finding nothing there still means it could be
  // read.
  if (h == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
  ::FindClose(h);
  return true;
}

// The lister runs on a thread of its own; one that does not end in time is
// left to end by itself, holding nothing of the caller's.
bool ProbeWithin(const std::string& root, int boundMs, const TRootLister& lister) {
  struct TState {
    std::mutex m;
    std::condition_variable done;
    bool finished = false;
    bool answer = false;
  };
  // Caller and thread share ownership, so the state lives until the later of the two is done with
  // it.
  auto state = std::make_shared<TState>();
  std::thread([state, root, lister] {
    // Runs before the lock is taken: wait_for must get the mutex back to return, so a lister
    // holding it would defeat the time limit.
    const bool answer = lister(root);
    std::lock_guard<std::mutex> lock(state->m);
    state->answer = answer;
    state->finished = true;
    state->done.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(state->m);
  // The predicate covers false wakeups and a lister that finished before the wait began.
  state->done.wait_for(lock, std::chrono::milliseconds(boundMs), [&] { return state->finished; });
  return state->finished && state->answer;
}

std::string PathRoot(const std::string& path) { return RootOf(path); }

std::string JoinPath(const std::string& dir, const std::string& name) {
  return !dir.empty() && IsSeparator(dir.back()) ? dir + name : dir + "\\" + name;
}

std::string CurrentDirectory() {
  // Asked with no buffer, the call counts the null, the second time it does not: 8 and then 7 for
  // "C:\Work".
  const DWORD n = ::GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return "C:\\";
  std::wstring buf(n, L'\0');
  const DWORD got = ::GetCurrentDirectoryW(n, buf.data());
  // The folder may have changed to a longer one between the two calls.
  if (got == 0 || got >= n) return "C:\\";
  buf.resize(got);
  return win32::Utf8(buf);
}

std::string HomeDirectory() { return EnvironmentText(L"USERPROFILE"); }

bool ListSubdirectories(const std::string& dir, std::vector<std::string>& names) {
  names.clear();
  std::string pattern = dir;
  if (pattern.empty() || !IsSeparator(pattern.back())) pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAW data;
  HANDLE h = ::FindFirstFileW(win32::Wide(pattern).c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    // Leaves out "." and "..", and with them every folder whose name starts with a dot. The
    // continue still goes through FindNextFileW.
    if (data.cFileName[0] == L'.') continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      names.push_back(win32::Utf8(data.cFileName));
  } while (::FindNextFileW(h, &data));
  // Read before FindClose, which may overwrite it. When the listing breaks off, names keeps what
  // was found so far.
  const bool ok = ::GetLastError() == ERROR_NO_MORE_FILES;
  ::FindClose(h);
  return ok;
}

}  // namespace platform
