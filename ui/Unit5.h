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

  forms::TImage* Image1;  // the clock-face picture, as on the splash
  forms::TPanel* Panel1;  // holds the product, version and notice labels
  forms::TLabel* ProductName;
  forms::TLabel* Label2;  // "Version 1.00B"
  forms::TLabel* Label3;  // first notice line
  forms::TLabel* Label4;  // second notice line
  forms::TButton* OKButton;

  void OKButtonClick();
};

extern TAboutBox* AboutBox;
