// The file steps of the program's own state (the running session's record):
// small files private to the user in a folder of the user's, each replaced
// whole or not at all. Unlike the byte file's steps they set no pending code:
// they answer, and SystemErrorText tells why the last one failed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// The folder for the program's state: $XDG_STATE_HOME/horalind (an absolute
// XDG_STATE_HOME only) or ~/.local/state/horalind; on Windows
// %LOCALAPPDATA%\Horalind. Empty when the user has none.
std::string StateDirectory();
// Between a folder and a name in the paths made here.
char StateSeparator();

// The folder and its missing parents, private to the user, each new one on
// the disk in its parent.
bool MakePrivateDirectories(const std::string& dir);
// Creates or truncates path, private to the user, writes text and waits
// until it is on the disk.
bool WriteFileSynced(const std::string& path, const std::string& text);
// Renames from to to, replacing to, and waits until the rename is on the
// disk; renamed tells whether to now names the new file, even when the wait
// failed.
bool RenameReplacing(const std::string& from, const std::string& to, bool& renamed);
// Removes path, and waits until that is on the disk; a missing file is no
// failure.
bool RemoveFile(const std::string& path);

enum class TReadResult { Ok, Missing, Failed };
// At most max bytes and then some of a file that is no link; Missing when
// there is none.
TReadResult ReadSmallFile(const std::string& path, std::string& text, std::size_t max);
// The names in dir, unsorted; none when it cannot be read.
std::vector<std::string> DirectoryNames(const std::string& dir);

// A lock file: taken without waiting, held by this process until released
// or until the process ends, however it ends. -1 when another holds it or
// the file cannot be made.
int TakeFileLock(const std::string& path);
void ReleaseFileLock(int lock);

// This process's number.
unsigned long ProcessId();
// Why the last step above failed, in the system's words.
std::string SystemErrorText();

}  // namespace platform
