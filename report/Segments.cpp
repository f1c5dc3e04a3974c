/*
 * Picks a thread count from the number of records and the machine's cores.
 */
#include "report/Segments.h"

namespace report {

int WorkerCount(std::int64_t records, int most) {
  if (records < 4 * static_cast<std::int64_t>(kSegmentRecords)) return 1;
  // The library may report 0 when it cannot tell; the clamp below makes that 1.
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores, 1, most);
}

}  // namespace report
