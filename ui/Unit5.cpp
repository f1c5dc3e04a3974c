/*
 * Builds the about box once, in the constructor: a clock-face picture on the left, a panel of
 * centred labels on the right and an OK button below. The manager window shows it through the
 * global AboutBox, and OK hides it again through the same pointer.
 */
#include "ui/Unit5.h"

#include <QColor>

#include <string>

#include "common/Version.h"
#include "forms/Text.h"
#include "ui/ClockFace.h"

using forms::MakeFont;
using forms::TLabel;

// The constructor does not set this; the creating code must, before OK can be clicked, because
// OKButtonClick goes through it.
TAboutBox* AboutBox = nullptr;

namespace {

// Positions are relative to the parent: 8 + 193 = 201 leaves a margin of 8 on both sides of the
// 209-wide panel.
TLabel* CentredLabel(QWidget* parent, int top, int height, const std::string& caption,
                     const QFont& font, const char* name) {
  auto* label = new TLabel(parent, 8, top, 193, height, caption);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setFont(font);
  label->SetTextColor(Qt::black);
  return label;
}

}  // namespace

// Clears the global only if it still points to this object, so destroying another instance leaves
// it intact.
TAboutBox::~TAboutBox() {
  if (AboutBox == this) AboutBox = nullptr;
}

TAboutBox::TAboutBox() {
  // A dialog frame: fixed size, caption, no title-bar buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setObjectName("AboutBox");
  SetCaption("Horalind - About");
  SetFormPosition(forms::TFormPosition::ScreenCenter);
  SetClientSize(339, 172);
  SetColor(Qt::white);
  SetFormFont(MakeFont("MS Sans Serif", 11));

  // The splash window's picture.
  Image1 = new forms::TImage(this, 0, 0, 133, 137, ClockFacePicture());
  Image1->setObjectName("Image1");
  Image1->setAccessibleName("Zifferblatt");

  Panel1 = new forms::TPanel(this, 136, 0, 209, 137);
  Panel1->setObjectName("Panel1");
  ProductName = CentredLabel(Panel1, 8, 23, "Horalind", MakeFont("Arial", 19, true, true),
                             "ProductName");
  Label2 = CentredLabel(Panel1, 40, 25, std::string("Version ") + common::kVersion,
                        MakeFont("Arial", 12, true, true), "Label2");
  Label2->setWordWrap(true);
  // The splash window's notice lines.
  Label3 = CentredLabel(Panel1, 88, 16, "Zeiterfassung für Projekte",
                        MakeFont("Arial", 13, true, true), "Label3");
  Label4 = CentredLabel(Panel1, 104, 16, "Arbeitszeit im Blick", MakeFont("Arial", 13, true),
                        "Label4");

  // Of the OK kind, so Enter presses it.
  OKButton = new forms::TButton(this, 0, 144, 337, 25, "OK", forms::TBitBtnKind::OK);
  OKButton->setObjectName("OKButton");
  OKButton->OnClick = [this] { OKButtonClick(); };
}

// Hides without destroying, so the next Show finds the same object.
void TAboutBox::OKButtonClick() { AboutBox->Hide(); }
