// Button glyphs drawn in code.
#include "forms/Glyphs.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygon>
#include <QPointer>
#include <QWidget>

#include "forms/Colours.h"

#include <map>
#include <tuple>
#include <utility>

namespace forms {

namespace {

constexpr int kGlyphSize = GlyphSize;

// Draws the shape of one glyph. color is used for every part when a greyed
// image is drawn, so that the disabled image is one flat tone. On a dark
// face each part takes a lighter tone of its colour.
void DrawGlyph(QPainter& p, TGlyphKind kind, bool grey, const QColor& flat, bool onDark) {
  auto pick = [&](const QColor& c, const QColor& light) {
    return grey ? flat : onDark ? light : c;
  };
  p.setRenderHint(QPainter::Antialiasing, true);
  switch (kind) {
    case TGlyphKind::OK: {
      QPen pen(pick(QColor(0, 128, 0), QColor(90, 210, 90)), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
      p.setPen(pen);
      p.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6.0, 12.5), QPointF(13.5, 3.5)}));
      break;
    }
    case TGlyphKind::Cancel: {
      QPen pen(pick(QColor(192, 0, 0), QColor(255, 110, 110)), 2.5, Qt::SolidLine, Qt::RoundCap);
      p.setPen(pen);
      p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
      p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
      break;
    }
    case TGlyphKind::Close: {
      p.setRenderHint(QPainter::Antialiasing, false);
      // The frame of the doorway, then the door swung open towards the viewer.
      p.setPen(QPen(pick(QColor(64, 64, 64), QColor(200, 200, 200)), 1));
      p.setBrush(pick(QColor(0, 0, 0), QColor(20, 20, 20)));
      p.drawRect(3, 1, 9, 14);
      p.setBrush(pick(QColor(160, 96, 32), QColor(225, 160, 90)));
      p.drawPolygon(QPolygon({QPoint(3, 1), QPoint(9, 3), QPoint(9, 15), QPoint(3, 15)}));
      p.setPen(Qt::NoPen);
      p.setBrush(pick(QColor(255, 208, 0), QColor(255, 208, 0)));
      p.drawRect(7, 8, 1, 2);
      break;
    }
    case TGlyphKind::Help: {
      QPen pen(pick(QColor(0, 0, 160), QColor(120, 170, 255)), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      QPainterPath hook;
      hook.moveTo(4.5, 5.5);
      hook.cubicTo(4.5, 1.0, 11.5, 1.0, 11.5, 5.0);
      hook.cubicTo(11.5, 8.0, 8.0, 7.5, 8.0, 10.5);
      p.drawPath(hook);
      p.setPen(Qt::NoPen);
      p.setBrush(pick(QColor(0, 0, 160), QColor(120, 170, 255)));
      p.drawEllipse(QPointF(8.0, 13.8), 1.4, 1.4);
      break;
    }
    case TGlyphKind::ArrowUp:
    case TGlyphKind::ArrowDown: {
      p.setRenderHint(QPainter::Antialiasing, false);
      p.setPen(Qt::NoPen);
      p.setBrush(pick(QColor(0, 0, 0), QColor(235, 235, 235)));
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
std::map<std::tuple<TGlyphKind, bool, bool>, QPixmap> drawnGlyphs;

QPixmap DrawStandardGlyph(TGlyphKind kind, bool disabled, bool onDark) {
  QPixmap pixmap(kGlyphSize, kGlyphSize);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  if (disabled) {
    // The classic greyed look: a white highlight under a grey shape.
    p.save();
    p.translate(1, 1);
    DrawGlyph(p, kind, true, Qt::white, false);
    p.restore();
    DrawGlyph(p, kind, true, QColor(128, 128, 128), false);
  } else {
    DrawGlyph(p, kind, false, QColor(), onDark);
  }
  return pixmap;
}

}  // namespace

QPixmap StandardGlyph(TGlyphKind kind, bool disabled, bool onDark) {
  if (kind == TGlyphKind::None) return QPixmap();
  // The greyed image is the same on every face.
  if (disabled) onDark = false;
  if (drawnGlyphs.empty()) qAddPostRoutine([] { drawnGlyphs.clear(); });
  auto [it, added] = drawnGlyphs.try_emplace({kind, disabled, onDark});
  if (added) it->second = DrawStandardGlyph(kind, disabled, onDark);
  return it->second;
}

bool DarkFace(const QColor& face) {
  return ContrastRatio(face, Qt::white) > ContrastRatio(face, Qt::black);
}

namespace {

// The normal image in every mode but the disabled one, as an icon made of
// the two images would give them.
class TGlyphEngine : public QIconEngine {
 public:
  TGlyphEngine(TGlyphKind kind, const QWidget* owner) : kind_(kind), owner_(owner) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
  }
  QPixmap pixmap(const QSize&, QIcon::Mode mode, QIcon::State) override {
    // The face is looked at every time: the desktop's theme may change.
    const QColor face = owner_ ? owner_->palette().color(QPalette::Button)
                               : QGuiApplication::palette().color(QPalette::Button);
    return StandardGlyph(kind_, mode == QIcon::Disabled, DarkFace(face));
  }
  QSize actualSize(const QSize&, QIcon::Mode, QIcon::State) override {
    return {kGlyphSize, kGlyphSize};
  }
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    return {QSize(kGlyphSize, kGlyphSize)};
  }
  bool isNull() override { return kind_ == TGlyphKind::None; }
  QIconEngine* clone() const override { return new TGlyphEngine(kind_, owner_); }
  QString key() const override { return QStringLiteral("forms.glyph"); }

 private:
  TGlyphKind kind_;
  QPointer<const QWidget> owner_;
};

}  // namespace

QIcon StandardGlyphIcon(TGlyphKind kind, const QWidget* owner) {
  if (kind == TGlyphKind::None) return QIcon();
  return QIcon(new TGlyphEngine(kind, owner));
}

}  // namespace forms
