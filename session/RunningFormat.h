// The text of a running session's record: what a session had counted, and
// whether a save of it was under way when it was cut off.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "store/Record.h"

namespace session {

// A clock sample as far as a session needs it: the minute and the date.
struct TStamp {
  int Hour = 0, Minute = 0;
  int Day = 1, Month = 1, Year = 2000;  // full year
  bool operator==(const TStamp&) const = default;
};

// A save of the session: noted, synced, before its first byte goes to the
// database, so that the next start can tell whether the bytes got there.
struct TNotedSave {
  std::int64_t Offset = 0;  // where the record goes in the database
  std::array<std::uint8_t, store::RecordSize> Bytes{};
  bool Done = false;  // the save is complete; the record only waits to go
  bool operator==(const TNotedSave&) const = default;
};

struct TRunningSession {
  std::string DatabaseFileName;  // full path
  std::uint8_t UserNumber = 0;
  TStamp Start;
  TStamp LastSample;
  std::optional<TNotedSave> Save;
  bool operator==(const TRunningSession&) const = default;
};

// The file's whole text, and back. Parsing refuses anything that is not
// exactly what FormatRunningSession writes, or what the version before it
// wrote: a torn, truncated, edited or foreign file gives nothing.
std::string FormatRunningSession(const TRunningSession& s);

enum class TParse { Ok, Unreadable, Newer };
struct TParsed {
  TParse Result = TParse::Unreadable;
  std::optional<TRunningSession> Session;
};
// Newer: a record of a later version of the program, kept as it is.
TParsed ReadRunningSession(const std::string& text);
// Only Ok gives a session.
std::optional<TRunningSession> ParseRunningSession(const std::string& text);

}  // namespace session
