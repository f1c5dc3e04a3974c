#include "ui/ClockFace.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QPointF>

#include <cmath>
#include <numbers>

namespace {

// A point at the given distance from the centre, at an angle in clock
// minutes (0 is twelve o'clock, 15 is three o'clock).
QPointF OnDial(const QPointF& centre, double radius, double minutes) {
  const double a = minutes / 60.0 * 2.0 * std::numbers::pi;
  return {centre.x() + radius * std::sin(a), centre.y() - radius * std::cos(a)};
}

QImage DrawClockFace() {
  QImage picture(ClockFaceSize, ClockFaceSize, QImage::Format_RGB32);
  picture.fill(Qt::white);

  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF centre(ClockFaceSize / 2.0, ClockFaceSize / 2.0);
  const double radius = ClockFaceSize / 2.0 - 4;

  p.setPen(QPen(QColor(0, 0, 255), 4));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(centre, radius, radius);
  p.setPen(QPen(QColor(0, 0, 255), 2));
  for (int hour = 0; hour < 12; ++hour)
    p.drawLine(QLineF(OnDial(centre, radius - 10, hour * 5), OnDial(centre, radius - 3, hour * 5)));

  // Ten past ten, the hands clear of each other.
  p.setPen(QPen(QColor(255, 0, 0), 5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QLineF(centre, OnDial(centre, radius * 0.5, 50.8)));
  p.setPen(QPen(QColor(255, 0, 0), 4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QLineF(centre, OnDial(centre, radius * 0.75, 10)));
  p.setPen(QPen(Qt::black, 1));
  p.drawLine(QLineF(OnDial(centre, radius * 0.15, 57), OnDial(centre, radius * 0.85, 27)));

  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 0, 0));
  p.drawEllipse(centre, 4, 4);
  return picture;
}

}  // namespace

QPixmap ClockFacePicture() {
  // Drawn once: the splash, the about box and the window icon show it.
  // An image, since a pixmap must not outlive the application.
  static const QImage picture = DrawClockFace();
  return QPixmap::fromImage(picture);
}

QIcon ClockFaceIcon() {
  // Window managers show a window's icon at 16 to 48 pixels; every size
  // given is sent to the X server with each window, so only these go.
  // Each size is scaled from the next larger one, which costs a fraction of
  // scaling every size from the full picture.
  QImage face = ClockFacePicture().toImage();
  QIcon icon;
  for (auto size = ClockFaceIconSizes.rbegin(); size != ClockFaceIconSizes.rend(); ++size) {
    face = face.scaled(*size, *size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    icon.addPixmap(QPixmap::fromImage(face));
  }
  return icon;
}
