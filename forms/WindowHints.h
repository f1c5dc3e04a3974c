// What the window manager and the X server are told about a window of the
// program beyond what Qt tells them.
#pragma once

#include <QColor>

#include <string>

class QWidget;

namespace forms {

// From now on, each time the window is created or shown, the window manager
// is asked for a window that can be moved and nothing else, with a border
// and a title bar without buttons, and the X server is given the window's
// background colour, so that it paints the window in that colour when it is
// mapped, before the first paint. Does nothing on platforms other than X11.
void KeepTitleOnly(QWidget* window);

// On native Wayland no window may show title-bar buttons: there the program
// cannot say which buttons it wants, and the decorations Qt or the compositor
// would draw offer minimise, maximise and close, which the program's windows
// do not honour. The window goes without a frame; elsewhere nothing changes.
// Without a frame a window would run into the one behind it where both
// have the same ground, so it gets an edge of its own, a line in black or
// white, whichever stands out more from its ground. Call before the window
// is shown.
void PlainOnWayland(QWidget* window);

// On native Wayland the window is put at left, top each time it is shown,
// where the compositor lets a program place its windows (sway, through its
// command socket); elsewhere the compositor places it. On other platforms
// the window stands where Qt was told to put it and nothing is done.
void KeepPlaceOnWayland(QWidget* window, int left, int top);

// Before the QApplication: in a Wayland session the program goes through
// Xwayland where there is one (DISPLAY is set), as only X11 lets it place
// its windows as designed, keep their title bars free of buttons and show
// the splash at once. A platform the user chose with QT_QPA_PLATFORM stays;
// when that is native Wayland, Qt draws no window decorations, so that the
// message boxes and the open dialog have no buttons that do nothing either.
void ChooseWindowSystem();

// Why no window can open, or nothing when one can: asked before the
// QApplication, which ends the program with an abort when it finds no
// display. Windows always has its desktop.
std::string NoWindowSystem();

// The colour the server paints a window of the program in before its first
// paint: the window colour of its palette.
QColor ServerBackground(const QWidget* window);

}  // namespace forms
