#include "ui/Unit4.h"

#include <QColor>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <string>

#include "common/AppState.h"
#include "common/Boxes.h"
#include "common/Text.h"
#include "forms/Accessible.h"
#include "forms/Application.h"
#include "forms/Colours.h"
#include "forms/ContextMenu.h"
#include "forms/Glyphs.h"
#include "forms/Label.h"
#include "forms/Text.h"
#include "session/Session.h"
#include "store/Correction.h"
#include "store/CutPath.h"
#include "ui/Notices.h"
#include "ui/FolderNotice.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit9.h"

TTimetableForm* TimetableForm = nullptr;

namespace {

std::string ClockText(std::uint8_t hour, std::uint8_t minute) {
  return common::TwoDigits(hour) + ":" + common::TwoDigits(minute);
}

std::string WorkingTimeText(const store::TTimeRecord& r) {
  const int w = session::WorkingMinutes(r);
  return common::TwoDigits(static_cast<std::uint8_t>(w / 60)) + ":" +
         common::TwoDigits(static_cast<std::uint8_t>(w % 60));
}

// Reads the record at the file's position into CurrentRecord. The user number
// is shown as soon as its byte is in, so a record cut short still shows it;
// the other fields change only once the whole record has been read.
void ShowRecord(TTimetableForm& form) {
  store::TTimeRecord& r = form.CurrentRecord;
  store::ReadRecord(form.Database, r, [&form](const store::TTimeRecord& read) {
    form.UserEdit->SetText(common::ThreeDigits(read.User));
  });
  form.DateEdit->SetText(common::TwoDigits(r.Day) + "." + common::TwoDigits(r.Month) +
                         "." + common::TwoDigits(r.Year));
  form.StartTimeEdit->SetText(ClockText(r.BeginHour, r.BeginMinute));
  form.StopTimeEdit->SetText(ClockText(r.EndHour, r.EndMinute));
  form.WorkingTimeEdit->SetText(WorkingTimeText(r));
}

// Set while a deletion steps, which announces the record itself.
bool deleting = false;

// What a reader says of the record now on display, once, after a step, a
// deletion or a typed number: a blind user hears what "Löschen" would
// delete.
void AnnounceRecord(const TTimetableForm& form, const std::string& before = "") {
  if (deleting) return;
  forms::Announce(form.DataNumEdit,
                  forms::Q(before + "Datensatz " + form.DataNumEdit->Text() + ": Benutzer " +
                           form.UserEdit->Text() + ", Datum " + form.DateEdit->Text() +
                           ", Startzeit " + form.StartTimeEdit->Text() + ", Stopzeit " +
                           form.StopTimeEdit->Text() + ", Arbeitszeit " +
                           form.WorkingTimeEdit->Text()));
}

// Widened so that a typed number at the edge of the range cannot overflow
// when it is stepped.
std::int64_t ShownNumber(const forms::TEdit& edit) {
  return common::PlainNumber(edit.Text());
}

forms::TLabel* CaptionLabel(QWidget* parent, int left, int top, int width,
                            int height, const std::string& caption,
                            bool italic) {
  auto* label = new forms::TLabel(parent, left, top, width, height, caption);
  label->setFont(forms::MakeFont("Arial", 11, true, italic));
  label->SetTextColor(Qt::black);
  return label;
}

}  // namespace

TTimetableForm::~TTimetableForm() {
  if (TimetableForm == this) TimetableForm = nullptr;
}

TTimetableForm::TTimetableForm() {
  SetCaption("Horalind - Datensätze");
  // The labels are black by design, on whatever the window shows.
  forms::KeepDesignedColours(this);
  SetDesignedPosition(250, 227);
  SetClientSize(364, 161);
  SetFormFont(forms::MakeFont("MS Sans Serif", 11));

  // The panel comes first: its record number is where the tab order, and
  // so the focus of every show, begins.
  Panel1 = new forms::TPanel(this, 0, 120, 364, 41);
  forms::TLabel* userLabel = CaptionLabel(Panel1, 29, 12, 53, 14, "Benutzer:", false);
  UserEdit = new forms::TEdit(Panel1, 88, 8, 25, 21, "255");
  forms::LabelFor(userLabel, UserEdit);
  forms::TLabel* numberLabel = CaptionLabel(Panel1, 173, 12, 57, 14, "Datensatz:", false);
  DataNumEdit = new forms::TEdit(Panel1, 240, 8, 37, 21, "0");
  forms::LabelFor(numberLabel, DataNumEdit);

  DownButton = new forms::TSpeedButton(Panel1, 297, 8, 25, 25);
  DownButton->SetGlyph(forms::TGlyphKind::ArrowDown);
  DownButton->OnClick = [this] { DownButtonClick(); };
  // The speed buttons show only their arrows.
  DownButton->setAccessibleName("Vorheriger Datensatz");
  UpButton = new forms::TSpeedButton(Panel1, 323, 8, 25, 25);
  UpButton->SetGlyph(forms::TGlyphKind::ArrowUp);
  UpButton->OnClick = [this] { UpButtonClick(); };
  UpButton->setAccessibleName("Nächster Datensatz");

  forms::TLabel* dateLabel = CaptionLabel(this, 57, 16, 40, 13, "Datum:", true);
  forms::TLabel* startLabel = CaptionLabel(this, 45, 40, 51, 13, "Startzeit:", true);
  forms::TLabel* stopLabel = CaptionLabel(this, 46, 64, 49, 13, "Stopzeit:", true);
  forms::TLabel* workingLabel = CaptionLabel(this, 31, 88, 63, 13, "Arbeitszeit:", true);

  DateEdit = new forms::TEdit(this, 100, 13, 117, 21);
  StartTimeEdit = new forms::TEdit(this, 100, 37, 117, 21);
  StopTimeEdit = new forms::TEdit(this, 100, 61, 117, 21);
  WorkingTimeEdit = new forms::TEdit(this, 100, 85, 117, 21);
  forms::LabelFor(dateLabel, DateEdit);
  forms::LabelFor(startLabel, StartTimeEdit);
  forms::LabelFor(stopLabel, StopTimeEdit);
  forms::LabelFor(workingLabel, WorkingTimeEdit);

  CloseButton = new forms::TButton(this, 272, 16, 81, 25, "Schliessen",
                                   forms::TBitBtnKind::Close);
  DeleteButton = new forms::TButton(this, 272, 48, 81, 25, "Löschen");
  // The red cross of the cancel kind.
  DeleteButton->SetGlyph(forms::TGlyphKind::Cancel);
  DeleteButton->OnClick = [this] { DeleteButtonClick(); };

  QWidget::setTabOrder(DataNumEdit, UserEdit);
  QWidget::setTabOrder(UserEdit, DateEdit);
  QWidget::setTabOrder(DateEdit, StartTimeEdit);
  QWidget::setTabOrder(StartTimeEdit, WorkingTimeEdit);
  QWidget::setTabOrder(WorkingTimeEdit, StopTimeEdit);
  QWidget::setTabOrder(StopTimeEdit, CloseButton);
  QWidget::setTabOrder(CloseButton, DeleteButton);

  // Return emits this too; only a number the user typed counts.
  connect(DataNumEdit, &QLineEdit::editingFinished, this, [this] {
    if (DataNumEdit->isModified()) forms::Guard([this] { DataNumEditExit(); });
  });

  OnShow = [this] { FormShow(); };
  OnHide = [this] { FormHide(); };

  forms::InstallContextMenu(this, [this] {
    return std::vector<forms::TMenuItem>{
        {"Datensatz &ändern …", true, [this] { ChangeMenuItemClick(); }},
        {"Sitzung &nachtragen …", true, [this] { AddMenuItemClick(); }},
        {"Gelöschten Datensatz &zurückholen", !Deletions.empty(),
         [this] { RestoreMenuItemClick(); }},
    };
  });
}

void TTimetableForm::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_PageDown || event->key() == Qt::Key_PageUp) &&
      !(event->modifiers() & ~Qt::KeypadModifier)) {
    (event->key() == Qt::Key_PageDown ? UpButton : DownButton)->Click();
    event->accept();
    return;
  }
  TForm::keyPressEvent(event);
}

void TTimetableForm::FormShow() {
  Deletions.clear();
  const std::string& path = common::AppState().DatabaseFileName;
  store::OpenDatabaseFile(Database, path);
  RecordCount = store::CountRecords(Database);
  DataNumEdit->SetText("0");
  store::SeekRecord(Database, 0);
  ShowRecord(*this);
  // Last, so that a show that failed keeps the earlier caption.
  SetCaption("Horalind - " + store::CutPath(path));
  TellIfUnguarded(path);
}

void TTimetableForm::FormHide() {
  // Nothing of this show can be brought back once the file is let go.
  Deletions.clear();
  store::CloseDatabaseFile(Database);
}

void TTimetableForm::UpButtonClick() {
  const std::int64_t v = ShownNumber(*DataNumEdit);
  if (v + 1 >= RecordCount) return;
  DataNumEdit->SetText(std::to_string(v + 1));
  store::SeekRecord(Database, v + 1);
  ShowRecord(*this);
  AnnounceRecord(*this);
}

void TTimetableForm::DownButtonClick() {
  const std::int64_t v = ShownNumber(*DataNumEdit);
  if (v <= 0) return;
  DataNumEdit->SetText(std::to_string(v - 1));
  store::SeekRecord(Database, v - 1);
  // Bounded by the file's end, not by RecordCount: a number typed beyond the
  // records only counts down.
  if (store::AtEndOfFile(Database)) return;
  ShowRecord(*this);
  AnnounceRecord(*this);
}

void TTimetableForm::DeleteButtonClick() {
  const std::int64_t v = ShownNumber(*DataNumEdit);
  if (RecordCount < 2) {
    common::ErrorBox("1 Timeset must remain in the file");
    return;
  }
  if (v + 1 > RecordCount) return;
  // Kept to be brought back: the record, and behind the last one the bytes
  // of an incomplete record that go with it.
  std::vector<std::uint8_t> taken = store::BytesOfDeletion(Database, v, RecordCount);
  // The store moves the following records down, or cuts off the last one.
  try {
    store::DeleteRecord(Database, v, RecordCount);
  } catch (const platform::EInOutError&) {
    if (TellIfUnsafeFolder(Database.Name(), "Der Datensatz ist nicht gelöscht."))
      return;
    throw;
  }
  --RecordCount;
  Deletions.push_back({v, std::move(taken)});
  deleting = true;
  try {
    TimetableForm->DownButtonClick();
  } catch (...) {
    deleting = false;
    throw;
  }
  deleting = false;
  // Number 0 now names the record that followed the deleted one; the fields
  // show it, not the record that is gone.
  if (v == 0) {
    store::SeekRecord(Database, 0);
    ShowRecord(*this);
  }
  AnnounceRecord(*this, "Datensatz " + std::to_string(v) + " gelöscht. ");
}

void TTimetableForm::DataNumEditExit() {
  if (!Visible() || RecordCount < 1) return;
  // A number beyond the records shows the nearest one, and says so in the field.
  const std::int64_t v = std::clamp<std::int64_t>(ShownNumber(*DataNumEdit), 0, RecordCount - 1);
  DataNumEdit->SetText(std::to_string(v));
  store::SeekRecord(Database, v);
  ShowRecord(*this);
  AnnounceRecord(*this);
}

void TTimetableForm::ShowRecordNumber(std::int64_t v) {
  DataNumEdit->SetText(std::to_string(v));
  store::SeekRecord(Database, v);
  ShowRecord(*this);
}

void TTimetableForm::ChangeMenuItemClick() {
  const std::int64_t v = ShownNumber(*DataNumEdit);
  if (v < 0 || v >= RecordCount) {
    common::ErrorBox("Datensatz " + DataNumEdit->Text() + " gibt es in der Datei nicht");
    return;
  }
  RecordEditForm->ShowForChange(v, CurrentRecord);
}

void TTimetableForm::AddMenuItemClick() { RecordEditForm->ShowForAdd(); }

void TTimetableForm::RestoreMenuItemClick() {
  if (Deletions.empty()) return;
  const TDeletion& d = Deletions.back();
  store::RestoreRecord(Database, d.Number, d.Bytes);
  const std::int64_t v = d.Number;
  Deletions.pop_back();
  RecordCount = store::CountRecords(Database);
  ShowRecordNumber(v);
}

void TTimetableForm::ChangeRecord(std::int64_t v, const store::TTimeRecord& r) {
  store::ReplaceRecord(Database, v, r);
  ShowRecordNumber(v);
}

void TTimetableForm::AddRecord(const store::TTimeRecord& r) {
  store::AppendHeldRecord(Database, r);
  RecordCount = store::CountRecords(Database);
  ShowRecordNumber(RecordCount - 1);
}
