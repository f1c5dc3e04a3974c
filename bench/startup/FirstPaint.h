// Ends a start-up probe at the first paint of its window.
#pragma once

#include <QEvent>
#include <QObject>

#include <functional>
#include <utility>

class TFirstPaint : public QObject {
 public:
  TFirstPaint(QObject* window, std::function<void()> done) : done_(std::move(done)) {
    window->installEventFilter(this);
  }
  bool Seen() const { return seen_; }

 protected:
  // The filter sees the paint before the window does, and passing it on lets the window still
  // draw. seen_ is set first, so a paint nested in done_ cannot call it again.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      done_();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> done_;
  bool seen_ = false;
};
