// The working time of one record, as the record browser shows it and the
// report adds it up.
#pragma once

#include "store/Store.h"

namespace store {

inline constexpr int MinutesPerDay = 24 * 60;

// True when start and stop are both times of day: hours 0..23, minutes 0..59.
bool ClockInRange(const TTimeRecord& r);
// True when the stop lies before the start on the clock.
bool StopsBeforeStart(const TTimeRecord& r);
// Minutes from the start to the stop. A stop before the start is a session
// across midnight and counts a day more (23:30 to 00:15 is 45). Bytes out of
// range are taken as they stand and the result kept within a day when the
// stop comes first; ClockInRange tells whether the result means anything.
int WorkingMinutes(const TTimeRecord& r);

}  // namespace store
