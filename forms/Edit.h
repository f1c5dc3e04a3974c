// A single-line edit at a designed place. Adds what the old forms library's
// edit did and QLineEdit does not: a text set by the program shows from its
// start, a frameless edit uses the inner margin, and auto-select can be off.
#pragma once

#include <QColor>
#include <QLineEdit>

#include <string>

namespace forms {

class TEdit : public QLineEdit {
 public:
  TEdit(QWidget* parent, int left, int top, int width, int height,
        const std::string& text = "");
  std::string Text() const;
  void SetText(const std::string& text);
  void SetColors(const QColor& text, const QColor& background);
  void SetBorder(bool on);
  // Off: entering the edit leaves the text unselected.
  void SetAutoSelect(bool on);

 protected:
  void focusInEvent(QFocusEvent* event) override;

 private:
  bool autoSelect_ = true;
};

}  // namespace forms
