#include "platform/Faults.h"

#include <algorithm>
#include <climits>
#include <map>

#include "platform/System.h"

namespace platform::faults {

namespace detail {
bool active = false;
bool killArmed = false;
}  // namespace detail

namespace {
long steps = 0;
long armedFrom = LONG_MAX;  // the first step a fault can hit
std::map<long, int> failAt;  // single failures: step number and code
long failFrom = 0;  // first step of a lasting failure; 0 when none
int failFromCode = 0;
long points = 0;
long killAt = 0;  // point at which the process dies; 0 when none

void Rearm() {
  detail::active = true;
  auto first = [](long n) { return n != 0 ? n : LONG_MAX; };
  armedFrom = std::min(failAt.empty() ? LONG_MAX : failAt.begin()->first, first(failFrom));
  detail::killArmed = killAt != 0;
}
}  // namespace

void FailStep(long n, int code) {
  failAt[steps + n] = code;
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
  steps = failFrom = points = killAt = 0;
  failFromCode = 0;
  failAt.clear();
  Rearm();
}

long StepsTaken() { return steps; }

void detail::CountPoint() {
  if (++points == killAt) KillSelf();
}

bool detail::InjectCounted(int& code) {
  if (killArmed) CountPoint();
  if (++steps < armedFrom) return false;
  if (auto it = failAt.find(steps); it != failAt.end()) {
    code = it->second;
    failAt.erase(it);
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
