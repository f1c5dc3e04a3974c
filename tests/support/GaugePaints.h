// Records the percentage each gauge paint draws, for every gauge of the
// application, also those created after the recorder.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <map>
#include <vector>

#include "forms/Gauge.h"

namespace testsupport {

class GaugePaints : public QObject {
 public:
  GaugePaints() { QCoreApplication::instance()->installEventFilter(this); }
  ~GaugePaints() override { QCoreApplication::instance()->removeEventFilter(this); }
  // Oldest first.
  const std::vector<int>& Of(const forms::TGauge* gauge) { return painted_[gauge]; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint)
      if (auto* gauge = dynamic_cast<forms::TGauge*>(watched))
        painted_[gauge].push_back(gauge->PercentDone());
    return QObject::eventFilter(watched, event);
  }

 private:
  std::map<const forms::TGauge*, std::vector<int>> painted_;
};

}  // namespace testsupport
