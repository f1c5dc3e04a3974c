#include "ui/Unit3.h"

#include "common/AppState.h"
#include "common/Boxes.h"
#include "forms/Accessible.h"
#include "forms/Text.h"
#include "platform/Drives.h"
#include "store/Store.h"

using forms::TBitBtnKind;
using forms::TButton;

TCreateDatabaseForm* CreateDatabaseForm = nullptr;

bool DriveReady(const std::string& drive) { return platform::Drives().Probe(drive); }

TCreateDatabaseForm::~TCreateDatabaseForm() {
  if (CreateDatabaseForm == this) CreateDatabaseForm = nullptr;
}

TCreateDatabaseForm::TCreateDatabaseForm() {
  SetCaption("Neue Datenbank erstellen");
  SetDesignedPosition(314, 211);
  SetClientSize(291, 184);
  SetFormFont(forms::MakeFont("MS Sans Serif", 11));
  forms::ReportAsDialog(this);

  FileNameEdit = new forms::TEdit(this, 8, 8, 185, 21);
  // Lists the drives from the mount table; no drive is probed before the
  // dialog is first shown.
  DriveComboBox = new forms::TDriveComboBox(this, 8, 152, 185, 19);
  DirectoryListBox = new forms::TDirectoryListBox(this, 8, 40, 185, 97);
  OKButton = new TButton(this, 209, 8, 72, 25, "OK", TBitBtnKind::OK);
  CancelButton = new TButton(this, 209, 41, 72, 25, "Abbruch", TBitBtnKind::Cancel);

  FileNameEdit->setObjectName("FileNameEdit");
  DriveComboBox->setObjectName("DriveComboBox");
  DirectoryListBox->setObjectName("DirectoryListBox");
  OKButton->setObjectName("OKButton");
  CancelButton->setObjectName("CancelButton");
  // No label on screen names these three; a screen reader needs words for them.
  FileNameEdit->setAccessibleName("Dateiname");
  // A combo box is named by its text here; the word goes with it.
  DriveComboBox->setAccessibleDescription("Laufwerk");
  DirectoryListBox->setAccessibleName("Verzeichnis");

  QWidget::setTabOrder(FileNameEdit, DriveComboBox);
  QWidget::setTabOrder(DriveComboBox, DirectoryListBox);
  QWidget::setTabOrder(DirectoryListBox, OKButton);
  QWidget::setTabOrder(OKButton, CancelButton);

  DriveComboBox->OnChange = [this] { DriveComboBoxChange(); };
  DirectoryListBox->OnChange = [this] { DirectoryListBoxChange(); };
  OKButton->OnClick = [this] { OKButtonClick(); };
  CancelButton->OnClick = [this] { CancelButtonClick(); };
}

std::string TCreateDatabaseForm::CutPath(const std::string& path) const {
  return store::CutPath(path);
}

void TCreateDatabaseForm::DriveComboBoxChange() {
  TCreateDatabaseForm* f = CreateDatabaseForm;
  const std::string drive = f->DriveComboBox->Drive();
  if (DriveReady(drive)) {
    f->DirectoryListBox->SetDrive(drive);
    return;
  }
  common::ErrorBox("Keine Diskette im Laufwerk " + drive + " gefunden");
  // Runs this handler once more, nested, for the system drive.
  const std::string system = platform::Drives().SystemDrive();
  f->DriveComboBox->SetDrive(system);
  f->DirectoryListBox->SetDrive(system);
}

void TCreateDatabaseForm::DirectoryListBoxChange() {
  CreateDatabaseForm->SetCaption("Horalind - " +
                                 store::CutPath(CreateDatabaseForm->DirectoryListBox->Directory()));
}

void TCreateDatabaseForm::OKButtonClick() {
  TCreateDatabaseForm* f = CreateDatabaseForm;
  const std::string name = f->FileNameEdit->Text();
  if (name.empty()) {
    common::ErrorBox("Bitte geben Sie einen Dateinamen ein");
  } else {
    const char sep = platform::PathSeparator;
    const std::string dir = f->DirectoryListBox->Directory();
    std::string& database = common::AppState().DatabaseFileName;
    // Only a root ends with the separator.
    database = (!dir.empty() && dir.back() == sep ? dir : dir + sep) + name + ".TDB";
    // A separator in the name would put the file into another directory
    // than the one the user opened.
    std::string refusal;
    const int result =
        name.find(sep) != std::string::npos ? 2 : store::CreateDatabaseFile(database, refusal);
    if (result == 1) common::ErrorBox("I/O Operation - Fehler\nDatei vorhanden");
    // A name the store refuses for a reason of its own is told in its words.
    if (result == 2)
      common::ErrorBox("I/O Operation - Fehler\n" +
                       (refusal.empty() ? std::string("Unbekannter Fehler") : refusal));
  }
  f->Hide();
}

void TCreateDatabaseForm::CancelButtonClick() { CreateDatabaseForm->Hide(); }
