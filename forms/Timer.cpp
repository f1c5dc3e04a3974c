// The periodic timer.
#include "forms/Timer.h"

#include <QTimer>
#include <QWidget>

#include "forms/Application.h"

namespace forms {

TTimer::TTimer(QWidget* owner, int intervalMs, bool enabled) : timer_(new QTimer(owner)) {
  timer_->setInterval(intervalMs);
  QObject::connect(timer_, &QTimer::timeout, [this] { Fire(); });
  // The owner may go first and take the QTimer with it.
  QObject::connect(timer_, &QObject::destroyed, [this] { timer_ = nullptr; });
  if (enabled) timer_->start();
}

TTimer::~TTimer() {
  if (!timer_) return;
  QObject::disconnect(timer_, nullptr, nullptr, nullptr);
  delete timer_;
}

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
