#include "ui/Unit6.h"

#include <cstdint>

#include "common/AppState.h"
#include "forms/Accessible.h"
#include "forms/Colours.h"
#include "forms/Label.h"
#include "forms/Text.h"
#include "ui/Recovery.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

TUserNumberForm* UserNumberForm = nullptr;

TUserNumberForm::~TUserNumberForm() {
  if (UserNumberForm == this) UserNumberForm = nullptr;
}

TUserNumberForm::TUserNumberForm() {
  SetCaption("Benutzernummer");
  // The label is black by design, on whatever the window shows.
  forms::KeepDesignedColours(this);
  SetClientSize(306, 83);
  SetFormPosition(forms::TFormPosition::ScreenCenter);
  forms::ReportAsDialog(this);

  auto* label = new forms::TLabel(this, 16, 16, 211, 16, "Bitte Benutzernummer eingeben:");
  label->setFont(forms::MakeFont("Arial", 13, true));
  label->SetTextColor(Qt::black);

  SpinEdit = new forms::TSpinEdit(this, 240, 8, 57, 22);
  SpinEdit->SetRange(0, 255);
  SpinEdit->SetIncrement(1);
  SpinEdit->SetValue(0);
  forms::LabelFor(label, SpinEdit);

  OKButton = new forms::TButton(this, 16, 48, 75, 25, "OK", forms::TBitBtnKind::OK);
  OKButton2 = new forms::TButton(this, 224, 48, 75, 25, "OK", forms::TBitBtnKind::OK);
  // Both buttons are of the OK kind; Enter belongs to the first.
  SetDefaultButton(OKButton);
  QWidget::setTabOrder(SpinEdit, OKButton);
  QWidget::setTabOrder(OKButton, OKButton2);

  OKButton->OnClick = [this] { OKButtonClick(); };
  OKButton2->OnClick = [this] { OKButtonClick(); };
}

void TUserNumberForm::OKButtonClick() {
  // A number typed out of range and confirmed by Enter arrives unclamped.
  common::AppState().UserNumber =
      static_cast<std::uint8_t>(UserNumberForm->SpinEdit->Value() & 0xFF);
  UserNumberForm->Hide();
  ManagerForm->Hide();
  TimeForm->Show();
  RunningSessionStarted();
}
