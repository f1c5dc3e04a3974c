// A window's own context menu: a right click anywhere in it, Shift+F10 or
// the Menu key open it. In a single-line edit its items stand above the
// edit's own, after a separator. The window's items are asked for anew at
// each opening, so their enabled state is that of the moment.
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace forms {

struct TMenuItem {
  std::string Caption;  // "&" marks the access key
  bool Enabled = true;
  std::function<void()> OnClick;  // runs through Guard()
};

using TMenuItems = std::function<std::vector<TMenuItem>()>;

// For the window and every control in it at the time of the call.
void InstallContextMenu(QWidget* window, TMenuItems items);

}  // namespace forms
