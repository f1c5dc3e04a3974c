// Windows with their own shown state.
#include "forms/Form.h"
#include "forms/WindowHints.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "forms/Application.h"
#include "forms/Buttons.h"
#include "forms/FocusMark.h"
#include "forms/SpinEdit.h"
#include "forms/Text.h"

namespace forms {

void CentreOnScreen(QWidget* window) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame = window->frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  if (frame.topLeft() != window->frameGeometry().topLeft()) window->move(frame.topLeft());
}

namespace {

// The first control of the form's tab order that Tab could reach now.
QWidget* FirstTabStop(QWidget* form) {
  for (QWidget* w = form->nextInFocusChain(); w && w != form; w = w->nextInFocusChain()) {
    if (w->window() != form) continue;
    if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(form) &&
        !w->focusProxy())
      return w;
  }
  return nullptr;
}

// Notes whether a widget was painted while it is installed.
class TPaintSeen : public QObject {
 public:
  explicit TPaintSeen(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
  ~TPaintSeen() override { widget_->removeEventFilter(this); }
  bool Seen() const { return seen_; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) seen_ = true;
    return false;
  }

 private:
  QWidget* widget_;
  bool seen_ = false;
};

}  // namespace

TForm::TForm()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  // Fixed size, no title-bar buttons: the window can only be moved.
  KeepTitleOnly(this);
  // The focus moves by keys, clicks and the program's own steps alike.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (!now || now->window() == this) MarkFocus();
  });
}

namespace {
// The form raised last, while nothing has changed the window order since: a
// run of shows of one form then sends a single raise, not one round of the
// window manager's restacking per show.
TForm* raisedLast = nullptr;
}  // namespace

TForm::~TForm() {
  if (raisedLast == this) raisedLast = nullptr;
  // Deleting the controls moves the focus; the form is no form by then.
  disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void TForm::SetCaption(const std::string& caption) { setWindowTitle(Q(caption)); }

std::string TForm::Caption() const { return S(windowTitle()); }

void TForm::SetClientSize(int width, int height) { setFixedSize(width, height); }

void TForm::SetDesignedPosition(int left, int top) {
  move(left, top);
  // Natively on Wayland the compositor places windows; where it takes a
  // place from the program, the designed one.
  KeepPlaceOnWayland(this, left, top);
}

void TForm::SetFormPosition(TFormPosition position) { position_ = position; }

void TForm::SetColor(const QColor& color) {
  QPalette pal = palette();
  pal.setColor(QPalette::Window, color);
  setPalette(pal);
  setAutoFillBackground(true);
}

void TForm::SetFormFont(const QFont& font) { setFont(font); }

void TForm::Show() {
  if (!shown_) {
    // The state comes first, so that the show handler already sees the form
    // as shown and a failure in it still leaves the form shown.
    shown_ = true;
    Guard(OnShow);
    if (!shown_) return;  // the show handler hid the form again
    const bool centred = position_ == TFormPosition::ScreenCenter;
    if (centred) CentreOnScreen(this);
    // A form minimised before it was hidden would be mapped iconic again.
    Unminimise();
    PlainOnWayland(this);
    SetWindowVisible(true);
    // The frame's size may be known only now.
    if (centred) CentreOnScreen(this);
    // Qt would give the focus to the first control created; the tab order
    // decides. Taken over when the platform activates the window. An edit
    // is entered with its text selected, so that typing replaces it (an
    // edit without auto-select drops the selection when it is entered).
    if (QWidget* first = FirstTabStop(this)) {
      if (auto* edit = qobject_cast<QLineEdit*>(first)) edit->selectAll();
      if (auto* spin = dynamic_cast<TSpinEdit*>(first)) spin->Editor()->selectAll();
      first->setFocus(Qt::TabFocusReason);
    }
    // Marked at once, not only after the first Tab.
    MarkFocus();
  }
  BringToFront();
}

void TForm::Hide() {
  if (shown_) {
    shown_ = false;
    Guard(OnHide);
    if (shown_) return;  // the hide handler showed the form again
  }
  activationRequested_ = false;
  if (raisedLast == this) raisedLast = nullptr;
  SetWindowVisible(false);
}

void TForm::setVisible(bool visible) {
  if (settingWindow_) {
    QWidget::setVisible(visible);
    return;
  }
  if (visible)
    Show();
  else
    Hide();
}

void TForm::SetWindowVisible(bool visible) {
  settingWindow_ = true;
  QWidget::setVisible(visible);
  settingWindow_ = false;
}

void TForm::Close() {
  if (Application && Application->MainForm() == this)
    Application->Terminate();
  else
    Hide();
}

void TForm::Unminimise() {
  if (windowState() & Qt::WindowMinimized) {
    // Mapping the window again takes it out of the icon state.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raisedLast = nullptr;
    activationRequested_ = false;
  }
}

void TForm::BringToFront() {
  if (!isVisible()) return;
  // A minimised form counts as shown; bringing it to the front makes it
  // usable again, also where there is no task bar to restore it from.
  Unminimise();
  if (raisedLast != this) {
    raise();
    raisedLast = this;
  }
  // One request until the platform answers: asking again at every show of
  // a run of shows costs a round trip each on X11.
  // The active window answers from one pointer; a full check costs more,
  // and a run of shows asks thousands of times.
  if (QApplication::activeWindow() != this && !activationRequested_ && !isActiveWindow()) {
    activationRequested_ = true;
    activateWindow();
  }
}

void TForm::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange || event->type() == QEvent::WindowStateChange) {
    activationRequested_ = false;
    // Whatever became active, or the form's own minimising, may have
    // changed what stands in front.
    if (raisedLast == this || event->type() == QEvent::ActivationChange) raisedLast = nullptr;
    // The mark shows only while the form has the keyboard.
    if (event->type() == QEvent::ActivationChange && focusMark_) focusMark_->update();
  }
  QWidget::changeEvent(event);
}

void TForm::MarkFocus() {
  QWidget* control = focusWidget();
  if (control == this || (control && control->window() != this)) control = nullptr;
  // The edit inside a spin edit or combo box: the mark goes round the whole.
  for (QWidget* p = control ? control->parentWidget() : nullptr; p && p != this; p = p->parentWidget())
    if (dynamic_cast<TSpinEdit*>(p) || qobject_cast<QAbstractSpinBox*>(p) || qobject_cast<QComboBox*>(p))
      control = p;
  if (!control && !focusMark_) return;
  if (!focusMark_) focusMark_ = new TFocusMark(this);
  focusMark_->Mark(control);
}

void TForm::RepaintNow() {
  // A window the platform has not exposed yet paints nothing, so let its
  // exposure arrive first; user input stays queued. The exposure of a newly
  // mapped window paints all of it at once, and then that was the repaint.
  if (QWindow* w = windowHandle(); w && isVisible() && !w->isExposed()) {
    TPaintSeen painted(this);
    QElapsedTimer waited;
    waited.start();
    // Sleeps until the server answers instead of spinning, so that the
    // server has the processor meanwhile; the timer wakes the loop to look
    // at the bound.
    QTimer wake;
    wake.start(10);
    while (!w->isExposed() && waited.elapsed() < 1000)
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                      QEventLoop::WaitForMoreEvents);
    if (painted.Seen()) return;
  }
  repaint();
}

bool TForm::focusNextPrevChild(bool next) {
  // The control with the focus is being disabled: Qt would pass the focus
  // on to the next control, so that the next Space presses a button the
  // user never chose. The form itself keeps the keyboard instead, and keeps
  // it when it is activated again.
  if (QWidget* current = focusWidget(); current && current != this && !current->isEnabled()) {
    setFocus(Qt::OtherFocusReason);
    MarkFocus();
    return true;
  }
  return QWidget::focusNextPrevChild(next);
}

void TForm::closeEvent(QCloseEvent* event) {
  // Only the program's own steps close a window; "Beenden" ends the program.
  event->ignore();
}

void TForm::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      TButton* target = dynamic_cast<TButton*>(focusWidget());
      if (!target) target = defaultButton_;
      if (target) {
        target->Click();
        event->accept();
        return;
      }
      break;
    }
    case Qt::Key_Escape:
      if (cancelButton_) {
        cancelButton_->Click();
        event->accept();
        return;
      }
      break;
    default:
      break;
  }
  QWidget::keyPressEvent(event);
}

TForm* ParentForm(QWidget* control) {
  for (QWidget* w = control; w; w = w->parentWidget())
    if (auto* form = dynamic_cast<TForm*>(w)) return form;
  return nullptr;
}

}  // namespace forms
