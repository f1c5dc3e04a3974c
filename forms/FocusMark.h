// The mark around the control that has the keyboard focus: a solid ring
// outside the control, in black or white, whichever stands out more from
// what lies around it. Drawn from the form's first show on, for every kind of
// control, read-only and frameless edits included, which the style marks
// faintly or not at all. Only the active window shows its mark.
#pragma once

#include <QColor>
#include <QFocusFrame>

namespace forms {

class TFocusMark : public QFocusFrame {
 public:
  explicit TFocusMark(QWidget* parent);
  // Follows control, or hides for nullptr.
  void Mark(QWidget* control);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor colour_ = Qt::black;
};

}  // namespace forms
