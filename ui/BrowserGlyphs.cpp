#include "ui/BrowserGlyphs.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <functional>

namespace {

constexpr int kGlyphSize = 16;

// Draws the shape once in its own colour, or, for the disabled image, as the
// classic engraved look: a white copy one pixel down-right under a grey one.
QPixmap Glyph(const std::function<void(QPainter&, const QColor&)>& draw,
              const QColor& color, bool disabled) {
  QPixmap pixmap(kGlyphSize, kGlyphSize);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, false);
  if (disabled) {
    p.save();
    p.translate(1, 1);
    draw(p, Qt::white);
    p.restore();
    draw(p, QColor(128, 128, 128));
  } else {
    draw(p, color);
  }
  return pixmap;
}

}  // namespace

QPixmap ArrowGlyph(TBrowserArrow direction, bool disabled) {
  const bool up = direction == TBrowserArrow::Up;
  return Glyph(
      [up](QPainter& p, const QColor& c) {
        // Head and shaft of a thick arrow, pointing up or down.
        QPolygonF arrow;
        if (up) {
          arrow << QPointF(7.5, 2) << QPointF(13, 8) << QPointF(10, 8)
                << QPointF(10, 13) << QPointF(5, 13) << QPointF(5, 8)
                << QPointF(2, 8);
        } else {
          arrow << QPointF(7.5, 13) << QPointF(13, 7) << QPointF(10, 7)
                << QPointF(10, 2) << QPointF(5, 2) << QPointF(5, 7)
                << QPointF(2, 7);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPolygon(arrow);
      },
      QColor(0, 0, 128), disabled);
}

QPixmap DeleteGlyph(bool disabled) {
  return Glyph(
      [](QPainter& p, const QColor& c) {
        QPen pen(c, 3, Qt::SolidLine, Qt::SquareCap);
        p.setPen(pen);
        p.drawLine(4, 4, 11, 11);
        p.drawLine(11, 4, 4, 11);
      },
      QColor(192, 0, 0), disabled);
}
