// The clock picture of the splash window and the about box.
#pragma once

#include <QIcon>
#include <QPixmap>

#include <array>

inline constexpr int ClockFaceSize = 133;

// A blue clock face with red hour and minute hands and a thin black second
// hand, on white, ClockFaceSize pixels square.
QPixmap ClockFacePicture();

// The window icon: the clock face at the sizes window managers draw icons in.
inline constexpr std::array<int, 3> ClockFaceIconSizes{16, 32, 48};
QIcon ClockFaceIcon();
