// The help window: one page of explanation for each function of the manager
// window, chosen with a column of topic buttons.
#pragma once

#include <string>

#include "forms/Buttons.h"
#include "forms/Form.h"
#include "forms/Label.h"
#include "forms/Memo.h"
#include "forms/Panels.h"

class THelpForm : public forms::TForm {
 public:
  THelpForm();
  ~THelpForm() override;

  forms::TPanel* Panel1;  // the heading strip at the top
  forms::TLabel* Label1;  // the heading of the page shown
  forms::TMemo* HelpMemo;
  forms::TPanel* Panel2;  // the column of topic buttons on the right
  forms::TButton* OverviewButton;
  forms::TButton* NewDBButton;
  forms::TButton* OpenDBButton;
  forms::TButton* DelDBButton;
  forms::TButton* StartButton;
  forms::TButton* StopButton;
  forms::TButton* DataFileButton;
  forms::TButton* CloseButton;

  void FormShow();
  void OverviewButtonClick();
  void NewDBButtonClick();
  void OpenDBButtonClick();
  void DelDBButtonClick();
  void StartButtonClick();
  void StopButtonClick();
  void DataFileButtonClick();
  void CloseButtonClick();
};

extern THelpForm* HelpForm;

// Appends one line (empty for an empty line) to the help window's memo.
void AddHelpLine(const std::string& line);
