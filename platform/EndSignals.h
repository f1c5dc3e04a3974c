// The signals that end the program (SIGTERM, SIGHUP, SIGINT: a logout, a
// shutdown, Ctrl+C; on Windows a console's control events: Ctrl+C,
// Ctrl+Break, its window closed, a logout, a shutdown) caught and handed to
// the event loop through a pipe, so that the loop, not the handler, ends
// the run.
#pragma once

namespace platform {

// Installs the handlers once; returns the pipe's read end (non-blocking),
// or -1 when no pipe could be made. A process forked later ends on these
// signals as it would without the handlers.
int CatchEndSignals();
// Empties the pipe.
void DrainEndSignals(int fd);

}  // namespace platform
