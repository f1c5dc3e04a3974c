// The manager window: the main window, from which every function is reached.
#pragma once

#include <memory>
#include <string>

#include "forms/Buttons.h"
#include "forms/Form.h"
#include "forms/OpenDialog.h"
#include "forms/Panels.h"

class TManagerForm : public forms::TForm {
 public:
  TManagerForm();
  ~TManagerForm() override;

  forms::TButton* CreateButton;
  forms::TButton* OpenButton;
  forms::TButton* DeleteButton;
  forms::TButton* StartButton;
  forms::TButton* StopButton;
  forms::TButton* ExitButton;
  std::unique_ptr<forms::TOpenDialog> OpenDialog;
  forms::TBevel* Bevel1;  // separator between the session and the records buttons
  forms::TBevel* Bevel2;  // separator between the database and the session buttons
  forms::TBevel* Bevel3;  // separator between the records and the about/help buttons
  forms::TButton* TimetableButton;
  forms::TButton* AboutButton;
  forms::TButton* BitBtn1;  // "Hilfe", with the question-mark glyph

  void ExitButtonClick();
  void StartButtonClick();
  void StopButtonClick();
  void CreateButtonClick();
  void DeleteButtonClick();
  void OpenButtonClick();
  void TimetableButtonClick();
  void AboutButtonClick();
  void BitBtn1Click();  // shows the help window
  void AddMenuItemClick();  // the context menu's "Sitzung nachtragen"
};

extern TManagerForm* ManagerForm;

