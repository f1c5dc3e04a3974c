/*
 * Both button classes route a press the same way: Qt's clicked signal, from the mouse, the
 * keyboard or Click(), enters a lambda that runs OnClick inside Guard(). OnClick is read at the
 * press, so it may be assigned after construction. A TButton's kind acts twice, choosing glyph and
 * form role in the constructor and closing the form after a press.
 */
#include "forms/Buttons.h"

#include <QIcon>

#include "forms/Application.h"
#include "forms/Form.h"
#include "forms/Glyphs.h"
#include "forms/Text.h"

namespace forms {

namespace {

// A null image is skipped: without a disabled one Qt greys the normal image itself, and two null
// images clear the icon.
void ShowGlyph(QAbstractButton* button, const QPixmap& normal, const QPixmap& disabled) {
  QIcon icon;
  if (!normal.isNull()) icon.addPixmap(normal, QIcon::Normal);
  if (!disabled.isNull()) icon.addPixmap(disabled, QIcon::Disabled);
  button->setIcon(icon);
  if (!normal.isNull()) button->setIconSize(normal.size());
}

void ShowGlyph(QAbstractButton* button, TGlyphKind kind) {
  button->setIcon(StandardGlyphIcon(kind, button));
  button->setIconSize(QSize(GlyphSize, GlyphSize));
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
      SetGlyph(TGlyphKind::OK);
      // The first OK button on a form keeps the role; later ones only get the glyph. Without a
      // form there is nothing to register with.
      if (form && !form->DefaultButton()) {
        form->SetDefaultButton(this);
        setDefault(true);
      }
      break;
    case TBitBtnKind::Cancel:
      SetGlyph(TGlyphKind::Cancel);
      if (form && !form->CancelButton()) form->SetCancelButton(this);
      break;
    case TBitBtnKind::Close:
      SetGlyph(TGlyphKind::Close);
      break;
    case TBitBtnKind::Custom:
      break;
  }
  connect(this, &QAbstractButton::clicked, this, [this] {
    // Guard() swallows the failure, so this flag alone tells how OnClick ended: a throw skips the
    // assignment and leaves it false, while an unset OnClick still reaches it.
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

// The "&" of an access key is part of the result.
std::string TButton::Caption() const { return S(text()); }

void TButton::SetGlyph(const QPixmap& normal, const QPixmap& disabled) {
  ShowGlyph(this, normal, disabled);
}

void TButton::SetGlyph(TGlyphKind kind) { ShowGlyph(this, kind); }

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
  ShowGlyph(this, normal, disabled);
}

void TSpeedButton::SetGlyph(TGlyphKind kind) { ShowGlyph(this, kind); }

void TSpeedButton::Click() { click(); }

}  // namespace forms
