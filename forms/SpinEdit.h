// The spin edit of the old forms library: a numeric edit with up and down
// arrows whose text stays free while the user types and is brought into range
// only when the focus really leaves the field or an arrow is used (QSpinBox
// would fix the text at every key). Up and Down step by one, Page Up and
// Page Down by ten.
#pragma once

#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

#include <string>

namespace forms {

class TSpinEdit : public QWidget {
 public:
  TSpinEdit(QWidget* parent, int left, int top, int width, int height);
  ~TSpinEdit() override;
  void SetRange(int min, int max);
  void SetIncrement(int step);
  int MinValue() const { return min_; }
  int MaxValue() const { return max_; }
  // The text as a whole number, or MinValue when it is none.
  int Value() const;
  void SetValue(int v);  // clamped
  std::string Text() const;
  void SetText(const std::string& text);
  QLineEdit* Editor() const { return edit_; }
  QToolButton* UpArrow() const { return up_; }
  QToolButton* DownArrow() const { return down_; }
  void StepBy(int steps);

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 private:
  bool Forward(QEvent* event);
  void Normalize();
  QLineEdit* edit_;
  QToolButton* up_;
  QToolButton* down_;
  int min_ = 0, max_ = 100, step_ = 1;
};

}  // namespace forms
