// Test seam of the byte-file steps: every step of TByteFile asks Inject()
// first, so a test can make the Nth step from now fail with a chosen code.
// A test can also end the process as a crash would, at a step or right
// before one of the system calls that change a file (a step may make
// several). The program itself never arms the seam: until a test calls one
// of the functions below, each step and call pays one load of a flag.
#pragma once

namespace platform::faults {

// Step number n (1 = the next step) fails with code instead of acting;
// several such steps may be armed at once.
void FailStep(long n, int code);
// Every step from number n on fails with code (a disk that stays broken).
void FailFromStep(long n, int code);
// Kills the process (SIGKILL; on Windows TerminateProcess) at point number n
// from now (1 = the next), counting the start of every step and every
// system call that changes a file: its writes, cuts and syncs.
void KillAtPoint(long n);
// Disarms every fault and starts counting steps from here.
void Clear();
// Steps taken since the last Clear().
long StepsTaken();

namespace detail {
extern bool active;
extern bool killArmed;
bool InjectCounted(int& code);
void CountPoint();
}  // namespace detail

// True when this step must fail; the step then sets code and does nothing else.
inline bool Inject(int& code) { return detail::active && detail::InjectCounted(code); }
// Called right before a system call that changes a file.
inline void BeforeChange() {
  if (detail::killArmed) detail::CountPoint();
}

}  // namespace platform::faults
