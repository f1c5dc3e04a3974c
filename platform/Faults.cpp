#include "platform/Faults.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace platform::faults {

namespace detail {
bool active = false;
bool killArmed = false;
}  // namespace detail

namespace {
long steps = 0;
long armedFrom = LONG_MAX;  // the first step a fault can hit
long failAt = 0;  // step number of a single failure; 0 when none
int failAtCode = 0;
long failFrom = 0;  // first step of a lasting failure; 0 when none
int failFromCode = 0;
long points = 0;
long killAt = 0;  // point at which the process dies; 0 when none

void Rearm() {
  detail::active = true;
  auto first = [](long n) { return n != 0 ? n : LONG_MAX; };
  armedFrom = std::min(first(failAt), first(failFrom));
  detail::killArmed = killAt != 0;
}
}  // namespace

void FailStep(long n, int code) {
  failAt = steps + n;
  failAtCode = code;
  Rearm();
}

void FailFromStep(long n, int code) {
  failFrom = steps + n;
  failFromCode = code;
  Rearm();
}

void KillAtPoint(long n) {
  killAt = points + n;
  Rearm();
}

void Clear() {
  steps = failAt = failFrom = points = killAt = 0;
  failAtCode = failFromCode = 0;
  Rearm();
}

long StepsTaken() { return steps; }

void detail::CountPoint() {
  if (++points == killAt) ::kill(::getpid(), SIGKILL);
}

bool detail::InjectCounted(int& code) {
  if (killArmed) CountPoint();
  if (++steps < armedFrom) return false;
  if (steps == failAt) {
    code = failAtCode;
    failAt = 0;
    Rearm();
    return true;
  }
  if (failFrom != 0 && steps >= failFrom) {
    code = failFromCode;
    return true;
  }
  return false;
}

}  // namespace platform::faults
