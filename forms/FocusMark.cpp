#include "forms/FocusMark.h"

#include <QPainter>
#include <QPalette>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace forms {

namespace {

double Linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& c) {
  return 0.2126 * Linear(c.redF()) + 0.7152 * Linear(c.greenF()) + 0.0722 * Linear(c.blueF());
}

// Contrast ratio of two colours by their relative luminance (1 to 21).
double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What is painted behind the ring: the background of the control's parent.
QColor Surroundings(const QWidget* control) {
  const QWidget* under = control->parentWidget() ? control->parentWidget() : control;
  return under->palette().color(under->backgroundRole());
}

}  // namespace

TFocusMark::TFocusMark(QWidget* parent) : QFocusFrame(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
}

void TFocusMark::Mark(QWidget* control) {
  if (control) {
    // Black or white: against any background one of them reaches 4.5:1.
    const QColor behind = Surroundings(control);
    const QColor colour =
        ContrastRatio(Qt::black, behind) >= ContrastRatio(Qt::white, behind) ? QColor(Qt::black)
                                                                              : QColor(Qt::white);
    if (colour != colour_) {
      colour_ = colour;
      update();
    }
  }
  setWidget(control);
}

void TFocusMark::paintEvent(QPaintEvent*) {
  // Only the window that has the keyboard marks its control, so that the
  // mark says where the keys go; the form repaints it when that changes.
  if (!widget() || !window()->isActiveWindow()) return;
  // Only the ring between the frame's edge and the control is painted; the
  // control shows through inside it.
  QPainter painter(this);
  const QRect inner(widget()->mapTo(parentWidget(), QPoint(0, 0)) - pos(), widget()->size());
  QRegion ring(rect());
  ring -= inner;
  painter.setClipRegion(ring);
  painter.fillRect(rect(), colour_);
}

}  // namespace forms
