// Windows with their own shown state.
#include "forms/Forms.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QScreen>
#include <QWindow>

namespace forms {

namespace {

void CentreOnScreen(QWidget* window) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame = window->frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  if (frame.topLeft() != window->frameGeometry().topLeft()) window->move(frame.topLeft());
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
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {}

TForm::~TForm() = default;

void TForm::SetCaption(const std::string& caption) { setWindowTitle(Q(caption)); }

std::string TForm::Caption() const { return S(windowTitle()); }

void TForm::SetClientSize(int width, int height) { setFixedSize(width, height); }

void TForm::SetDesignedPosition(int left, int top) { move(left, top); }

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
    show();
    // The frame's size may be known only now.
    if (centred) CentreOnScreen(this);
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
  hide();
}

void TForm::Close() {
  if (Application && Application->MainForm() == this)
    Application->Terminate();
  else
    Hide();
}

void TForm::BringToFront() {
  if (!isVisible()) return;
  // The offscreen platform keeps no window order and warns at every raise.
  static const bool hasWindowOrder = QGuiApplication::platformName() != "offscreen";
  if (hasWindowOrder) raise();
  // One request until the platform answers: asking again at every show of
  // a run of shows costs a round trip each on X11.
  if (!isActiveWindow() && !activationRequested_) {
    activationRequested_ = true;
    activateWindow();
  }
}

void TForm::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange) activationRequested_ = false;
  QWidget::changeEvent(event);
}

void TForm::RepaintNow() {
  // A window the platform has not exposed yet paints nothing, so let its
  // exposure arrive first; user input stays queued. The exposure of a newly
  // mapped window paints all of it at once, and then that was the repaint.
  if (QWindow* w = windowHandle(); w && isVisible() && !w->isExposed()) {
    TPaintSeen painted(this);
    QElapsedTimer waited;
    waited.start();
    while (!w->isExposed() && waited.elapsed() < 1000)
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    if (painted.Seen()) return;
  }
  repaint();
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
