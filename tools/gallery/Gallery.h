// The window gallery: every window of the program, created as start-up
// creates it and brought into a typical state, written to a PNG of its
// client area.
#pragma once

#include <QPalette>

#include <string>
#include <vector>

namespace gallery {

struct TPicture {
  std::string File;    // name within the output folder, e.g. "manager.png"
  std::string Window;  // the window's instance ("ManagerForm"), or "ErrorBox" / "ConfirmBox"
  int Width = 0;
  int Height = 0;
};

// The colours a dark desktop theme hands to the program: Adwaita's dark
// variant, as Qt's GTK platform theme passes it on.
QPalette DarkDesktopPalette();

// Runs the start-up, then shows each window in its state and writes its
// picture into dir (created when missing). Needs a QApplication and no
// application object of the forms library; makes and ends its own. The
// clock reads a fixed time meanwhile. With a desktop palette the windows are
// made under it, as under a desktop theme of those colours. Throws
// std::runtime_error when a picture cannot be made or written.
std::vector<TPicture> WriteGallery(const std::string& dir, const QPalette* desktop = nullptr);

}  // namespace gallery
