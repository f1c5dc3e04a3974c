/*
 * Contrast is computed in two steps, each colour first reduced to a luminance and the two then
 * compared. Separately, a fixed palette is built from one grey and a few literal colours, without
 * reading the desktop's palette, and put on a window.
 */
#include "forms/Colours.h"

#include <algorithm>
#include <cmath>

namespace forms {

namespace {

// Undoes the sRGB gamma of a channel from 0 to 1; grey 239 is 0.937 and gives about 0.863.
double Linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

}  // namespace

double RelativeLuminance(const QColor& colour) {
  const QColor c = colour.toRgb();
  return 0.2126 * Linear(c.redF()) + 0.7152 * Linear(c.greenF()) + 0.0722 * Linear(c.blueF());
}

// The 0.05 keeps the divisor above zero: black on black gives 1, black on grey 239 about 0.913 /
// 0.05 = 18.3.
double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette DesignedPalette() {
  // Qt's own light colours, which the windows show on a light desktop.
  const QColor face(239, 239, 239);
  const QColor dark = face.darker(150);
  // Lightening 239 by half overflows and stops at white; the dark shade is 239 / 1.5, about 159.
  QPalette p(Qt::black, face, face.lighter(150), dark, face.darker(130), Qt::black, Qt::white);
  p.setColor(QPalette::Midlight, face.darker(130).lighter(110));
  p.setColor(QPalette::Button, face);
  p.setColor(QPalette::ButtonText, Qt::black);
  p.setColor(QPalette::Shadow, dark.darker(135));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
  p.setColor(QPalette::ToolTipText, Qt::black);
  QColor placeholder(Qt::black);
  placeholder.setAlpha(128);
  p.setColor(QPalette::PlaceholderText, placeholder);
  p.setColor(QPalette::Link, Qt::blue);
  p.setColor(QPalette::LinkVisited, Qt::magenta);
  p.setColor(QPalette::AlternateBase, QColor(247, 247, 247));
  for (auto group : {QPalette::Active, QPalette::Inactive})
    p.setColor(group, QPalette::Highlight, QColor(48, 140, 198));
  const QColor disabledText(190, 190, 190);
  // Calls without a group write all three groups, so the disabled colours must come after them.
  p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(145, 145, 145));
  p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
  p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
  p.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
  p.setColor(QPalette::Disabled, QPalette::Base, face);
  p.setColor(QPalette::Disabled, QPalette::Dark, QColor(209, 209, 209).darker(110));
  p.setColor(QPalette::Disabled, QPalette::Shadow, dark.darker(135).lighter(150));
  return p;
}

void KeepDesignedColours(QWidget* window) { window->setPalette(DesignedPalette()); }

}  // namespace forms
