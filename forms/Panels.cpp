#include "forms/Panels.h"

namespace forms {

TPanel::TPanel(QWidget* parent, int left, int top, int width, int height) : QFrame(parent) {
  setGeometry(left, top, width, height);
  setFrameShape(QFrame::NoFrame);
}

TBevel::TBevel(QWidget* parent, int left, int top, int width, int height) : QFrame(parent) {
  setGeometry(left, top, width, height);
  setFrameShape(QFrame::HLine);
  setFrameShadow(QFrame::Sunken);
  setLineWidth(1);
  // A sunken line is two pixels high; it sits on the bottom edge of the area.
  setFrameRect(QRect(0, height - 2, width, 2));
}

TImage::TImage(QWidget* parent, int left, int top, int width, int height,
               const QPixmap& picture)
    : QLabel(parent) {
  setGeometry(left, top, width, height);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setPixmap(picture);
}

}  // namespace forms
