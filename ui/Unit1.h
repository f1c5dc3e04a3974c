// The clock window: time of day, the session's start and the working time.
#pragma once

#include <memory>

#include "forms/Buttons.h"
#include "forms/Edit.h"
#include "forms/Form.h"
#include "forms/Timer.h"

class TTimeForm : public forms::TForm {
 public:
  TTimeForm();
  ~TTimeForm() override;

  forms::TEdit* ClockEdit;
  forms::TEdit* StartEdit;
  forms::TEdit* WorkingEdit;
  forms::TButton* ManagerButton;
  std::unique_ptr<forms::TTimer> Timer1;  // the 5-second clock tick, also while hidden

  void FormShow();
  void Timer1Timer();
  void ManagerButtonClick();
};

extern TTimeForm* TimeForm;
