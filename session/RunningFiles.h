// What the writer and the finder of running-session records share: the
// names beside a record, and how a record is replaced on the disk.
#pragma once

#include <string>

namespace session::files {

inline constexpr const char* Prefix = "running-";
inline constexpr const char* LockSuffix = ".lock";
inline constexpr const char* TempSuffix = ".tmp";
// A record is a few lines; anything longer is not one.
inline constexpr std::size_t MaxRecordSize = 64 * 1024;

std::string Parent(const std::string& path);
// The name a record's lock and temporary file share with it.
std::string Base(const std::string& recordPath);
bool EndsWith(const std::string& s, const std::string& end);

// Puts text durably at path: a temporary file beside it, synced, renamed
// over it, the directory synced. Where the folder takes no new file (made
// read-only, full) an existing record is written over in place and synced
// instead. Returns 0 or the errno of the step that failed; holds tells
// whether path now holds text, durable or not.
int ReplaceRecord(const std::string& path, const std::string& text, bool& holds);

}  // namespace session::files
