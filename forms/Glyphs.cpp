// Button glyphs drawn in code.
#include "forms/Glyphs.h"

#include <QCoreApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygon>

#include <map>
#include <utility>

namespace forms {

namespace {

constexpr int kGlyphSize = GlyphSize;

// Draws the shape of one glyph. color is used for every part when a greyed
// image is drawn, so that the disabled image is one flat tone.
void DrawGlyph(QPainter& p, TGlyphKind kind, bool grey, const QColor& flat) {
  auto pick = [&](const QColor& c) { return grey ? flat : c; };
  p.setRenderHint(QPainter::Antialiasing, true);
  switch (kind) {
    case TGlyphKind::OK: {
      QPen pen(pick(QColor(0, 128, 0)), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
      p.setPen(pen);
      p.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6.0, 12.5), QPointF(13.5, 3.5)}));
      break;
    }
    case TGlyphKind::Cancel: {
      QPen pen(pick(QColor(192, 0, 0)), 2.5, Qt::SolidLine, Qt::RoundCap);
      p.setPen(pen);
      p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
      p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
      break;
    }
    case TGlyphKind::Close: {
      p.setRenderHint(QPainter::Antialiasing, false);
      // The frame of the doorway, then the door swung open towards the viewer.
      p.setPen(QPen(pick(QColor(64, 64, 64)), 1));
      p.setBrush(pick(QColor(0, 0, 0)));
      p.drawRect(3, 1, 9, 14);
      p.setBrush(pick(QColor(160, 96, 32)));
      p.drawPolygon(QPolygon({QPoint(3, 1), QPoint(9, 3), QPoint(9, 15), QPoint(3, 15)}));
      p.setPen(Qt::NoPen);
      p.setBrush(pick(QColor(255, 208, 0)));
      p.drawRect(7, 8, 1, 2);
      break;
    }
    case TGlyphKind::Help: {
      QPen pen(pick(QColor(0, 0, 160)), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      QPainterPath hook;
      hook.moveTo(4.5, 5.5);
      hook.cubicTo(4.5, 1.0, 11.5, 1.0, 11.5, 5.0);
      hook.cubicTo(11.5, 8.0, 8.0, 7.5, 8.0, 10.5);
      p.drawPath(hook);
      p.setPen(Qt::NoPen);
      p.setBrush(pick(QColor(0, 0, 160)));
      p.drawEllipse(QPointF(8.0, 13.8), 1.4, 1.4);
      break;
    }
    case TGlyphKind::ArrowUp:
    case TGlyphKind::ArrowDown: {
      p.setRenderHint(QPainter::Antialiasing, false);
      p.setPen(Qt::NoPen);
      p.setBrush(pick(QColor(0, 0, 0)));
      if (kind == TGlyphKind::ArrowUp)
        p.drawPolygon(QPolygon({QPoint(8, 4), QPoint(13, 10), QPoint(3, 10)}));
      else
        p.drawPolygon(QPolygon({QPoint(3, 5), QPoint(13, 5), QPoint(8, 11)}));
      break;
    }
    case TGlyphKind::None:
      break;
  }
}

// Many buttons share a glyph; each is drawn once and its pixels shared.
// Emptied with the application, as pixmaps must not outlive it.
std::map<std::pair<TGlyphKind, bool>, QPixmap> drawnGlyphs;

QPixmap DrawStandardGlyph(TGlyphKind kind, bool disabled) {
  QPixmap pixmap(kGlyphSize, kGlyphSize);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  if (disabled) {
    // The classic greyed look: a white highlight under a grey shape.
    p.save();
    p.translate(1, 1);
    DrawGlyph(p, kind, true, Qt::white);
    p.restore();
    DrawGlyph(p, kind, true, QColor(128, 128, 128));
  } else {
    DrawGlyph(p, kind, false, QColor());
  }
  return pixmap;
}

}  // namespace

QPixmap StandardGlyph(TGlyphKind kind, bool disabled) {
  if (kind == TGlyphKind::None) return QPixmap();
  if (drawnGlyphs.empty()) qAddPostRoutine([] { drawnGlyphs.clear(); });
  auto [it, added] = drawnGlyphs.try_emplace({kind, disabled});
  if (added) it->second = DrawStandardGlyph(kind, disabled);
  return it->second;
}

namespace {

// The normal image in every mode but the disabled one, as an icon made of
// the two images would give them.
class TGlyphEngine : public QIconEngine {
 public:
  explicit TGlyphEngine(TGlyphKind kind) : kind_(kind) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
  }
  QPixmap pixmap(const QSize&, QIcon::Mode mode, QIcon::State) override {
    return StandardGlyph(kind_, mode == QIcon::Disabled);
  }
  QSize actualSize(const QSize&, QIcon::Mode, QIcon::State) override {
    return {kGlyphSize, kGlyphSize};
  }
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    return {QSize(kGlyphSize, kGlyphSize)};
  }
  bool isNull() override { return kind_ == TGlyphKind::None; }
  QIconEngine* clone() const override { return new TGlyphEngine(kind_); }
  QString key() const override { return QStringLiteral("forms.glyph"); }

 private:
  TGlyphKind kind_;
};

}  // namespace

QIcon StandardGlyphIcon(TGlyphKind kind) {
  if (kind == TGlyphKind::None) return QIcon();
  return QIcon(new TGlyphEngine(kind));
}

}  // namespace forms
