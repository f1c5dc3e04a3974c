// Notices more than one window gives.
#pragma once

#include <string>

// Tells the user, once per database and run, that the last save or browser
// open of path went ahead on a file system that refuses locks. before, when
// not empty, is the box's first line.
void TellIfUnguarded(const std::string& path, const std::string& before = {});
