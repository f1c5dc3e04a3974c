// The manager window: the main window, from which every function is reached.
#pragma once

#include "forms/Forms.h"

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
  forms::TOpenDialog* OpenDialog;
  forms::TBevel* Bevel1;
  forms::TBevel* Bevel2;
  forms::TBevel* Bevel3;
  forms::TButton* TimetableButton;
  forms::TButton* AboutButton;
  forms::TButton* BitBtn1;

  void ExitButtonClick();
  void StartButtonClick();
  void StopButtonClick();
  void CreateButtonClick();
  void DeleteButtonClick();
  void OpenButtonClick();
  void TimetableButtonClick();
  void AboutButtonClick();
  void BitBtn1Click();
};

extern TManagerForm* ManagerForm;
