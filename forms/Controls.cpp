// Labels, edits, buttons, panels, bevels and pictures.
#include "forms/Forms.h"

#include <QFocusEvent>
#include <QIcon>
#include <QPalette>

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
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, color);
  setPalette(pal);
}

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

namespace {

QIcon TwoImageIcon(const QPixmap& normal, const QPixmap& disabled) {
  QIcon icon;
  if (!normal.isNull()) icon.addPixmap(normal, QIcon::Normal);
  if (!disabled.isNull()) icon.addPixmap(disabled, QIcon::Disabled);
  return icon;
}

}  // namespace

TButton::TButton(QWidget* parent, int left, int top, int width, int height,
                 const std::string& caption, TBitBtnKind kind)
    : QPushButton(parent), kind_(kind) {
  setGeometry(left, top, width, height);
  setText(Q(caption));
  TForm* form = ParentForm(parent);
  switch (kind) {
    case TBitBtnKind::OK:
      SetGlyph(StandardGlyph(TGlyphKind::OK), StandardGlyph(TGlyphKind::OK, true));
      if (form && !form->DefaultButton()) {
        form->SetDefaultButton(this);
        setDefault(true);
      }
      break;
    case TBitBtnKind::Cancel:
      SetGlyph(StandardGlyph(TGlyphKind::Cancel), StandardGlyph(TGlyphKind::Cancel, true));
      if (form && !form->CancelButton()) form->SetCancelButton(this);
      break;
    case TBitBtnKind::Close:
      SetGlyph(StandardGlyph(TGlyphKind::Close), StandardGlyph(TGlyphKind::Close, true));
      break;
    case TBitBtnKind::Custom:
      break;
  }
  connect(this, &QAbstractButton::clicked, this, [this] {
    bool completed = false;
    Guard([&] {
      if (OnClick) OnClick();
      completed = true;
    });
    // A failed click handler ends the press; the form stays as it is.
    if (completed && kind_ == TBitBtnKind::Close)
      if (TForm* owner = ParentForm(this)) owner->Close();
  });
}

std::string TButton::Caption() const { return S(text()); }

void TButton::SetGlyph(const QPixmap& normal, const QPixmap& disabled) {
  setIcon(TwoImageIcon(normal, disabled));
  if (!normal.isNull()) setIconSize(normal.size());
}

// QAbstractButton::click() does nothing for a disabled button.
void TButton::Click() { click(); }

TSpeedButton::TSpeedButton(QWidget* parent, int left, int top, int width, int height)
    : QToolButton(parent) {
  setGeometry(left, top, width, height);
  // Raised with a frame at all times, not only under the pointer.
  setAutoRaise(false);
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  // Speed buttons never take the focus from the edit the user works in.
  setFocusPolicy(Qt::NoFocus);
  connect(this, &QAbstractButton::clicked, this, [this] { Guard(OnClick); });
}

void TSpeedButton::SetGlyph(const QPixmap& normal, const QPixmap& disabled) {
  setIcon(TwoImageIcon(normal, disabled));
  if (!normal.isNull()) setIconSize(normal.size());
}

void TSpeedButton::Click() { click(); }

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
