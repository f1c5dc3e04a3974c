// The clock picture of the splash window and the about box.
#pragma once

#include <QPixmap>

inline constexpr int ClockFaceSize = 133;

// A blue clock face with red hour and minute hands and a thin black second
// hand, on white, ClockFaceSize pixels square.
QPixmap ClockFacePicture();
