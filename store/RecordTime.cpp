#include "store/RecordTime.h"

namespace store {

namespace {
int StartMinute(const TTimeRecord& r) { return r.BeginHour * 60 + r.BeginMinute; }
int StopMinute(const TTimeRecord& r) { return r.EndHour * 60 + r.EndMinute; }
}  // namespace

bool ClockInRange(const TTimeRecord& r) {
  return r.BeginHour < 24 && r.BeginMinute < 60 && r.EndHour < 24 && r.EndMinute < 60;
}

bool StopsBeforeStart(const TTimeRecord& r) { return StopMinute(r) < StartMinute(r); }

int WorkingMinutes(const TTimeRecord& r) {
  int w = StopMinute(r) - StartMinute(r);
  if (w < 0) w += MinutesPerDay;
  // Only bytes out of range get this far below zero.
  if (w < 0) w = (w % MinutesPerDay + MinutesPerDay) % MinutesPerDay;
  return w;
}

}  // namespace store
