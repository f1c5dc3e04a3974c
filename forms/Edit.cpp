#include "forms/Edit.h"

#include <QFocusEvent>
#include <QPalette>

#include "forms/Text.h"

namespace forms {

TEdit::TEdit(QWidget* parent, int left, int top, int width, int height,
             const std::string& text)
    : QLineEdit(parent) {
  setGeometry(left, top, width, height);
  SetText(text);
}

std::string TEdit::Text() const { return S(text()); }

void TEdit::SetText(const std::string& text) {
  setText(Q(text));
  // A text set by the program shows from its start, also when it is wider
  // than the field.
  setCursorPosition(0);
}

void TEdit::SetColors(const QColor& text, const QColor& background) {
  QPalette pal = palette();
  pal.setColor(QPalette::Text, text);
  pal.setColor(QPalette::Base, background);
  setPalette(pal);
}

void TEdit::SetBorder(bool on) {
  setFrame(on);
  // Without a frame the text may use the inner margin as well.
  setTextMargins(on ? QMargins() : QMargins(-1, 0, -1, 0));
}

void TEdit::SetAutoSelect(bool on) { autoSelect_ = on; }

void TEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // QLineEdit selects everything when entered by Tab; keep the cursor instead.
  if (!autoSelect_ && hasSelectedText()) deselect();
}

}  // namespace forms
