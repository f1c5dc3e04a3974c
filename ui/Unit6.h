// The user-number dialog of a session's start.
#pragma once

#include "forms/Forms.h"

class TUserNumberForm : public forms::TForm {
 public:
  TUserNumberForm();
  ~TUserNumberForm() override;

  forms::TSpinEdit* SpinEdit;
  forms::TButton* OKButton;
  forms::TButton* OKButton2;

  void OKButtonClick();
};

extern TUserNumberForm* UserNumberForm;
