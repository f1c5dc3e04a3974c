// The standard button glyphs of the old forms library (OK tick, cancel cross,
// closing door, help question mark, arrows), drawn in code, each with the
// greyed second image that a disabled button shows.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QWidget>

namespace forms {

enum class TGlyphKind { None, OK, Cancel, Close, Help, ArrowUp, ArrowDown };
// disabled gives the greyed second image; onDark the image for a dark
// button face, in lighter tones of the same colours.
QPixmap StandardGlyph(TGlyphKind kind, bool disabled = false, bool onDark = false);
// A face on which light parts read better than dark ones.
bool DarkFace(const QColor& face);
// An icon of both images of a glyph, drawn when a button first shows it:
// most buttons are created long before they are seen. The face of owner,
// the button that shows it, chooses the light or the dark image.
QIcon StandardGlyphIcon(TGlyphKind kind, const QWidget* owner = nullptr);
inline constexpr int GlyphSize = 16;

}  // namespace forms
