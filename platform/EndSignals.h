// The signals that end the program (SIGTERM, SIGHUP, SIGINT: a logout, a
// shutdown, Ctrl+C; on Windows a console's control events: Ctrl+C,
// Ctrl+Break, its window closed, a logout, a shutdown) caught and handed on,
// so that the caller's event loop, not the handler, ends the run.
#pragma once

#include <functional>

namespace platform {

// Installs the handlers once and calls onEnd for every such end that
// arrives, on a thread of its own, never the caller's and never inside the
// signal handler: onEnd hands the end to the loop. A later call replaces
// onEnd. False when the handlers could not be set up. A process forked
// later ends on these signals as it would without the handlers.
bool WatchEndSignals(std::function<void()> onEnd);
// No call of onEnd begins after this, and one under way has returned.
void StopWatchingEndSignals();

}  // namespace platform
