// Steps of the running program that every system makes its own way.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace platform {

// The program's arguments as UTF-8 text, whatever code page the system
// passed them in.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// A reader of the output that went away shows as a failed write instead
// of ending the program.
void IgnoreBrokenPipe();

// Ends the process at once, as a crash or a power cut would: no handler,
// no buffers written out.
[[noreturn]] void KillSelf();

// The local calendar time of t; false when the system cannot tell it.
bool LocalTimeOf(std::time_t t, std::tm& out);

}  // namespace platform
