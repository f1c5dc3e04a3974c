// The progress gauge of the old forms library, which Qt lacks: a bar filled
// black on white with the percentage in its middle, kept within its range,
// that repaints at once (no message loop needed) when the percentage changes.
#pragma once

#include <QWidget>

namespace forms {

class TGauge : public QWidget {
 public:
  TGauge(QWidget* parent, int left, int top, int width, int height);
  void SetMinValue(int v);
  void SetMaxValue(int v);
  int MinValue() const { return min_; }
  int MaxValue() const { return max_; }
  // Kept within min..max; a changed percentage repaints at once.
  void SetProgress(int v);
  int Progress() const { return progress_; }
  int PercentDone() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int min_ = 0, max_ = 100, progress_ = 0;
};

}  // namespace forms
