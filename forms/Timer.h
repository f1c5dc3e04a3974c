// The periodic timer of the old forms library: its ticks arrive through the
// event loop (also while a modal box is open) and its handler runs through
// Guard(); it survives its owner going first.
#pragma once

#include <QPointer>
#include <QTimer>

#include <functional>

class QWidget;

namespace forms {

class TTimer {
 public:
  explicit TTimer(QWidget* owner, int intervalMs = 1000, bool enabled = true);
  ~TTimer();
  // It owns its Qt timer.
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;
  void SetInterval(int ms);
  int Interval() const;
  void SetEnabled(bool on);
  bool Enabled() const;
  // One tick now, as the event loop would deliver it (tests).
  void Fire();
  std::function<void()> OnTimer;

 private:
  // A child of the owner, which may go first and take it along.
  QPointer<QTimer> timer_;
};

}  // namespace forms
