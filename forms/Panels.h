// Containers and decorations at designed places: a panel without bevels, the
// etched separator line at the bottom of its area, and a fixed picture.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QPixmap>

namespace forms {

class TPanel : public QFrame {
 public:
  TPanel(QWidget* parent, int left, int top, int width, int height);
};

// An etched horizontal line at the bottom of its area.
class TBevel : public QFrame {
 public:
  TBevel(QWidget* parent, int left, int top, int width, int height);
};

class TImage : public QLabel {
 public:
  TImage(QWidget* parent, int left, int top, int width, int height,
         const QPixmap& picture);
};

}  // namespace forms
