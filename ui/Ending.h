// How the program ends from outside: SIGTERM, SIGHUP and SIGINT (a logout,
// a shutdown; on Windows a console's control events), a session manager's
// shutdown and the end of a Windows session end the message loop, modal
// boxes included, and leave the running session's record where it is.
#pragma once

// Needs the application object.
void EndOnSignals();
// True once the program is ending that way.
bool EndingBySignal();
