// Colours that stay readable whatever the desktop's theme: the contrast of
// two colours, and the light colours the windows were designed in, for a
// window whose design fixes its text colours but not its background.
#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace forms {

// Relative luminance, 0 for black to 1 for white (sRGB, as WCAG counts it).
double RelativeLuminance(const QColor& colour);
// From 1:1 (the same) to 21:1 (black on white), either way round.
double ContrastRatio(const QColor& a, const QColor& b);

// The light colours of the design: black text on a light grey window, white
// edits; the same on every desktop.
QPalette DesignedPalette();
// The window and everything in it keep the designed light colours, so that
// black text fixed by the design never lands on a dark theme's background.
// Called before the window fixes any colour of its own, which it replaces.
void KeepDesignedColours(QWidget* window);

}  // namespace forms
