// A window of the program. Unlike a plain QWidget it keeps its own shown
// state, runs OnShow/OnHide only on a real change of that state, brings itself
// to the front on every Show, has a fixed border and ignores the window
// manager's close request.
//
// Qt's own show()/hide()/setVisible() go the same way as Show()/Hide(): they
// keep the shown state and run the handlers, so there is no second path.
#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

#include "forms/Buttons.h"
#include "forms/FocusMark.h"

namespace forms {

enum class TFormPosition { Designed, ScreenCenter };

class TForm : public QWidget {
 public:
  TForm();
  ~TForm() override;

  void SetCaption(const std::string& caption);
  std::string Caption() const;
  // Fixed border: the client area cannot be resized.
  void SetClientSize(int width, int height);
  void SetDesignedPosition(int left, int top);
  void SetFormPosition(TFormPosition position);
  void SetColor(const QColor& color);
  void SetFormFont(const QFont& font);

  // Visible and in front; OnShow runs only on the change hidden -> shown.
  void Show();
  // OnHide runs on the change shown -> hidden.
  void Hide();
  // A form other than the main form hides; the main form ends the program.
  void Close();
  void BringToFront();
  // Paints the form and all its controls now, without the event loop.
  void RepaintNow();
  // The mark around the control with the focus; nullptr before the first.
  TFocusMark* FocusMark() const { return focusMark_; }
  // The shown state as Show and Hide set it.
  bool Visible() const { return shown_; }

  // Enter presses the default button unless a button has the focus;
  // Escape presses the cancel button.
  void SetDefaultButton(TButton* button) { defaultButton_ = button; }
  void SetCancelButton(TButton* button) { cancelButton_ = button; }
  TButton* DefaultButton() const { return defaultButton_; }
  TButton* CancelButton() const { return cancelButton_; }

  // Qt's show()/hide() land here and take the way of Show()/Hide().
  void setVisible(bool visible) override;

  std::function<void()> OnShow;
  std::function<void()> OnHide;

 protected:
  void closeEvent(QCloseEvent* event) override;  // a window manager's close is ignored
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool focusNextPrevChild(bool next) override;  // a disabled focus goes to the form

 private:
  // The platform window itself, without the shown state.
  void SetWindowVisible(bool visible);
  void Unminimise();
  // Puts the focus mark around the form's focus control, or hides it.
  void MarkFocus();
  QPointer<TFocusMark> focusMark_;
  bool shown_ = false;
  bool settingWindow_ = false;
  // Asked the platform for activation and heard nothing back yet.
  bool activationRequested_ = false;
  TFormPosition position_ = TFormPosition::Designed;
  // Buttons of the form, children of it.
  QPointer<TButton> defaultButton_;
  QPointer<TButton> cancelButton_;
};

// The form a control lives on.
TForm* ParentForm(QWidget* control);

// Moves a window, frame included, to the middle of the primary screen.
void CentreOnScreen(QWidget* window);

}  // namespace forms
