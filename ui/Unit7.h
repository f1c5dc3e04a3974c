// The splash window of the start-up: product name, version and progress.
// It has no handlers of its own; the start-up drives it from outside.
#pragma once

#include "forms/Form.h"
#include "forms/Gauge.h"
#include "forms/Label.h"
#include "forms/Panels.h"

class TSplashForm : public forms::TForm {
 public:
  TSplashForm();
  ~TSplashForm() override;

  forms::TImage* Image1;  // the clock-face picture
  forms::TPanel* Panel1;  // holds the product, version and notice labels
  forms::TLabel* ProductName;
  forms::TLabel* Label2;  // "Version 1.00B"
  forms::TLabel* Label3;  // first notice line
  forms::TLabel* Label4;  // second notice line
  forms::TGauge* Gauge;
};

extern TSplashForm* SplashForm;
