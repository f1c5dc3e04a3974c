// Test seam of the byte-file steps: every step of TByteFile asks Inject()
// first, so a test can make the Nth step from now fail with a chosen code, or
// end the process there as a crash would. The program itself never arms it:
// until a test calls one of the functions below, each step pays one load of
// a flag and counts nothing.
#pragma once

namespace platform::faults {

// Step number n (1 = the next step) fails with code instead of acting.
void FailStep(long n, int code);
// Every step from number n on fails with code (a disk that stays broken).
void FailFromStep(long n, int code);
// Step number n kills the process with SIGKILL before it acts.
void KillAtStep(long n);
// Disarms every fault and starts counting steps from here.
void Clear();
// Steps taken since the last Clear().
long StepsTaken();

namespace detail {
extern bool active;
bool InjectCounted(int& code);
}  // namespace detail

// True when this step must fail; the step then sets code and does nothing else.
inline bool Inject(int& code) { return detail::active && detail::InjectCounted(code); }

}  // namespace platform::faults
