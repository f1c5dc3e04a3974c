// A running session kept on the disk, so that a crash, a logout or a power
// cut does not take its hours with it, and the offer at the next start to
// save what such a session had counted.
#pragma once

// The session has started or its user number changed (the user-number
// dialog's OK): the record is written.
void RunningSessionStarted();
// A tick of the clock window while it is shown: the record is renewed only
// when the working-time counter has advanced (or the database or the user
// number changed), so at most once a minute.
void RunningSessionTicked();
// "Arbeit stoppen" completed or "Beenden": the record goes.
void RunningSessionEnded();

// For every record of a program that ended without its stop, one question
// whether to save it up to its last sample; unreadable records and records
// of databases that are gone are reported and kept aside. Runs after the
// manager window is shown.
void OfferEndedSessions();

// Lets go of this program's record without touching the file, as a new
// program would start (tests run many programs in one process).
void ForgetRunningSession();

// SIGTERM, SIGHUP and SIGINT end the message loop, modal boxes included,
// and leave the running session's record where it is. Needs the
// application object.
void EndOnSignals();
// True once such a signal came.
bool EndingBySignal();
