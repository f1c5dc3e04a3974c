// In every window the control with the keyboard focus is marked, from the
// window's first show on and at every stop of the tab order, with a mark that
// stands out at least 3:1 from what it is drawn over.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QFocusFrame>
#include <QImage>
#include <QRegion>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/AppState.h"
#include "gallery/Windows.h"
#include "store/Store.h"
#include "support/HoralindFixture.h"

namespace {

double Luminance(QRgb rgb) {
  auto linear = [](int v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(qRed(rgb)) + 0.7152 * linear(qGreen(rgb)) + 0.0722 * linear(qBlue(rgb));
}

double Contrast(QRgb a, QRgb b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Windows with at least one control that takes the focus; the splash has none.
const std::vector<std::string> kWindows = {"ManagerForm",    "CreateDatabaseForm",
                                           "TimeForm",       "UserNumberForm",
                                           "TimetableForm",  "HelpForm",
                                           "AboutBox",       "RecordEditForm"};

class FocusMarkTest : public testsupport::HoralindTest,
                      public ::testing::WithParamInterface<std::string> {
 protected:
  // Shows the window as the program does; the browser on a file with records.
  forms::TForm* ShowWindow(const std::string& name) {
    forms::TForm* form = layout::ProgramWindows().at(name).Form;
    if (name == "TimetableForm") {
      const std::string file = dir.File("ZEIT.TDB");
      EXPECT_EQ(store::CreateDatabaseFile(file), 0);
      store::AppendRecord(file, {7, 8, 15, 12, 30, 21, 12, 26});
      store::AppendRecord(file, {7, 13, 0, 17, 5, 21, 12, 26});
      common::AppState().DatabaseFileName = file;
      ManagerForm->TimetableButton->setEnabled(true);
      ManagerForm->TimetableButton->Click();
    } else if (name == "RecordEditForm") {
      // As the manager window's context menu opens it, a database chosen.
      common::AppState().DatabaseFileName = dir.File("ZEIT.TDB");
      ManagerForm->AddMenuItemClick();
    } else {
      form->Show();
    }
    EXPECT_TRUE(form->Visible());
    // Keys reach only the active window.
    QApplication::setActiveWindow(form);
    return form;
  }

  // The lowest contrast between the mark as drawn around the focus control
  // and what the same pixels show without it; 0 when there is no mark.
  static double MarkContrast(forms::TForm* form, QWidget* control, std::string& why) {
    forms::TFocusMark* mark = form->FocusMark();
    // The edit of a spin edit is marked with its arrows.
    if (auto* spin = dynamic_cast<forms::TSpinEdit*>(control->parentWidget())) control = spin;
    if (!mark || !mark->isVisible() || mark->widget() != control) {
      why = "no mark around the control";
      return 0;
    }
    const QRect inner(control->mapTo(form, QPoint(0, 0)), control->size());
    const QRect outer(mark->mapTo(form, QPoint(0, 0)), mark->size());
    if (!(outer.left() < inner.left() && outer.top() < inner.top() &&
          outer.right() > inner.right() && outer.bottom() > inner.bottom())) {
      why = "the mark does not run round the control";
      return 0;
    }
    const QImage marked = form->grab().toImage();
    mark->hide();
    const QImage plain = form->grab().toImage();
    mark->show();
    double lowest = 1e9;
    const QRegion ring = QRegion(outer) - QRegion(inner);
    for (const QRect& r : ring)
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
          if (!marked.rect().contains(x, y)) continue;
          lowest = std::min(lowest, Contrast(marked.pixel(x, y), plain.pixel(x, y)));
        }
    return lowest;
  }
};

TEST_P(FocusMarkTest, FocusControlIsMarkedFromTheFirstShowAndAtEveryTabStop) {
  forms::TForm* form = ShowWindow(GetParam());
  QWidget* first = form->focusWidget();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first, form) << "no control has the focus at the first show";

  std::vector<QWidget*> visited;
  double lowest = 1e9;
  QWidget* control = first;
  do {
    SCOPED_TRACE(control->metaObject()->className() + (" " + control->objectName().toStdString()));
    std::string why;
    const double contrast = MarkContrast(form, control, why);
    EXPECT_GE(contrast, 3.0) << why;
    lowest = std::min(lowest, contrast);
    visited.push_back(control);
    QTest::keyClick(control, Qt::Key_Tab);
    control = form->focusWidget();
    ASSERT_NE(control, nullptr);
  } while (control != first && visited.size() < 20);
  EXPECT_EQ(control, first) << "Tab does not come round to the first control";
  RecordProperty("tab_stops", static_cast<int>(visited.size()));
  RecordProperty("lowest_contrast_x100", static_cast<int>(lowest * 100));
}

INSTANTIATE_TEST_SUITE_P(Windows, FocusMarkTest, ::testing::ValuesIn(kWindows),
                         [](const auto& info) { return info.param; });

}  // namespace

namespace {

// Paint events a widget receives while it is watched.
class TPaintCount : public QObject {
 public:
  explicit TPaintCount(QWidget* widget) { widget->installEventFilter(this); }
  int Count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++Count;
    return false;
  }
};

// Two windows shown, as the manager and the clock window are during a
// session: only the active one shows its mark, and the mark comes and goes
// with the activation, repainted without anything else happening.
TEST_F(FocusMarkTest, OnlyTheActiveWindowShowsItsMark) {
  forms::TForm* manager = ShowWindow("ManagerForm");
  forms::TForm* clock = ShowWindow("TimeForm");
  std::string why;
  for (int round = 0; round < 2; ++round) {
    forms::TForm* active = round == 0 ? manager : clock;
    forms::TForm* behind = round == 0 ? clock : manager;
    SCOPED_TRACE(round == 0 ? "manager active" : "clock window active");
    ASSERT_NE(behind->FocusMark(), nullptr);
    TPaintCount repainted(behind->FocusMark());
    QApplication::setActiveWindow(active);
    QApplication::processEvents();
    ASSERT_TRUE(active->isActiveWindow());
    EXPECT_GT(repainted.Count, 0) << "the mark of the window left behind is not repainted";
    EXPECT_GE(MarkContrast(active, active->focusWidget(), why), 3.0) << why;
    // Drawn or not, the same pixels: the ring is not there.
    EXPECT_DOUBLE_EQ(MarkContrast(behind, behind->focusWidget(), why), 1.0) << why;
  }
}

}  // namespace
