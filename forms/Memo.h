// A page of text lines that the program fills one line at a time, as the old
// library's read-only memo: it counts lines as that memo did (an empty memo
// holds none, an empty text is a line), never takes a key for itself, so Enter
// reaches the form's default button, and has no scroll bars. Its text can be
// selected and copied once it has been shown.
#pragma once

#include <QColor>
#include <QLabel>

#include <string>
#include <vector>

namespace forms {

class TMemo : public QLabel {
 public:
  // Starts empty, with a border and without word wrap.
  TMemo(QWidget* parent, int left, int top, int width, int height);

  void Clear();
  void AddLine(const std::string& line);
  int LineCount() const { return static_cast<int>(lines_.size()); }
  std::string Line(int index) const;  // from 0
  const std::vector<std::string>& Lines() const { return lines_; }

  void SetBorder(bool on);
  void SetWordWrap(bool on) { setWordWrap(on); }
  void SetColors(const QColor& text, const QColor& background);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::vector<std::string> lines_;
  bool selectable_ = false;
};

}  // namespace forms
