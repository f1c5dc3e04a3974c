// Push buttons with glyphs and button kinds (OK is the form's default button,
// Cancel its Escape button, Close closes the form after OnClick), and speed
// buttons that never take the focus. Every press runs OnClick through Guard().
#pragma once

#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

#include <functional>
#include <string>

#include "forms/Glyphs.h"

namespace forms {

// OK: default button of its form. Cancel: cancel button of its form.
// Close: pressing it closes its form (after OnClick, if one is set).
enum class TBitBtnKind { Custom, OK, Cancel, Close };

class TButton : public QPushButton {
 public:
  // "&" in the caption marks the access key.
  TButton(QWidget* parent, int left, int top, int width, int height,
          const std::string& caption, TBitBtnKind kind = TBitBtnKind::Custom);
  std::string Caption() const;
  TBitBtnKind Kind() const { return kind_; }
  void SetGlyph(const QPixmap& normal, const QPixmap& disabled = QPixmap());
  // A standard glyph with its greyed image, drawn at the first paint.
  void SetGlyph(TGlyphKind kind);
  // A press as the user makes it: OnClick through the guard, then the kind's action.
  void Click();
  std::function<void()> OnClick;

 private:
  TBitBtnKind kind_;
};

// A button with a glyph of two images (normal and disabled).
class TSpeedButton : public QToolButton {
 public:
  TSpeedButton(QWidget* parent, int left, int top, int width, int height);
  void SetGlyph(const QPixmap& normal, const QPixmap& disabled);
  void SetGlyph(TGlyphKind kind);
  void Click();
  std::function<void()> OnClick;
};

}  // namespace forms
