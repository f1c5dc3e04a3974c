// The periodic timer.
#include "forms/Timer.h"

#include <QTimer>
#include <QWidget>

#include "forms/Application.h"

namespace forms {

TTimer::TTimer(QWidget* owner, int intervalMs, bool enabled) : timer_(new QTimer(owner)) {
  timer_->setInterval(intervalMs);
  // The timer is the context: no tick reaches this object once it is gone.
  QObject::connect(timer_, &QTimer::timeout, timer_, [this] { Fire(); });
  if (enabled) timer_->start();
}

TTimer::~TTimer() { delete timer_.data(); }

void TTimer::SetInterval(int ms) {
  if (timer_) timer_->setInterval(ms);
}

int TTimer::Interval() const { return timer_ ? timer_->interval() : 0; }

void TTimer::SetEnabled(bool on) {
  if (!timer_) return;
  // Enabling a running timer leaves its current interval running.
  if (!on)
    timer_->stop();
  else if (!timer_->isActive())
    timer_->start();
}

bool TTimer::Enabled() const { return timer_ && timer_->isActive(); }

void TTimer::Fire() { Guard(OnTimer); }

}  // namespace forms
