// The system's own calls under the record steps that every system shares
// (RecordSteps.cpp). 0 or the errno, as in RecordSteps.h.
#pragma once

#include <cstddef>

namespace platform::steps {

// True, with the code, when the fault seam fails this step.
bool Injected(int& err);
// One read of up to size bytes from the file's position; n is 0 at the end.
int ReadSome(int fd, char* buffer, std::size_t size, std::size_t& n);

}  // namespace platform::steps
