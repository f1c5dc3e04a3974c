// What the window manager and the X server are told about a window of the
// program beyond what Qt tells them.
#pragma once

#include <QColor>

class QWidget;

namespace forms {

// From now on, each time the window is created or shown, the window manager
// is asked for a window that can be moved and nothing else, with a border
// and a title bar without buttons, and the X server is given the window's
// background colour, so that it paints the window in that colour when it is
// mapped, before the first paint. Does nothing on platforms other than X11.
void KeepTitleOnly(QWidget* window);

// The colour the server paints a window of the program in before its first
// paint: the window colour of its palette.
QColor ServerBackground(const QWidget* window);

}  // namespace forms
