// The short display form of a database path for captions and prompts.
#pragma once

#include <string>

namespace store {

// Drive part, "..", last component.
std::string CutPath(const std::string& path);

}  // namespace store
