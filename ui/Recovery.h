// A running session kept on the disk, so that a crash, a logout or a power
// cut does not take its hours with it, and the offer at the next start to
// save what such a session had counted, once.
#pragma once

#include <string>

#include "store/Record.h"
#include "ui/Ending.h"

// The session has started or its user number changed (the user-number
// dialog's OK): the record is written. A state folder that cannot take it
// is told once, in an error box.
void RunningSessionStarted();
// A tick of the clock window while it is shown: the record is renewed when
// what a stop would save has changed (the sampled hour or minute, its date,
// the database, the user number), so at most once a minute unless the
// clock jumps.
void RunningSessionTicked();
// The stop's save: noted in the record, appended, and the record gone
// before anything else is shown. False, after an error box, when the save
// could not be noted and so was not made; a failing database throws as
// store::AppendRecord does.
bool SaveStoppedSession(const std::string& path, const store::TTimeRecord& record);
// "Arbeit stoppen" completed or "Beenden": the record goes.
void RunningSessionEnded();

// For every record of a program that ended without its stop, one question
// whether to save it up to its last sample. A record whose save reached the
// database already only goes; Escape or closing the box keeps the record,
// as does a database that is not there; unreadable records and those of a
// newer version are reported and kept aside. Runs after the manager window
// is shown.
void OfferEndedSessions();

// Lets go of this program's record without touching the file, as a new
// program would start (tests run many programs in one process).
void ForgetRunningSession();
