// Requests to a Wayland compositor beyond what the Wayland protocol lets a
// window ask for: the protocol gives a window no position, some compositors
// take one through their own interface.
#pragma once

#include <string>

namespace platform {

// Runs one command on sway's command socket (the one SWAYSOCK names, as sway
// sets it for the programs of its session) and tells whether sway carried
// it out. False without a socket, when sway refuses the command, or when no
// answer comes within a second.
bool SwayCommand(const std::string& command);

}  // namespace platform
