// The standard button glyphs of the old forms library (OK tick, cancel cross,
// closing door, help question mark, arrows), drawn in code, each with the
// greyed second image that a disabled button shows.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace forms {

enum class TGlyphKind { None, OK, Cancel, Close, Help, ArrowUp, ArrowDown };
// disabled gives the greyed second image.
QPixmap StandardGlyph(TGlyphKind kind, bool disabled = false);
// An icon of both images of a glyph, drawn when a button first shows it:
// most buttons are created long before they are seen.
QIcon StandardGlyphIcon(TGlyphKind kind);
inline constexpr int GlyphSize = 16;

}  // namespace forms
