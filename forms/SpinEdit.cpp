// The numeric edit with up and down arrows.
#include "forms/SpinEdit.h"

#include <QAccessible>
#include <QInputMethodEvent>
#include <QFocusEvent>
#include <QKeyEvent>

#include <algorithm>

#include "common/Text.h"
#include "forms/Text.h"

namespace forms {

namespace {

// Up and Down step by one, Page Up and Page Down by ten, as in QSpinBox.
int StepsOf(int key) {
  switch (key) {
    case Qt::Key_Up: return 1;
    case Qt::Key_Down: return -1;
    case Qt::Key_PageUp: return 10;
    case Qt::Key_PageDown: return -10;
    default: return 0;
  }
}

// The editor tells its spin edit when the user leaves it and when the arrow
// keys step the value.
class TSpinEditor : public QLineEdit {
 public:
  TSpinEditor(QWidget* parent, std::function<void()> left, std::function<void(int)> step)
      : QLineEdit(parent), left_(std::move(left)), step_(std::move(step)) {}
  // The spin edit goes before its editor; a focus change during the rest of
  // the teardown must not call back into it.
  void Detach() {
    left_ = nullptr;
    step_ = nullptr;
  }

 protected:
  void focusOutEvent(QFocusEvent* event) override {
    QLineEdit::focusOutEvent(event);
    // Only leaving the field counts; the window losing activation, or a
    // popup opening, keeps the focus in it.
    if (left_ && event->reason() != Qt::ActiveWindowFocusReason &&
        event->reason() != Qt::PopupFocusReason)
      left_();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (const int steps = StepsOf(event->key())) {
      if (step_) step_(steps);
      event->accept();
      return;
    }
    // Return and Enter are ignored here and so reach the form's default button.
    QLineEdit::keyPressEvent(event);
  }

 private:
  std::function<void()> left_;
  std::function<void(int)> step_;
};

constexpr int kArrowWidth = 15;

long long Clamp(long long v, int min, int max) { return std::max<long long>(std::min<long long>(v, max), min); }

}  // namespace

TSpinEdit::TSpinEdit(QWidget* parent, int left, int top, int width, int height)
    : QWidget(parent) {
  setGeometry(left, top, width, height);
  edit_ = new TSpinEditor(
      this, [this] { Normalize(); }, [this](int steps) { StepBy(steps); });
  edit_->setGeometry(0, 0, width - kArrowWidth, height);
  edit_->setText(QString::number(min_));

  up_ = new QToolButton(this);
  down_ = new QToolButton(this);
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  up_->setGeometry(width - kArrowWidth, 0, kArrowWidth, height / 2);
  down_->setGeometry(width - kArrowWidth, height / 2, kArrowWidth, height - height / 2);
  for (QToolButton* arrow : {up_, down_}) {
    arrow->setFocusPolicy(Qt::NoFocus);
    arrow->setAutoRepeat(true);
  }
  connect(up_, &QToolButton::clicked, this, [this] { StepBy(1); });
  connect(down_, &QToolButton::clicked, this, [this] { StepBy(-1); });
  // The arrows show no text; a screen reader needs words for them.
  up_->setAccessibleName(QStringLiteral("Erhöhen"));
  down_->setAccessibleName(QStringLiteral("Verringern"));
  connect(edit_, &QLineEdit::textChanged, this, [this] {
    if (!QAccessible::isActive()) return;
    QAccessibleValueChangeEvent changed(this, Value());
    QAccessible::updateAccessibility(&changed);
  });

  // The spin edit itself has the keyboard, as a QSpinBox has, so that a
  // screen reader meets a spin button with its value, not a bare text; the
  // editor shows the caret and gets the keys handed on.
  setFocusPolicy(Qt::StrongFocus);
  // A click into the text gives the keys to the spin edit, and the editor
  // is drawn as having them.
  edit_->setFocusProxy(this);
  setAttribute(Qt::WA_InputMethodEnabled);
}

// Straight to the editor, not through the application: a key the editor
// leaves must not come back to the spin edit as its parent.
bool TSpinEdit::Forward(QEvent* event) { return static_cast<QObject*>(edit_)->event(event); }

void TSpinEdit::focusInEvent(QFocusEvent* event) {
  Forward(event);
  QWidget::focusInEvent(event);
}

void TSpinEdit::focusOutEvent(QFocusEvent* event) {
  Forward(event);
  QWidget::focusOutEvent(event);
}

void TSpinEdit::keyPressEvent(QKeyEvent* event) {
  // Return and Enter, which the editor leaves, go on to the form.
  event->ignore();
  Forward(event);
  if (!event->isAccepted()) QWidget::keyPressEvent(event);
}

void TSpinEdit::keyReleaseEvent(QKeyEvent* event) { Forward(event); }

void TSpinEdit::inputMethodEvent(QInputMethodEvent* event) { Forward(event); }

QVariant TSpinEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
  return edit_->inputMethodQuery(query);
}

TSpinEdit::~TSpinEdit() { static_cast<TSpinEditor*>(edit_)->Detach(); }

void TSpinEdit::SetRange(int min, int max) {
  min_ = min;
  max_ = max;
}

void TSpinEdit::SetIncrement(int step) { step_ = step; }

int TSpinEdit::Value() const {
  return common::WholeNumber(S(edit_->text())).value_or(min_);
}

void TSpinEdit::SetValue(int v) { edit_->setText(QString::number(Clamp(v, min_, max_))); }

std::string TSpinEdit::Text() const { return S(edit_->text()); }

void TSpinEdit::SetText(const std::string& text) { edit_->setText(Q(text)); }

void TSpinEdit::StepBy(int steps) {
  Normalize();
  SetValue(static_cast<int>(Clamp(static_cast<long long>(Value()) +
                                      static_cast<long long>(steps) * step_,
                                  min_, max_)));
}

void TSpinEdit::Normalize() {
  auto number = common::WholeNumber(S(edit_->text()));
  const QString text = QString::number(number ? Clamp(*number, min_, max_) : min_);
  if (edit_->text() != text) edit_->setText(text);
}

}  // namespace forms
