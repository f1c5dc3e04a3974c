// The progress gauge.
#include "forms/Gauge.h"

#include <QAccessible>
#include <QPainter>

#include <algorithm>

namespace forms {

TGauge::TGauge(QWidget* parent, int left, int top, int width, int height) : QWidget(parent) {
  setGeometry(left, top, width, height);
}

void TGauge::SetMinValue(int v) {
  int before = PercentDone();
  min_ = v;
  progress_ = std::max(progress_, min_);
  if (PercentDone() != before) repaint();
}

void TGauge::SetMaxValue(int v) {
  int before = PercentDone();
  max_ = v;
  progress_ = std::max(std::min(progress_, max_), min_);
  if (PercentDone() != before) repaint();
}

void TGauge::SetProgress(int v) {
  int before = PercentDone();
  progress_ = std::max(std::min(v, max_), min_);
  // Repainting at once lets the gauge move while no events are handled.
  if (PercentDone() != before) repaint();
  if (QAccessible::isActive()) {
    QAccessibleValueChangeEvent changed(this, progress_);
    QAccessible::updateAccessibility(&changed);
  }
}

int TGauge::PercentDone() const {
  if (max_ <= min_) return 0;
  return static_cast<int>(100LL * (static_cast<long long>(progress_) - min_) /
                          (static_cast<long long>(max_) - min_));
}

void TGauge::paintEvent(QPaintEvent*) {
  const int percent = PercentDone();

  QPainter p(this);
  const QRect outer = rect();
  p.setPen(Qt::black);
  p.setBrush(Qt::NoBrush);
  p.drawRect(outer.adjusted(0, 0, -1, -1));

  const QRect inner = outer.adjusted(1, 1, -1, -1);
  long long span = std::max(0LL, static_cast<long long>(max_) - min_);
  int filled = span == 0 ? 0
                         : static_cast<int>(inner.width() *
                                            (static_cast<long long>(progress_) - min_) / span);
  const QRect done(inner.left(), inner.top(), filled, inner.height());
  const QRect rest(inner.left() + filled, inner.top(), inner.width() - filled, inner.height());
  p.fillRect(rest, Qt::white);
  p.fillRect(done, Qt::black);

  // The text is drawn twice, each time clipped to one part, so it reads
  // white on the black part and black on the white part.
  const QString text = QString::number(percent) + QLatin1Char('%');
  p.setFont(font());
  p.setClipRect(rest);
  p.setPen(Qt::black);
  p.drawText(inner, Qt::AlignCenter, text);
  p.setClipRect(done);
  p.setPen(Qt::white);
  p.drawText(inner, Qt::AlignCenter, text);
}

}  // namespace forms
