// Glyphs of the record browser's buttons, drawn in code.
#pragma once

#include <QPixmap>

enum class TBrowserArrow { Up, Down };

// A 16 x 16 arrow; disabled gives the greyed, embossed image.
QPixmap ArrowGlyph(TBrowserArrow direction, bool disabled = false);
// A 16 x 16 red cross for deleting a record.
QPixmap DeleteGlyph(bool disabled = false);
