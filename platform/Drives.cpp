// What the drives do the same on every system: the test seam and the
// probe's look at the drives mounted now. The system's own drives are in
// posix/ and win32/ (DrivesSystem.h).
#include "platform/Drives.h"

#include <algorithm>

#include "platform/DrivesSystem.h"

namespace platform {

namespace {

TDrives* seam = nullptr;

}  // namespace

TDrives& Drives() {
  TDrives& system = SystemDrives();
  return seam ? *seam : system;
}

TDrives* SetDrives(TDrives* drives) {
  TDrives* before = seam;
  seam = drives;
  return before;
}

bool ProbeDrive(const std::vector<std::string>& mountedNow, const std::string& drive,
                int boundMs, const TRootLister& lister) {
  if (std::find(mountedNow.begin(), mountedNow.end(), drive) == mountedNow.end()) return false;
  return ProbeWithin(drive, boundMs, lister);
}

}  // namespace platform
