/*
 * Brings any minute count into one day: -1500 becomes 1380.
 */
#include "store/RecordTime.h"

namespace store {

int WrapIntoDay(int minutes) { return (minutes % MinutesPerDay + MinutesPerDay) % MinutesPerDay; }

}  // namespace store
