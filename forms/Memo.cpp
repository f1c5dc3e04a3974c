#include "forms/Memo.h"

#include <QKeyEvent>
#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "forms/Text.h"

namespace forms {

TMemo::TMemo(QWidget* parent, int left, int top, int width, int height)
    : QPlainTextEdit(parent) {
  setGeometry(left, top, width, height);
  // Lines come from the program, not from typing: nothing to undo.
  setUndoRedoEnabled(false);
  // Tab goes on to the next control instead of into the text.
  setTabChangesFocus(true);
}

void TMemo::Clear() { clear(); }

void TMemo::AddLine(const std::string& line) {
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  // Typed text may have left the last line without its line break.
  const QString start = document()->lastBlock().text().isEmpty() ? QString() : QString('\n');
  cursor.insertText(start + Q(line) + QChar('\n'));
}

int TMemo::LineCount() const {
  // A last line break ends the last line; it starts none.
  const int blocks = document()->blockCount();
  return document()->lastBlock().text().isEmpty() ? blocks - 1 : blocks;
}

std::string TMemo::Line(int index) const {
  if (index < 0 || index >= LineCount()) return {};
  return S(document()->findBlockByNumber(index).text());
}

std::vector<std::string> TMemo::Lines() const {
  std::vector<std::string> lines;
  const int n = LineCount();
  QTextBlock block = document()->firstBlock();
  for (int i = 0; i < n; ++i, block = block.next()) lines.push_back(S(block.text()));
  return lines;
}

void TMemo::SetReadOnly(bool on) { setReadOnly(on); }

void TMemo::SetBorder(bool on) {
  setFrameShape(on ? QFrame::StyledPanel : QFrame::NoFrame);
  // Without a frame the text starts close to the edge.
  document()->setDocumentMargin(on ? 4 : 1);
}

void TMemo::SetWordWrap(bool on) {
  setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TMemo::SetScrollBars(bool on) {
  const Qt::ScrollBarPolicy policy = on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
  setHorizontalScrollBarPolicy(policy);
  setVerticalScrollBarPolicy(policy);
}

void TMemo::SetColors(const QColor& text, const QColor& background) {
  QPalette pal = palette();
  pal.setColor(QPalette::Text, text);
  pal.setColor(QPalette::Base, background);
  setPalette(pal);
}

void TMemo::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && !wantReturns_) {
    // Left to the form, which presses its default button if it has one.
    event->ignore();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

}  // namespace forms
