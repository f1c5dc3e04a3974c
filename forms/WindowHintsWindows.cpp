// The window hints on Windows: the system honours Qt's window flags, so a
// title bar without buttons and a fixed frame need no call of their own, and
// there is no window system to choose.
#include "forms/WindowHints.h"

#include <QPalette>
#include <QWidget>

namespace forms {

void KeepTitleOnly(QWidget* window) {
  if (!window) return;
  Qt::WindowFlags flags = window->windowFlags();
  flags &= ~(Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint);
  flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint;
  // Setting flags hides a shown window; they are set before the first show.
  if (flags != window->windowFlags()) window->setWindowFlags(flags);
}

void PlainOnWayland(QWidget*) {}

void KeepPlaceOnWayland(QWidget*, int, int) {}

void ChooseWindowSystem() {}

std::string NoWindowSystem() { return {}; }

QColor ServerBackground(const QWidget* window) {
  return window->palette().color(QPalette::Window);
}

}  // namespace forms
