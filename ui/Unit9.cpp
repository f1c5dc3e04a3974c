/*
 * Checks four typed texts as one working session and hands the result on for saving, either as a
 * change to an existing record or as a new one. ShowForChange or ShowForAdd must come first, since
 * they set the Mode that OKButtonClick later branches on. The OK handler sends the texts through
 * CheckRecordFields, which yields either a finished record or the first field at fault with its
 * message. While the times are being edited, WorkingTimeOf applies the same time check to keep the
 * duration display current. The handlers reach the dialog through the global RecordEditForm.
 */
#include "ui/Unit9.h"

#include <QColor>

#include <cctype>
#include <string>
#include <vector>

#include "common/AppState.h"
#include "common/Boxes.h"
#include "common/Text.h"
#include "forms/Accessible.h"
#include "forms/Colours.h"
#include "forms/Label.h"
#include "forms/Text.h"
#include "platform/Clock.h"
#include "report/Dates.h"
#include "store/RecordTime.h"
#include "store/Store.h"
#include "ui/Notices.h"
#include "ui/Unit2.h"
#include "ui/Unit4.h"

TRecordEditForm* RecordEditForm = nullptr;

namespace {

// Strips blanks only, so a tab stays and later fails the digit test. A text of nothing but blanks
// becomes empty and gets the "field is empty" message.
std::string Trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// An empty text counts as not numeric, which together with the length limits at the callers keeps
// std::stoi from throwing. The cast matters because isdigit is undefined for negative char values,
// such as the bytes of an umlaut.
bool AllDigits(const std::string& s) {
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return !s.empty();
}

// The parts of a text split at `sep`, each 1 to `longest` digits.
bool DigitParts(const std::string& s, char sep, std::size_t count, std::size_t longest,
                std::vector<int>& out) {
  // On a false return, out may hold the parts read so far, so callers use it only after true.
  out.clear();
  std::size_t from = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t to = k + 1 < count ? s.find(sep, from) : s.size();
    if (to == std::string::npos) return false;
    const std::string part = s.substr(from, to - from);
    if (!AllDigits(part) || part.size() > longest) return false;
    out.push_back(std::stoi(part));
    from = to + 1;
  }
  return true;
}

std::string Quoted(const std::string& s) { return "„" + s + "“"; }

// Hour and Minute stay 0 when the check fails, which looks like midnight, so Message has to be
// tested first.
struct TTimeCheck {
  std::string Message;  // empty when the time is valid
  int Hour = 0, Minute = 0;
};

TTimeCheck CheckTime(const std::string& name, const std::string& raw) {
  TTimeCheck t;
  const std::string text = Trimmed(raw);
  std::vector<int> p;
  // The order of the tests matters: p has its two parts only once DigitParts has succeeded. The
  // hour may have one digit, but the minutes need two: in "9:05" the colon and what follows make 3
  // characters, in "9:5" only 2, so that is refused.
  if (text.empty()) {
    t.Message = name + ": das Feld ist leer; bitte die Zeit als HH:MM eingeben";
  } else if (!DigitParts(text, ':', 2, 2, p) || text.size() - text.find(':') != 3) {
    t.Message = name + " " + Quoted(text) + ": bitte die Zeit als HH:MM eingeben";
  } else if (p[0] > 23) {
    t.Message = name + " " + Quoted(text) + ": die Stunde muss zwischen 0 und 23 liegen";
  } else if (p[1] > 59) {
    t.Message = name + " " + Quoted(text) + ": die Minute muss zwischen 0 und 59 liegen";
  } else {
    t.Hour = p[0];
    t.Minute = p[1];
  }
  return t;
}

forms::TLabel* CaptionLabel(QWidget* parent, int left, int top, int width, int height,
                            const std::string& caption) {
  auto* label = new forms::TLabel(parent, left, top, width, height, caption);
  label->setFont(forms::MakeFont("Arial", 11, true, true));
  label->SetTextColor(Qt::black);
  return label;
}

}  // namespace

TRecordCheck CheckRecordFields(const std::string& user, const std::string& date,
                               const std::string& start, const std::string& stop) {
  TRecordCheck c;
  const std::string u = Trimmed(user);
  if (u.empty()) {
    c.Field = TRecordField::User;
    c.Message = "Benutzer: das Feld ist leer; bitte eine Zahl von 0 bis 255 eingeben";
    return c;
  }
  // The length is tested before std::stoi, so a long row of digits cannot overflow it. "007" is
  // accepted as 7, while "0007" is refused for its length.
  if (!AllDigits(u) || u.size() > 3 || std::stoi(u) > 255) {
    c.Field = TRecordField::User;
    c.Message = "Benutzer " + Quoted(u) + ": bitte eine Zahl von 0 bis 255 eingeben";
    return c;
  }
  const std::string d = Trimmed(date);
  std::vector<int> p;
  if (d.empty()) {
    c.Field = TRecordField::Date;
    c.Message = "Datum: das Feld ist leer; bitte das Datum als TT.MM.JJ eingeben";
    return c;
  }
  // Day and month may have one digit, the year must have two: "1.2.24" passes because ".24" is 3
  // characters long, "1.2.4" does not.
  if (!DigitParts(d, '.', 3, 2, p) || d.size() - d.rfind('.') != 3) {
    c.Field = TRecordField::Date;
    c.Message = "Datum " + Quoted(d) + ": bitte das Datum als TT.MM.JJ eingeben";
    return c;
  }
  // The record keeps two digits of the year; the century is the report's.
  const int year = *report::FullYear(static_cast<std::uint8_t>(p[2]), report::kDefaultCenturyPivot);
  // The parts are only known to be numbers up to 99 here; a text such as "31.02.24" has the right
  // form and is stopped at this point.
  if (!report::Date(year, static_cast<unsigned>(p[1]), static_cast<unsigned>(p[0])).ok()) {
    c.Field = TRecordField::Date;
    c.Message = "Datum " + Quoted(d) + ": diesen Tag gibt es nicht";
    return c;
  }
  // Each time is checked by itself and the two are not compared, so 22:00 to 06:00 passes.
  const TTimeCheck begin = CheckTime("Startzeit", start);
  if (!begin.Message.empty()) {
    c.Field = TRecordField::Start;
    c.Message = begin.Message;
    return c;
  }
  const TTimeCheck end = CheckTime("Stopzeit", stop);
  if (!end.Message.empty()) {
    c.Field = TRecordField::Stop;
    c.Message = end.Message;
    return c;
  }
  // The casts lose nothing, as the checks above limit the user to 255, hours to 23, minutes to 59
  // and the date parts to two digits. The values go in by position: user, begin, end, then day,
  // month and the two-digit year, not the full one.
  auto b = [](int v) { return static_cast<std::uint8_t>(v); };
  c.Record = {b(std::stoi(u)), b(begin.Hour), b(begin.Minute), b(end.Hour),
              b(end.Minute),   b(p[0]),       b(p[1]),         b(p[2])};
  return c;
}

std::string WorkingTimeOf(const std::string& start, const std::string& stop) {
  // The names are left empty because the messages are only tested here, not shown.
  const TTimeCheck begin = CheckTime("", start), end = CheckTime("", stop);
  if (!begin.Message.empty() || !end.Message.empty()) return {};
  store::TTimeRecord r;
  r.BeginHour = static_cast<std::uint8_t>(begin.Hour);
  r.BeginMinute = static_cast<std::uint8_t>(begin.Minute);
  r.EndHour = static_cast<std::uint8_t>(end.Hour);
  r.EndMinute = static_cast<std::uint8_t>(end.Minute);
  // The minutes come from the store's own calculation and are split for display: 135 gives 135 /
  // 60 = 2 and 135 % 60 = 15, so "02:15".
  const int w = store::WorkingMinutes(r);
  return common::TwoDigits(static_cast<std::uint8_t>(w / 60)) + ":" +
         common::TwoDigits(static_cast<std::uint8_t>(w % 60));
}

// The global is cleared only if it still points to this object, so destroying another instance
// leaves it intact.
TRecordEditForm::~TRecordEditForm() {
  if (RecordEditForm == this) RecordEditForm = nullptr;
}

TRecordEditForm::TRecordEditForm() {
  SetCaption("Horalind - Sitzung nachtragen");
  // The labels are black as in the browser, on whatever the window shows.
  forms::KeepDesignedColours(this);
  SetClientSize(364, 145);
  SetFormPosition(forms::TFormPosition::ScreenCenter);
  SetFormFont(forms::MakeFont("MS Sans Serif", 11));
  forms::ReportAsDialog(this);
  // The record it was opened for stays the one it corrects.
  setWindowModality(Qt::ApplicationModal);

  forms::TLabel* userLabel = CaptionLabel(this, 39, 16, 58, 13, "Benutzer:");
  forms::TLabel* dateLabel = CaptionLabel(this, 57, 40, 40, 13, "Datum:");
  forms::TLabel* startLabel = CaptionLabel(this, 45, 64, 51, 13, "Startzeit:");
  forms::TLabel* stopLabel = CaptionLabel(this, 46, 88, 49, 13, "Stopzeit:");
  forms::TLabel* workingLabel = CaptionLabel(this, 31, 112, 63, 13, "Arbeitszeit:");

  UserEdit = new forms::TEdit(this, 100, 13, 37, 21);
  DateEdit = new forms::TEdit(this, 100, 37, 117, 21);
  StartTimeEdit = new forms::TEdit(this, 100, 61, 117, 21);
  StopTimeEdit = new forms::TEdit(this, 100, 85, 117, 21);
  WorkingTimeEdit = new forms::TEdit(this, 100, 109, 117, 21);
  WorkingTimeEdit->setReadOnly(true);
  // Shown, not entered: the tab order goes past it.
  WorkingTimeEdit->setFocusPolicy(Qt::ClickFocus);
  forms::LabelFor(userLabel, UserEdit);
  forms::LabelFor(dateLabel, DateEdit);
  forms::LabelFor(startLabel, StartTimeEdit);
  forms::LabelFor(stopLabel, StopTimeEdit);
  forms::LabelFor(workingLabel, WorkingTimeEdit);

  OKButton = new forms::TButton(this, 272, 16, 81, 25, "OK", forms::TBitBtnKind::OK);
  CancelButton =
      new forms::TButton(this, 272, 48, 81, 25, "Abbrechen", forms::TBitBtnKind::Cancel);
  SetDefaultButton(OKButton);
  SetCancelButton(CancelButton);

  QWidget::setTabOrder(UserEdit, DateEdit);
  QWidget::setTabOrder(DateEdit, StartTimeEdit);
  QWidget::setTabOrder(StartTimeEdit, StopTimeEdit);
  QWidget::setTabOrder(StopTimeEdit, OKButton);
  QWidget::setTabOrder(OKButton, CancelButton);

  // These lambdas look up RecordEditForm when they run and capture nothing, so the global must
  // point to the dialog before it is shown or its times are edited.
  OKButton->OnClick = [] { RecordEditForm->OKButtonClick(); };
  CancelButton->OnClick = [] { RecordEditForm->CancelButtonClick(); };
  // Qt emits textChanged for text set by the program as well as for typing, so filling the dialog
  // also refreshes the working time.
  QObject::connect(StartTimeEdit, &QLineEdit::textChanged, [] { RecordEditForm->TimeEditChange(); });
  QObject::connect(StopTimeEdit, &QLineEdit::textChanged, [] { RecordEditForm->TimeEditChange(); });
  OnShow = [] { RecordEditForm->UserEdit->setFocus(); };
}

void TRecordEditForm::ShowForChange(std::int64_t number, const store::TTimeRecord& r) {
  Mode = TMode::Change;
  Number = number;
  SetCaption("Horalind - Datensatz ändern");
  // The padded forms suit the checks on OK: user 7 appears as "007", and minutes and year get the
  // two digits required there.
  UserEdit->SetText(common::ThreeDigits(r.User));
  DateEdit->SetText(common::TwoDigits(r.Day) + "." + common::TwoDigits(r.Month) + "." +
                    common::TwoDigits(r.Year));
  StartTimeEdit->SetText(common::TwoDigits(r.BeginHour) + ":" + common::TwoDigits(r.BeginMinute));
  StopTimeEdit->SetText(common::TwoDigits(r.EndHour) + ":" + common::TwoDigits(r.EndMinute));
  Show();
  UserEdit->setFocus();
}

// Number keeps its value from an earlier change; that does no harm, because OKButtonClick reads it
// only in Change mode. With both times empty, OK is refused until they are entered.
void TRecordEditForm::ShowForAdd() {
  Mode = TMode::Add;
  SetCaption("Horalind - Sitzung nachtragen");
  UserEdit->SetText(common::ThreeDigits(common::AppState().UserNumber));
  DateEdit->SetText(platform::DateText());
  StartTimeEdit->SetText("");
  StopTimeEdit->SetText("");
  Show();
  UserEdit->setFocus();
}

void TRecordEditForm::TimeEditChange() {
  WorkingTimeEdit->SetText(WorkingTimeOf(StartTimeEdit->Text(), StopTimeEdit->Text()));
}

void TRecordEditForm::OKButtonClick() {
  TRecordEditForm* f = RecordEditForm;
  const TRecordCheck c = CheckRecordFields(f->UserEdit->Text(), f->DateEdit->Text(),
                                           f->StartTimeEdit->Text(), f->StopTimeEdit->Text());
  if (c.Field != TRecordField::None) {
    common::ErrorBox(c.Message);
    // None was ruled out above, so the last branch can only mean the stop time. Selecting the
    // whole text lets the next keystroke replace the wrong value.
    forms::TEdit* wrong = c.Field == TRecordField::User    ? f->UserEdit
                          : c.Field == TRecordField::Date  ? f->DateEdit
                          : c.Field == TRecordField::Start ? f->StartTimeEdit
                                                           : f->StopTimeEdit;
    wrong->setFocus();
    wrong->selectAll();
    return;
  }
  // A failed step ends the handler here: the dialog stays open.
  if (f->Mode == TMode::Change) {
    TimetableForm->ChangeRecord(f->Number, c.Record);
  } else {
    const std::string& path = common::AppState().DatabaseFileName;
    // The browser's hold would refuse a save of its own handle.
    if (TimetableForm->Visible() && TimetableForm->Database.IsOpen() &&
        TimetableForm->Database.Name() == path) {
      TimetableForm->AddRecord(c.Record);
    } else {
      store::AppendRecord(path, c.Record);
      TellIfUnguarded(path, "Die Sitzung ist nachgetragen.");
    }
  }
  // Hiding keeps the object and its fields, so the next ShowForChange or ShowForAdd fills the same
  // dialog again.
  f->Hide();
}

void TRecordEditForm::CancelButtonClick() { RecordEditForm->Hide(); }
