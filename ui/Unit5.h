// The about box: picture, product name and version.
#pragma once

#include "forms/Buttons.h"
#include "forms/Form.h"
#include "forms/Label.h"
#include "forms/Panels.h"

class TAboutBox : public forms::TForm {
 public:
  TAboutBox();
  ~TAboutBox() override;

  forms::TImage* Image1;
  forms::TPanel* Panel1;
  forms::TLabel* ProductName;
  forms::TLabel* Label2;
  forms::TLabel* Label3;
  forms::TLabel* Label4;
  forms::TButton* OKButton;

  void OKButtonClick();
};

extern TAboutBox* AboutBox;
