#include "forms/Memo.h"

#include <QPalette>
#include <QStringList>

#include "forms/Text.h"

namespace forms {

TMemo::TMemo(QWidget* parent, int left, int top, int width, int height) : QLabel(parent) {
  setGeometry(left, top, width, height);
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setWordWrap(false);
  // In the tab order from the start, like an edit.
  setFocusPolicy(Qt::StrongFocus);
  SetBorder(true);
}

void TMemo::Clear() {
  lines_.clear();
  clear();
}

void TMemo::AddLine(const std::string& line) {
  lines_.push_back(line);
  QStringList text;
  text.reserve(static_cast<qsizetype>(lines_.size()));
  for (const std::string& l : lines_) text.push_back(Q(l));
  setText(text.join(QLatin1Char('\n')));
}

std::string TMemo::Line(int index) const {
  if (index < 0 || index >= LineCount()) return {};
  return lines_[static_cast<std::size_t>(index)];
}

void TMemo::SetBorder(bool on) {
  setFrameShape(on ? QFrame::StyledPanel : QFrame::NoFrame);
  setFrameShadow(QFrame::Sunken);
  // Without a frame the text starts close to the edge.
  setMargin(on ? 3 : 1);
}

void TMemo::SetColors(const QColor& text, const QColor& background) {
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, text);
  pal.setColor(QPalette::Window, background);
  setPalette(pal);
  setAutoFillBackground(true);
}

void TMemo::showEvent(QShowEvent* event) {
  // Selecting needs a text control of its own, which costs more than the rest
  // of the window; a memo that is never shown never needs one.
  if (!selectable_) {
    selectable_ = true;
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Selectable text would take the focus by a click only; Tab reaches it too.
    setFocusPolicy(Qt::StrongFocus);
  }
  QLabel::showEvent(event);
}

}  // namespace forms
