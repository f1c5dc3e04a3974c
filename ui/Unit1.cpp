/*
 * Shows the clock, the start time and the working time of a session in a small black window. The
 * constructor builds the fields and starts the timer; showing the window sets the start time, and
 * each tick renews the clock and, while the window is visible, the working time and the session's
 * record on disk. The times pass through the shared common::AppState(). The handlers reach the
 * window through TimeForm, so it must be set before they run.
 */
#include "ui/Unit1.h"

#include <QWidget>

#include "common/AppState.h"
#include "forms/Accessible.h"
#include "forms/Label.h"
#include "forms/Text.h"
#include "session/Session.h"
#include "store/CutPath.h"
#include "ui/Recovery.h"
#include "ui/Unit2.h"

TTimeForm* TimeForm = nullptr;

namespace {

forms::TLabel* YellowLabel(QWidget* parent, int left, int top, int width,
                           const std::string& caption) {
  auto* label = new forms::TLabel(parent, left, top, width, 13, caption);
  label->setFont(forms::MakeFont("MS Sans Serif", 11, true, true));
  label->SetTextColor(Qt::yellow);
  return label;
}

// The asterisks stand until a handler sets a time; for the working time that is the first tick
// with the window visible.
forms::TEdit* DisplayEdit(QWidget* parent, int left, int top, int width) {
  auto* edit = new forms::TEdit(parent, left, top, width, 17, "**:**");
  edit->setReadOnly(true);
  edit->SetAutoSelect(false);
  edit->SetBorder(false);
  edit->setFont(forms::MakeFont("MS Sans Serif", 11));
  edit->SetColors(Qt::white, Qt::black);
  return edit;
}

// A text set again unchanged would reach a screen reader as new text, and
// with the clock's field focused it would read the time at every tick.
void ShowText(forms::TEdit* edit, const std::string& text) {
  if (edit->Text() != text) edit->SetText(text);
}

}  // namespace

// The application object deletes its windows; the instance must not
// outlive the window it names.
TTimeForm::~TTimeForm() {
  // The test keeps the pointer when it already names another window.
  if (TimeForm == this) TimeForm = nullptr;
}

TTimeForm::TTimeForm() {
  SetCaption("Horalind");
  SetDesignedPosition(215, 601);
  SetClientSize(470, 42);
  SetColor(Qt::black);
  SetFormFont(forms::MakeFont("MS Sans Serif", 11));

  forms::TLabel* clockLabel = YellowLabel(this, 16, 16, 31, "Uhr:");
  forms::TLabel* startLabel = YellowLabel(this, 120, 16, 58, "Startzeit:");
  forms::TLabel* workingLabel = YellowLabel(this, 250, 16, 70, "Arbeitszeit:");

  ClockEdit = DisplayEdit(this, 64, 16, 41);
  StartEdit = DisplayEdit(this, 186, 15, 39);
  WorkingEdit = DisplayEdit(this, 328, 15, 41);
  ManagerButton = new forms::TButton(this, 384, 11, 75, 20, "Manager");
  forms::LabelFor(clockLabel, ClockEdit);
  forms::LabelFor(startLabel, StartEdit);
  forms::LabelFor(workingLabel, WorkingEdit);
  QWidget::setTabOrder(ClockEdit, StartEdit);
  QWidget::setTabOrder(StartEdit, WorkingEdit);
  QWidget::setTabOrder(WorkingEdit, ManagerButton);

  ManagerButton->OnClick = [this] { ManagerButtonClick(); };
  OnShow = [this] { FormShow(); };

  // Runs until the program ends, shown or hidden.
  Timer1 = std::make_unique<forms::TTimer>(this, 5000, true);
  Timer1->OnTimer = [this] { Timer1Timer(); };
}

void TTimeForm::FormShow() {
  auto& s = common::AppState();
  // The sample comes first because the start time and LastMinute are copied from it: at 9:05 the
  // start becomes 9 and 5, and LastMinute 5. Showing the window again replaces all three.
  session::SampleClock();
  s.LastMinute = s.ClockMinute;
  s.StartHour = s.ClockHour;
  s.StartMinute = s.ClockMinute;
  ShowText(TimeForm->StartEdit, session::TimeText(s.StartHour, s.StartMinute));
  TimeForm->SetCaption("Horalind - " + store::CutPath(s.DatabaseFileName));
  ShowText(TimeForm->ClockEdit, session::TimeText(s.ClockHour, s.ClockMinute));
}

void TTimeForm::Timer1Timer() {
  auto& s = common::AppState();
  session::SampleClock();
  // The clock field is renewed while the window is hidden too.
  ShowText(TimeForm->ClockEdit, session::TimeText(s.ClockHour, s.ClockMinute));
  // Working time counts only while the session's window is shown.
  if (!TimeForm->Visible()) return;
  session::AdvanceWorkTime();
  ShowText(TimeForm->WorkingEdit, session::TimeText(s.WorkHours, s.WorkMinutes));
  // This follows SampleClock because the record takes its last counted time from that sample; a
  // tick that changes nothing a stop would save writes nothing.
  RunningSessionTicked();
}

void TTimeForm::ManagerButtonClick() {
  // The button toggles the manager window and leaves this one, and so its counting, as it is.
  if (ManagerForm->Visible())
    ManagerForm->Hide();
  else
    ManagerForm->Show();
}
