// A static text at a designed place, with a caption set as plain text.
#pragma once

#include <QColor>
#include <QLabel>

#include <string>

namespace forms {

class TLabel : public QLabel {
 public:
  TLabel(QWidget* parent, int left, int top, int width, int height,
         const std::string& caption);
  void SetCaption(const std::string& caption);
  std::string Caption() const;
  void SetTextColor(const QColor& color);
};

}  // namespace forms
