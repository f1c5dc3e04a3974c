// A multi-line text the program fills one line at a time, for pages to read.
// Unlike QPlainTextEdit it counts lines as the old library's memo did and can be
// kept from wrapping, scrolling, editing and taking Enter; Tab always moves on.
#pragma once

#include <QColor>
#include <QPlainTextEdit>

#include <string>
#include <vector>


namespace forms {

class TMemo : public QPlainTextEdit {
 public:
  // Starts empty, with a border, word wrap and scroll bars, editable and
  // taking Enter: set what the window wants.
  TMemo(QWidget* parent, int left, int top, int width, int height);

  // The lines: each appended line ends with a line break, so an empty memo
  // holds no line and appending an empty text adds one.
  void Clear();
  void AddLine(const std::string& line);
  int LineCount() const;
  std::string Line(int index) const;  // from 0
  std::vector<std::string> Lines() const;

  void SetReadOnly(bool on);
  void SetBorder(bool on);
  void SetWordWrap(bool on);
  void SetScrollBars(bool on);
  // Off: Enter inserts no line and goes on to the form (its default button).
  void SetWantReturns(bool on) { wantReturns_ = on; }
  void SetColors(const QColor& text, const QColor& background);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool wantReturns_ = true;
};

}  // namespace forms
