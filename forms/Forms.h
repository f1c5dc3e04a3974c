// A small forms library on Qt Widgets: the application object, windows with
// their own shown state, and the controls the program's windows need.
//
// Every event handler (OnShow, OnHide, OnClick, OnTimer, OnChange) is entered
// through Guard(), which turns a strict step's EInOutError into the default
// error report, so a failure ends the handler and the program goes on.
#pragma once

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTimer;
class QFileDialog;

namespace forms {

// UTF-8 std::string <-> QString.
QString Q(const std::string& s);
std::string S(const QString& s);

// Runs an event handler; failures become the default error report.
void Guard(const std::function<void()>& handler);

// "MS Sans Serif" and "Arial" fall back to the desktop's sans fonts.
QFont MakeFont(const std::string& family, int pixelHeight, bool bold = false,
               bool italic = false);

class TForm;

class TApplication {
 public:
  // A QApplication must exist. Installs the real message box presenter and
  // sets Title to the program file's name.
  TApplication();
  // Destroys every form, newest first.
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Creates a form, hidden; the first one created is the main form.
  template <class T>
  void CreateForm(T*& ref) {
    ref = new T();
    Register(ref);
  }
  TForm* MainForm() const { return forms_.empty() ? nullptr : forms_.front(); }
  const std::vector<TForm*>& Forms() const { return forms_; }

  // Shows the main form, then handles events until Terminate().
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }

  // The default error report: caption Title, error icon, OK, and the
  // failure's standard text followed by a full stop.
  void ShowException(const std::exception& e);

  std::string Title;

 private:
  void Register(TForm* form);
  std::vector<TForm*> forms_;
  bool terminated_ = false;
};

// The one application object of the run (set by TApplication's constructor).
extern TApplication* Application;

class TButton;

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
  // The shown state as Show and Hide set it.
  bool Visible() const { return shown_; }

  // Enter presses the default button unless a button has the focus;
  // Escape presses the cancel button.
  void SetDefaultButton(TButton* button) { defaultButton_ = button; }
  void SetCancelButton(TButton* button) { cancelButton_ = button; }
  TButton* DefaultButton() const { return defaultButton_; }
  TButton* CancelButton() const { return cancelButton_; }

  std::function<void()> OnShow;
  std::function<void()> OnHide;

 protected:
  void closeEvent(QCloseEvent* event) override;  // a window manager's close is ignored
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool focusNextPrevChild(bool next) override;  // a disabled focus goes to the form

 private:
  bool shown_ = false;
  // Asked the platform for activation and heard nothing back yet.
  bool activationRequested_ = false;
  TFormPosition position_ = TFormPosition::Designed;
  TButton* defaultButton_ = nullptr;
  TButton* cancelButton_ = nullptr;
};

// The form a control lives on.
TForm* ParentForm(QWidget* control);

class TLabel : public QLabel {
 public:
  TLabel(QWidget* parent, int left, int top, int width, int height,
         const std::string& caption);
  void SetCaption(const std::string& caption);
  std::string Caption() const;
  void SetTextColor(const QColor& color);
};

class TEdit : public QLineEdit {
 public:
  TEdit(QWidget* parent, int left, int top, int width, int height,
        const std::string& text = "");
  std::string Text() const;
  void SetText(const std::string& text);
  void SetColors(const QColor& text, const QColor& background);
  void SetBorder(bool on);
  // Off: entering the edit leaves the text unselected.
  void SetAutoSelect(bool on);

 protected:
  void focusInEvent(QFocusEvent* event) override;

 private:
  bool autoSelect_ = true;
};

enum class TGlyphKind { None, OK, Cancel, Close, Help, ArrowUp, ArrowDown };
// A glyph drawn in code; disabled gives the greyed second image.
QPixmap StandardGlyph(TGlyphKind kind, bool disabled = false);

// OK: default button of its form. Cancel: cancel button of its form.
// Close: pressing it closes its form (after OnClick, if one is set).
enum class TBitBtnKind { Custom, OK, Cancel, Close };

class TButton : public QPushButton {
 public:
  // "&" in the caption marks the access key.
  TButton(QWidget* parent, int left, int top, int width, int height,
          const std::string& caption, TBitBtnKind kind = TBitBtnKind::Custom);
  std::string Caption() const;
  TBitBtnKind Kind() const { return kind_; }
  void SetGlyph(const QPixmap& normal, const QPixmap& disabled = QPixmap());
  // A press as the user makes it: OnClick through the guard, then the kind's action.
  void Click();
  std::function<void()> OnClick;

 private:
  TBitBtnKind kind_;
};

// A flat button with a glyph of two images (normal and disabled).
class TSpeedButton : public QToolButton {
 public:
  TSpeedButton(QWidget* parent, int left, int top, int width, int height);
  void SetGlyph(const QPixmap& normal, const QPixmap& disabled);
  void Click();
  std::function<void()> OnClick;
};

class TPanel : public QFrame {
 public:
  TPanel(QWidget* parent, int left, int top, int width, int height);
};

// An etched horizontal line at the bottom of its area.
class TBevel : public QFrame {
 public:
  TBevel(QWidget* parent, int left, int top, int width, int height);
};

class TImage : public QLabel {
 public:
  TImage(QWidget* parent, int left, int top, int width, int height,
         const QPixmap& picture);
};

// A horizontal bar, black on white, with the percentage in its middle.
class TGauge : public QWidget {
 public:
  TGauge(QWidget* parent, int left, int top, int width, int height);
  void SetMinValue(int v);
  void SetMaxValue(int v);
  int MinValue() const { return min_; }
  int MaxValue() const { return max_; }
  // Kept within min..max; a changed percentage repaints at once.
  void SetProgress(int v);
  int Progress() const { return progress_; }
  int PercentDone() const;
  // The percentage drawn by each paint, oldest first.
  const std::vector<int>& PaintedPercents() const { return painted_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int min_ = 0, max_ = 100, progress_ = 0;
  std::vector<int> painted_;
};

// A numeric edit with up and down arrows. The text is free while the user
// types; it is brought into range when the edit loses the focus or an arrow
// is used.
class TSpinEdit : public QWidget {
 public:
  TSpinEdit(QWidget* parent, int left, int top, int width, int height);
  void SetRange(int min, int max);
  void SetIncrement(int step);
  // The text as a whole number, or MinValue when it is none.
  int Value() const;
  void SetValue(int v);  // clamped
  std::string Text() const;
  void SetText(const std::string& text);
  QLineEdit* Editor() const { return edit_; }
  QToolButton* UpArrow() const { return up_; }
  QToolButton* DownArrow() const { return down_; }
  void StepBy(int steps);

 private:
  void Normalize();
  QLineEdit* edit_;
  QToolButton* up_;
  QToolButton* down_;
  int min_ = 0, max_ = 100, step_ = 1;
};

// A periodic timer whose ticks arrive through the event loop.
class TTimer {
 public:
  explicit TTimer(QWidget* owner, int intervalMs = 1000, bool enabled = true);
  ~TTimer();
  void SetInterval(int ms);
  int Interval() const;
  void SetEnabled(bool on);
  bool Enabled() const;
  // One tick now, as the event loop would deliver it (tests).
  void Fire();
  std::function<void()> OnTimer;

 private:
  QTimer* timer_;
};

// The open-file dialog. Filter is "label|pattern|label|pattern...", the
// filter index counts from 1. The chosen name stays for the next use.
class TOpenDialog {
 public:
  explicit TOpenDialog(QWidget* owner);
  ~TOpenDialog();
  std::string Filter;
  int FilterIndex = 1;
  std::string FileName;
  // Modal; true on OK with FileName the full path of the chosen file.
  bool Execute();

  // Test seam: replaces the real dialog; the hook may set FileName.
  using TExecuteHook = std::function<bool(TOpenDialog&)>;
  static TExecuteHook SetExecuteHook(TExecuteHook hook);

  // The real dialog (created on first use), for tests of its set-up.
  QFileDialog* Dialog();
  // Applies Filter and FilterIndex to the real dialog.
  void PrepareDialog();

 private:
  QWidget* owner_;
  QFileDialog* dialog_ = nullptr;
};

}  // namespace forms
