// The splash window of the start-up: product name, version and progress.
// It has no handlers of its own; the start-up drives it from outside.
#pragma once

#include "forms/Forms.h"

class TSplashForm : public forms::TForm {
 public:
  TSplashForm();
  ~TSplashForm() override;

  forms::TImage* Image1;
  forms::TPanel* Panel1;
  forms::TLabel* ProductName;
  forms::TLabel* Label2;
  forms::TLabel* Label3;
  forms::TLabel* Label4;
  forms::TGauge* Gauge;
};

extern TSplashForm* SplashForm;
