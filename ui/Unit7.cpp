/*
 * Builds the splash window: picture on the left, captions on a panel beside it and a progress
 * gauge across the bottom. The constructor leaves the gauge at zero and does not set SplashForm;
 * the destructor resets that pointer if it refers to the dying window.
 */
#include "ui/Unit7.h"

#include <QColor>
#include <QFrame>

#include <string>

#include "common/Version.h"
#include "forms/Text.h"
#include "ui/ClockFace.h"

using forms::MakeFont;
using forms::TLabel;

TSplashForm* SplashForm = nullptr;

namespace {

TLabel* CentredLabel(QWidget* parent, int left, int top, int width, int height,
                     const std::string& caption, const QFont& font) {
  auto* label = new TLabel(parent, left, top, width, height, caption);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setFont(font);
  label->SetTextColor(Qt::black);
  return label;
}

}  // namespace

TSplashForm::~TSplashForm() {
  if (SplashForm == this) SplashForm = nullptr;
}

TSplashForm::TSplashForm() {
  // A dialog frame: fixed size, caption, no title-bar buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  SetCaption("Initialisierung ...");
  SetDesignedPosition(200, 110);
  SetClientSize(346, 185);
  SetColor(Qt::white);
  SetFormFont(MakeFont("MS Sans Serif", 11));

  // Covers x 0 to 136, while the panel begins at 136; in the shared column the panel lies on top
  // because it is created later.
  Image1 = new forms::TImage(this, 0, 0, 137, 137, ClockFacePicture());

  Panel1 = new forms::TPanel(this, 136, 0, 209, 137);
  // The window's white shows through.
  Panel1->setAutoFillBackground(false);

  ProductName = CentredLabel(Panel1, 8, 8, 193, 23, "Horalind", MakeFont("Arial", 19, true, true));
  // Wrapped text has room down to 40 + 30 = 70, just above the next label at 72.
  Label2 = CentredLabel(Panel1, 8, 40, 193, 30, std::string("Version ") + common::kVersion,
                        MakeFont("Arial", 12, true, true));
  Label2->setWordWrap(true);
  Label3 = CentredLabel(Panel1, 8, 72, 193, 16, "Zeiterfassung für Projekte",
                        MakeFont("Arial", 13, true, true));
  Label4 = CentredLabel(Panel1, 8, 88, 193, 16, "Arbeitszeit im Blick", MakeFont("Arial", 13, true));

  // The maximum comes with the first start-up step.
  Gauge = new forms::TGauge(this, 0, 144, 345, 41);
  // Minimum and progress are both 0, so the gauge starts out empty.
  Gauge->SetMinValue(0);
  Gauge->SetProgress(0);
  Gauge->setAccessibleName("Fortschritt");
  Image1->setAccessibleName("Zifferblatt");
}
