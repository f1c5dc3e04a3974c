/*
 * A QLabel at a given place whose own text is the only store of the caption, converted by Q going
 * in and S coming out.
 */
#include "forms/Label.h"

#include <QPalette>

#include "forms/Text.h"

namespace forms {

TLabel::TLabel(QWidget* parent, int left, int top, int width, int height,
               const std::string& caption)
    : QLabel(parent) {
  setGeometry(left, top, width, height);
  SetCaption(caption);
}

void TLabel::SetCaption(const std::string& caption) { setText(Q(caption)); }

std::string TLabel::Caption() const { return S(text()); }

void TLabel::SetTextColor(const QColor& color) {
  // Changes a copy of the current palette, so other colours set earlier survive.
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, color);
  setPalette(pal);
}

}  // namespace forms
