#include "platform/Faults.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace platform::faults {

namespace detail {
bool active = false;
}  // namespace detail

namespace {
long steps = 0;
long armedFrom = LONG_MAX;  // the first step a fault can hit
long failAt = 0;  // step number of a single failure; 0 when none
int failAtCode = 0;
long failFrom = 0;  // first step of a lasting failure; 0 when none
int failFromCode = 0;
long killAt = 0;  // step at which the process dies; 0 when none

void Rearm() {
  detail::active = true;
  auto first = [](long n) { return n != 0 ? n : LONG_MAX; };
  armedFrom = std::min({first(failAt), first(failFrom), first(killAt)});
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

void KillAtStep(long n) {
  killAt = steps + n;
  Rearm();
}

void Clear() {
  steps = failAt = failFrom = killAt = 0;
  failAtCode = failFromCode = 0;
  Rearm();
}

long StepsTaken() { return steps; }

bool detail::InjectCounted(int& code) {
  if (++steps < armedFrom) return false;
  if (steps == killAt) ::kill(::getpid(), SIGKILL);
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
