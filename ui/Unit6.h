// The user-number dialog of a session's start.
#pragma once

#include "forms/Buttons.h"
#include "forms/Form.h"
#include "forms/SpinEdit.h"

class TUserNumberForm : public forms::TForm {
 public:
  TUserNumberForm();
  ~TUserNumberForm() override;

  forms::TSpinEdit* SpinEdit;
  forms::TButton* OKButton;
  forms::TButton* OKButton2;  // the second OK button; does what OKButton does

  void OKButtonClick();
};

extern TUserNumberForm* UserNumberForm;
