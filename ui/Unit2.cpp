#include "ui/Unit2.h"

#include <string>

#include "common/AppState.h"
#include "common/Boxes.h"
#include "forms/Application.h"
#include "forms/ContextMenu.h"
#include "forms/Glyphs.h"
#include "forms/Text.h"
#include "session/Session.h"
#include "store/Store.h"
#include "ui/Notices.h"
#include "ui/FolderNotice.h"
#include "ui/Recovery.h"
#include "ui/Unit1.h"
#include "ui/Unit3.h"
#include "ui/Unit4.h"
#include "ui/Unit5.h"
#include "ui/Unit6.h"
#include "ui/Unit8.h"
#include "ui/Unit9.h"

using forms::TBevel;
using forms::TBitBtnKind;
using forms::TButton;
using forms::TGlyphKind;

TManagerForm* ManagerForm = nullptr;

namespace {
// Once a database is named they stay on for the rest of the run.
void EnableDatabaseButtons() {
  ManagerForm->StartButton->setEnabled(true);
  ManagerForm->DeleteButton->setEnabled(true);
  ManagerForm->TimetableButton->setEnabled(true);
}
}  // namespace

TManagerForm::~TManagerForm() {
  if (ManagerForm == this) ManagerForm = nullptr;
}

TManagerForm::TManagerForm() {
  SetCaption("Horalind");
  SetDesignedPosition(388, 169);
  SetClientSize(189, 354);
  SetFormFont(forms::MakeFont("MS Sans Serif", 11));

  // Created in the order of the class's fields; the tab order follows below.
  CreateButton = new TButton(this, 8, 12, 169, 25, "Datenbank erstellen");
  OpenButton = new TButton(this, 8, 44, 169, 25, "Datenbank öffnen");
  DeleteButton = new TButton(this, 8, 76, 169, 25, "Datenbank löschen");
  StartButton = new TButton(this, 8, 124, 169, 25, "Arbeit starten");
  StopButton = new TButton(this, 8, 156, 169, 25, "Arbeit stoppen");
  ExitButton = new TButton(this, 8, 324, 169, 25, "Beenden", TBitBtnKind::Custom);
  ExitButton->SetGlyph(TGlyphKind::Close);
  OpenDialog = std::make_unique<forms::TOpenDialog>(this);
  Bevel1 = new TBevel(this, -8, 192, 196, 2);
  Bevel2 = new TBevel(this, -7, 112, 196, 2);
  Bevel3 = new TBevel(this, -7, 240, 196, 2);
  TimetableButton = new TButton(this, 9, 203, 168, 25, "Datensätze zeigen");
  AboutButton = new TButton(this, 9, 251, 168, 25, "&About");
  BitBtn1 = new TButton(this, 9, 283, 168, 25, "Hilfe");
  // With its greyed second image; both in lighter tones on a dark face.
  BitBtn1->SetGlyph(TGlyphKind::Help);

  DeleteButton->setEnabled(false);
  StartButton->setEnabled(false);
  StopButton->setEnabled(false);
  TimetableButton->setEnabled(false);

  // "Beenden" comes right after the session buttons, as the window was designed.
  QWidget::setTabOrder(CreateButton, OpenButton);
  QWidget::setTabOrder(OpenButton, DeleteButton);
  QWidget::setTabOrder(DeleteButton, StartButton);
  QWidget::setTabOrder(StartButton, StopButton);
  QWidget::setTabOrder(StopButton, ExitButton);
  QWidget::setTabOrder(ExitButton, TimetableButton);
  QWidget::setTabOrder(TimetableButton, AboutButton);
  QWidget::setTabOrder(AboutButton, BitBtn1);

  CreateButton->OnClick = [this] { CreateButtonClick(); };
  OpenButton->OnClick = [this] { OpenButtonClick(); };
  DeleteButton->OnClick = [this] { DeleteButtonClick(); };
  StartButton->OnClick = [this] { StartButtonClick(); };
  StopButton->OnClick = [this] { StopButtonClick(); };
  TimetableButton->OnClick = [this] { TimetableButtonClick(); };
  AboutButton->OnClick = [this] { AboutButtonClick(); };
  BitBtn1->OnClick = [this] { BitBtn1Click(); };
  ExitButton->OnClick = [this] { ExitButtonClick(); };

  // A session added needs a database, as a session started does.
  forms::InstallContextMenu(this, [this] {
    return std::vector<forms::TMenuItem>{{"Sitzung &nachtragen …",
                                          StartButton->isEnabled(),
                                          [this] { AddMenuItemClick(); }}};
  });
}

void TManagerForm::ExitButtonClick() {
  // Nothing is asked or saved, not even while a session runs; the user
  // chose to drop it, so it is not offered at the next start either.
  RunningSessionEnded();
  forms::Application->Terminate();
}

void TManagerForm::StartButtonClick() {
  // Its hide handler releases the database file.
  if (TimetableForm->Visible()) TimetableForm->Hide();
  // Not modal: the manager window stays usable until the number is confirmed.
  UserNumberForm->Show();
  ManagerForm->StopButton->setEnabled(true);
}

void TManagerForm::StopButtonClick() {
  if (common::ConfirmBox("Zeitwerte speichern ?")) {
    // A failed save ends the stop here and the session goes on. The running
    // record is gone before any box, so that nothing can offer it again.
    try {
      if (!SaveStoppedSession(common::AppState().DatabaseFileName, session::MakeSessionRecord()))
        return;
    } catch (const platform::EInOutError&) {
      if (TellIfUnsafeFolder(common::AppState().DatabaseFileName, "Die Zeitwerte sind nicht gespeichert."))
        return;
      throw;
    }
    TellIfUnguarded(common::AppState().DatabaseFileName, "Die Zeitwerte sind gespeichert.");
  }
  TimeForm->Hide();
  ManagerForm->StopButton->setEnabled(false);
  common::AppState().WorkHours = 0;
  common::AppState().WorkMinutes = 0;
  TimeForm->WorkingEdit->SetText("**.**");
  TimeForm->ClockEdit->SetText("**.**");
  TimeForm->StartEdit->SetText("**.**");
  RunningSessionEnded();
}

void TManagerForm::CreateButtonClick() {
  // The dialog is not modal: the buttons come on whatever its outcome.
  CreateDatabaseForm->Show();
  EnableDatabaseButtons();
}

void TManagerForm::DeleteButtonClick() {
  const std::string& name = common::AppState().DatabaseFileName;
  if (!common::ConfirmBox("Datenbank wirklich löschen ?\n" + store::CutPath(name))) return;
  // Any file of that name goes, signature or not.
  if (store::EraseDatabase(name) != 0) common::ErrorBox("I/O Operation - Fehler");
}

void TManagerForm::OpenButtonClick() {
  // Set on every use, so the dialog always opens on the .TDB entry.
  ManagerForm->OpenDialog->Filter = "Horalind (*.TDB)|*.TDB|Alle Dateien (*.*)|*.*";
  ManagerForm->OpenDialog->FilterIndex = 1;
  if (!ManagerForm->OpenDialog->Execute()) return;
  // The file is neither tested nor opened here.
  common::AppState().DatabaseFileName = ManagerForm->OpenDialog->FileName;
  EnableDatabaseButtons();
}

void TManagerForm::TimetableButtonClick() {
  // A file that cannot be opened counts as one without records.
  if (store::HasRecords(common::AppState().DatabaseFileName)) {
    TimetableForm->Show();
  } else {
    common::ErrorBox("Error: No Times saved in this file");
  }
}

void TManagerForm::AddMenuItemClick() { RecordEditForm->ShowForAdd(); }

void TManagerForm::AboutButtonClick() { AboutBox->Show(); }

void TManagerForm::BitBtn1Click() { HelpForm->Show(); }
