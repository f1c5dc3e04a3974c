// The drives of the system the program runs on, for the steps that every
// system shares (Drives.cpp).
#pragma once

#include "platform/Drives.h"

namespace platform {

// Made at the first call and kept.
TDrives& SystemDrives();

}  // namespace platform
