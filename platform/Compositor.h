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

// A KWin script that moves the window with the keyboard to left, top, if it
// is a window of process pid whose frame is width by height, and leaves
// every other window alone; for KWin 5 and 6 alike. KWin runs the file it
// is given, so only numbers go into the text.
std::string KWinPlacementScript(long pid, int width, int height, int left, int top);

// The text written to a new file in the user's runtime folder
// (XDG_RUNTIME_DIR), which only this user may read or write, for KWin to
// load; its path. Empty when there is no such folder, when others may write
// to it (they could change the script before KWin reads it) or when the
// file cannot be written whole.
std::string WriteScriptFile(const std::string& text);

// Removes a file that WriteScriptFile made.
void RemoveScriptFile(const std::string& path);

}  // namespace platform
