// The small steps a program's own little files are made durable with (the
// record of a running session): write, sync, rename, remove, lock, make a
// directory, list it, sync it. In POSIX terms (on Windows the Win32
// steps behind the same names), no pending code: each step
// returns 0 or the errno it failed with, and each is a step of the fault
// seam (Faults.h), where an injected code is taken as that errno. The steps
// that change a file count as points for a kill there too.
#pragma once

#include <fcntl.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#ifdef _WIN32
// What the Windows C run-time lacks of the flags and codes taken here; the
// Win32 steps know them (a reparse point is not followed, a quota is full).
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0x1000000
#endif
#ifndef EDQUOT
#define EDQUOT 10069
#endif
#endif

namespace platform::steps {

// $XDG_STATE_HOME/horalind (an absolute XDG_STATE_HOME only) or
// ~/.local/state/horalind; on Windows %LOCALAPPDATA%\Horalind. Empty when
// the user has none.
std::string StateDirectory();
// What StateDirectory() is made of, as a user is told when it is empty.
#ifdef _WIN32
inline constexpr const char* StateDirectoryUnset = "LOCALAPPDATA ist nicht gesetzt";
#else
inline constexpr const char* StateDirectoryUnset = "HOME und XDG_STATE_HOME sind nicht gesetzt";
#endif
// Between a folder and a name in the paths made here; Windows takes '/' too.
#ifdef _WIN32
inline constexpr char Separator = '\\';
inline constexpr const char* Separators = "\\/";
#else
inline constexpr char Separator = '/';
inline constexpr const char* Separators = "/";
#endif

// open(2) with O_CLOEXEC added (on Windows a handle no child inherits, under
// a C run-time descriptor); fd is -1 on failure.
int OpenFile(const std::string& path, int flags, int mode, int& fd);
int CloseFile(int fd);
// Every byte, on through short writes and signals.
int WriteAll(int fd, const void* data, std::size_t size);
// Writes at offset 0 and cuts the file there: a file replaced in place.
int OverwriteAll(int fd, const void* data, std::size_t size);
int SyncFile(int fd);
int RenameFile(const std::string& from, const std::string& to);
// A name that is already gone is no failure.
int RemoveFile(const std::string& path);
// One directory, private to the user; one that is there already is no failure.
int MakeDirectory(const std::string& path);
// Waits until the names made and removed in dir are on the disk. A file
// system that takes no sync of a directory has nothing to wait for.
int SyncDirectory(const std::string& dir);
// An exclusive lock on the file at path, without waiting, made when create
// says so; fd holds it. EWOULDBLOCK: someone else holds it.
int LockFile(const std::string& path, bool create, int& fd);
// True while path still names the file fd holds (it was not removed or replaced).
bool StillNames(int fd, const std::string& path);
// The whole of a small file, at most limit bytes (more gives EFBIG).
int ReadSmallFile(const std::string& path, std::size_t limit, std::string& text);
// The names in dir, without "." and "..".
int ListDirectory(const std::string& dir, std::vector<std::string>& names);
// ENOENT or ENOTDIR when nothing is at path; 0 when something is.
int LookAt(const std::string& path);
// True when a process of that id is alive (or not ours to signal).
bool ProcessAlive(long pid);
long ProcessId();

// The directory sync without the seam, for steps that count it themselves.
int SyncDirectoryUncounted(const std::string& dir);

}  // namespace platform::steps
