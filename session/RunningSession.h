// The record of a running session on the disk, so that a session the
// program could not stop (killed, logged out, power cut) can still be saved
// at the next start, and saved once only.
//
// One small text file per running program in the user's state directory,
// replaced whole on every change (RunningFormat.h, RunningWriter.h). Beside
// it a lock file that the program holds while it runs: a record whose lock
// nobody holds belongs to a program that has ended (RunningFinder.h).
//
// A save notes in the record, durably, where its bytes go in the database
// before the first of them moves; so a record found after a crash tells
// whether its session is in the database already.
// Plain C++; the file steps are platform/'s (RecordSteps.h), nothing here
// touches the pending error code.
#pragma once

#include <string>

#include "session/RunningFinder.h"
#include "session/RunningFormat.h"
#include "session/RunningWriter.h"
#include "store/Record.h"

namespace session {

inline constexpr const char* RecordSuffix = ".session";
inline constexpr const char* KeptAsideSuffix = ".beiseite";

// The record of the stop, as "Arbeit stoppen" builds it, from a recorded
// session: stopped at its last sample, with that sample's date.
store::TTimeRecord SessionRecordOf(const TRunningSession& s);

// What the next start does with a found record.
enum class TFoundKind {
  Offer,            // ask whether to save it
  AlreadySaved,     // its save reached the database; the record only goes
  DatabaseMissing,  // kept, and offered again once the database is there
  Unreadable,       // kept aside
  Newer,            // of a later version of the program; kept aside
};
TFoundKind Look(const TFoundSession& f);

// The stop's save of session s into its database: noted in this program's
// record first, then appended, then the record goes (or, where it cannot,
// is marked saved). When the session has no record on the disk there is
// nothing to note. False when the note could not be made durable: nothing
// is saved and the record stays as it was. A failure of the database throws
// as store::AppendRecord does; the record then stays too.
bool SaveRunningSession(TRunningSessionFile& file, const TRunningSession& s,
                        const store::TTimeRecord& record);
// The same for a found record (Look() gave Offer), saved up to its last
// sample; a save a crash broke off part-way is completed in its place.
bool SaveFoundSession(TFoundSession& f);

}  // namespace session
