// Every window and every control where the layout puts it, and no control
// that the layout does not know.
#include <gtest/gtest.h>

#include <QFocusFrame>
#include <QLabel>
#include <QRect>

#include <set>
#include <string>
#include <vector>

#include "gallery/LayoutTable.h"
#include "gallery/Windows.h"
#include "support/HoralindFixture.h"

namespace {

// Rectangles are compared as text so that a failure prints readable numbers: a button at 8, 12 of
// 169 by 25 becomes "8, 12, 169 x 25".
std::string Describe(const QRect& r) {
  return std::to_string(r.left()) + ", " + std::to_string(r.top()) + ", " +
         std::to_string(r.width()) + " x " + std::to_string(r.height());
}

// The names come from the table and not from the running program, so a window that start-up did
// not create fails its test instead of dropping out of the list.
std::vector<std::string> WindowNames() {
  std::vector<std::string> names;
  for (const auto& row : layout::kDesigned)
    if (std::string(row.Window) == row.Control) names.push_back(row.Window);
  return names;
}

class LayoutTest : public testsupport::HoralindTest,
                   public ::testing::WithParamInterface<std::string> {
 protected:
  // The control a row names, or nullptr; parent is the widget it must sit in.
  QWidget* Find(const layout::TWindow& window, std::string name, QWidget*& parent) {
    // Set before any return, so the caller has a parent even when the control is not found.
    parent = window.Form;
    if (auto slash = name.find('/'); slash != std::string::npos) {
      // "Panel1/UserEdit" is split into the panel "Panel1" and the name "UserEdit". An unknown
      // panel ends the search.
      auto panel = window.Controls.find(name.substr(0, slash));
      if (panel == window.Controls.end()) return nullptr;
      parent = panel->second;
      name = name.substr(slash + 1);
    }
    if (name.size() > 2 && name.front() == '"') {
      // Drops the two quotes: "Uhr:" in quotes has six characters, and the four from index 1
      // remain.
      const QString caption = QString::fromStdString(name.substr(1, name.size() - 2));
      // Only direct children count, so a label with the same caption deeper inside a panel is not
      // taken for this one.
      for (QLabel* label : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (label->text() == caption) return label;
      return nullptr;
    }
    // The map knows no panels, so a control in the wrong one is still found here; the caller's
    // parent check reports it.
    auto it = window.Controls.find(name);
    return it == window.Controls.end() ? nullptr : it->second;
  }
};

TEST_P(LayoutTest, WindowAndControlsWhereDesigned) {
  const std::string name = GetParam();
  const auto windows = layout::ProgramWindows();
  const auto found = windows.find(name);
  ASSERT_NE(found, windows.end()) << name << " is not created by the start-up";
  const layout::TWindow& window = found->second;

  std::set<QWidget*> placed;
  std::set<QWidget*> containers{window.Form};
  for (const auto& row : layout::kDesigned) {
    if (name != row.Window) continue;
    const QRect designed(row.Left, row.Top, row.Width, row.Height);
    if (name == row.Control) {
      EXPECT_EQ(window.Form->size(), designed.size()) << name << ": client area";
      // A centred window's position depends on the screen, so only its size is checked.
      if (row.Left != layout::kCentred) {
        EXPECT_EQ(window.Form->pos(), designed.topLeft()) << name << ": screen position";
      }
      continue;
    }
    QWidget* parent = nullptr;
    QWidget* control = Find(window, row.Control, parent);
    if (!control) {
      ADD_FAILURE() << name << ": no control " << row.Control;
      continue;
    }
    // Recorded before the checks, so a misplaced control is reported once and not again as one
    // without a row.
    placed.insert(control);
    if (std::string(row.Control).find('/') != std::string::npos) containers.insert(parent);
    EXPECT_EQ(control->parentWidget(), parent) << name << ": " << row.Control << " in the wrong parent";
    EXPECT_EQ(Describe(control->geometry()), Describe(designed)) << name << ": " << row.Control;
  }

  // Whatever sits in the window or in one of its panels has a row.
  for (QWidget* container : containers)
    for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // A child that is a window of its own is not laid out inside this one.
      if (child->isWindow() || placed.count(child)) continue;
      // The focus mark follows the focus; it is no control of the layout.
      if (qobject_cast<QFocusFrame*>(child)) continue;
      ADD_FAILURE() << name << ": a " << child->metaObject()->className() << " at "
                    << Describe(child->geometry()) << " has no place in the layout";
    }
}

// The window name becomes the test's name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Windows, LayoutTest, ::testing::ValuesIn(WindowNames()),
                         [](const auto& info) { return info.param; });

}  // namespace
