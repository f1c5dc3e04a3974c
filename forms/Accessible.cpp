// Accessible descriptions of the forms' own controls.
#include "forms/Accessible.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStringList>
#include <QVariant>

#ifdef FORMS_ATSPI
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#endif

#include "forms/Form.h"
#include "forms/Gauge.h"
#include "forms/Memo.h"
#include "forms/Panels.h"
#include "forms/SpinEdit.h"

namespace forms {

namespace {

constexpr const char* kDialogProperty = "forms.reportedAsDialog";

// A status message: a notification that a reader speaks when it is shown.
// It has no size and paints nothing.
class TAnnouncement : public QWidget {
 public:
  explicit TAnnouncement(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("forms.announcement"));
    setGeometry(0, 0, 0, 0);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  // Said once: the window's next show does not bring the old message up
  // again, which a reader would speak as news.
  void hideEvent(QHideEvent*) override { hide(); }
};

class TFormAccessible : public QAccessibleWidget {
 public:
  explicit TFormAccessible(TForm* form) : QAccessibleWidget(form, RoleOf(form)) {}

 private:
  static QAccessible::Role RoleOf(const TForm* form) {
    if (form->windowType() == Qt::Dialog || form->property(kDialogProperty).toBool())
      return QAccessible::Dialog;
    return QAccessible::Window;
  }
};

// A value that a reader can read; set only where the control takes one.
class TValueAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  TValueAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }
  QVariant minimumStepSize() const override { return 1; }
};

class TGaugeAccessible : public TValueAccessible {
 public:
  explicit TGaugeAccessible(TGauge* gauge) : TValueAccessible(gauge, QAccessible::ProgressBar) {}

  QString text(QAccessible::Text t) const override {
    // What the bar shows in its middle.
    if (t == QAccessible::Value) return QString::number(Gauge()->PercentDone()) + QLatin1Char('%');
    return TValueAccessible::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = TValueAccessible::state();
    s.readOnly = true;
    return s;
  }
  QVariant currentValue() const override { return Gauge()->Progress(); }
  QVariant maximumValue() const override { return Gauge()->MaxValue(); }
  QVariant minimumValue() const override { return Gauge()->MinValue(); }
  // The progress is the program's, not the user's.
  void setCurrentValue(const QVariant&) override {}

 private:
  TGauge* Gauge() const { return static_cast<TGauge*>(widget()); }
};

class TSpinEditAccessible : public TValueAccessible {
 public:
  explicit TSpinEditAccessible(TSpinEdit* spin) : TValueAccessible(spin, QAccessible::SpinBox) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return QString::number(Spin()->Value());
    return TValueAccessible::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = TValueAccessible::state();
    // The keys go through the spin edit to the editor inside.
    if (Spin()->Editor()->hasFocus()) s.focused = true;
    return s;
  }
  QVariant currentValue() const override { return Spin()->Value(); }
  QVariant maximumValue() const override { return Spin()->MaxValue(); }
  QVariant minimumValue() const override { return Spin()->MinValue(); }
  void setCurrentValue(const QVariant& value) override { Spin()->SetValue(value.toInt()); }

 private:
  TSpinEdit* Spin() const { return static_cast<TSpinEdit*>(widget()); }
};

// The help memo: a read-only page of text that a reader reads line by line
// or as a whole; its name is the heading that labels it, wherever in the
// window that heading is.
class TMemoAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit TMemoAccessible(TMemo* memo) : QAccessibleWidget(memo, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
      if (QLabel* label = Heading()) return label->text();
    if (t == QAccessible::Value) return Memo()->text();
    return QAccessibleWidget::text(t);
  }
  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    auto found = QAccessibleWidget::relations(match);
    if (match & QAccessible::Label)
      if (QLabel* label = Heading())
        if (QAccessibleInterface* heading = QAccessible::queryAccessibleInterface(label))
          found.append({heading, QAccessible::Label});
    return found;
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    s.editable = false;
    s.multiLine = true;
    return s;
  }

  // The text interface, over the memo's lines.
  QString text(int startOffset, int endOffset) const override {
    return Memo()->text().mid(startOffset, endOffset - startOffset);
  }
  int characterCount() const override { return static_cast<int>(Memo()->text().size()); }
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index == 0 && Memo()->hasSelectedText()) {
      *start = Memo()->selectionStart();
      *end = *start + static_cast<int>(Memo()->selectedText().size());
    }
  }
  int selectionCount() const override { return Memo()->hasSelectedText() ? 1 : 0; }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int) override { Memo()->setSelection(0, 0); }
  void setSelection(int, int start, int end) override { Memo()->setSelection(start, end - start); }
  int cursorPosition() const override { return cursor_; }
  void setCursorPosition(int position) override { cursor_ = position; }
  QRect characterRect(int offset) const override {
    const QString all = Memo()->text();
    if (offset < 0 || offset >= all.size()) return {};
    const int line = static_cast<int>(all.left(offset).count(QLatin1Char('\n')));
    const int lineStart =
        offset == 0 ? 0 : static_cast<int>(all.lastIndexOf(QLatin1Char('\n'), offset - 1)) + 1;
    const QFontMetrics fm(Memo()->font());
    const QPoint origin = TextOrigin();
    const int x = origin.x() + fm.horizontalAdvance(all.mid(lineStart, offset - lineStart));
    const int width = all[offset] == QLatin1Char('\n') ? 1 : fm.horizontalAdvance(all[offset]);
    const QRect local(x, origin.y() + line * fm.lineSpacing(), width, fm.height());
    return QRect(Memo()->mapToGlobal(local.topLeft()), local.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    const QPoint p = Memo()->mapFromGlobal(point) - TextOrigin();
    const QFontMetrics fm(Memo()->font());
    const QStringList lines = Memo()->text().split(QLatin1Char('\n'));
    const int line = p.y() / fm.lineSpacing();
    if (p.x() < 0 || p.y() < 0 || line >= lines.size()) return -1;
    int offset = 0;
    for (int i = 0; i < line; ++i) offset += static_cast<int>(lines[i].size()) + 1;
    const QString& text = lines[line];
    for (int i = 0; i < text.size(); ++i)
      if (fm.horizontalAdvance(text.left(i + 1)) > p.x()) return offset + i;
    return -1;
  }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

 private:
  TMemo* Memo() const { return static_cast<TMemo*>(widget()); }
  QPoint TextOrigin() const {
    const QRect r = Memo()->contentsRect();
    return {r.left() + Memo()->margin(), r.top() + Memo()->margin()};
  }
  // Qt looks for a label only beside the control; the heading sits in a panel.
  QLabel* Heading() const {
    for (QLabel* label : widget()->window()->findChildren<QLabel*>())
      if (label->buddy() == widget()) return label;
    return nullptr;
  }
  int cursor_ = 0;
};

QAccessibleInterface* Describe(const QString&, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (auto* form = dynamic_cast<TForm*>(widget)) return new TFormAccessible(form);
  if (auto* gauge = dynamic_cast<TGauge*>(widget)) return new TGaugeAccessible(gauge);
  if (auto* spin = dynamic_cast<TSpinEdit*>(widget)) return new TSpinEditAccessible(spin);
  if (auto* memo = dynamic_cast<TMemo*>(widget)) return new TMemoAccessible(memo);
  if (dynamic_cast<TAnnouncement*>(widget))
    return new QAccessibleWidget(widget, QAccessible::Notification);
  if (dynamic_cast<TPanel*>(widget)) return new QAccessibleWidget(widget, QAccessible::Pane);
  if (dynamic_cast<TBevel*>(widget)) return new QAccessibleWidget(widget, QAccessible::Separator);
  return nullptr;
}

// The spin edit's text is its value: a reader hears the value change, as in
// a QSpinBox. The text events of the editor inside would take the reader
// away from the spin button to a bare text, so they stay in here.
bool IsSpinEditorText(const QAccessibleEvent* event) {
  switch (event->type()) {
    case QAccessible::TextInserted:
    case QAccessible::TextRemoved:
    case QAccessible::TextUpdated:
    case QAccessible::TextCaretMoved:
    case QAccessible::TextSelectionChanged:
    case QAccessible::TextAttributeChanged:
    case QAccessible::TextColumnChanged:
      break;
    default:
      return false;
  }
  QObject* object = event->object();
  auto* spin = object ? dynamic_cast<TSpinEdit*>(object->parent()) : nullptr;
  return spin && spin->Editor() == object;
}

// A window never shown has no platform window yet and so is not in the
// accessible tree. A reader that hears of its controls before then reads
// their states as hidden and keeps them: at the show the bridge tells of
// "showing" alone, never of "visible", so flat review would pass over every
// label and button. Unheard of, they are read afresh once they are shown.
bool InWindowNeverShown(const QAccessibleEvent* event) {
  // A control going away is told of all the same.
  if (event->type() == QAccessible::ObjectDestroyed) return false;
  QObject* object = event->object();
  if (!object || !object->isWidgetType()) return false;
  return !static_cast<QWidget*>(object)->window()->windowHandle();
}

#ifdef FORMS_ATSPI
// Qt's AT-SPI bridge tells a reader that a control shows or hides by its
// state "showing" alone; a reader that read the control's states while it was
// hidden keeps "not visible" for good, and flat review passes over it. The
// same signal for "visible" goes out on the bridge's own connection (which Qt
// names "a11y") from the control's own path, so the reader takes it for the
// control's. Without that connection nothing is sent.
QDBusArgument Reference(const QDBusConnection& bus, const QString& path) {
  QDBusArgument reference;
  reference.beginStructure();
  reference << bus.baseService() << QDBusObjectPath(path);
  reference.endStructure();
  return reference;
}

void TellVisible(QAccessibleInterface* control, bool visible) {
  const QDBusConnection bus(QStringLiteral("a11y"));
  if (!control || !control->isValid() || !bus.isConnected()) return;
  const QString path =
      QStringLiteral("/org/a11y/atspi/accessible/") + QString::number(QAccessible::uniqueId(control));
  QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.a11y.atspi.Event.Object"),
                                                   QStringLiteral("StateChanged"));
  signal << QStringLiteral("visible") << int(visible) << 0
         << QVariant::fromValue(QDBusVariant(QVariant::fromValue(Reference(bus, path))))
         << QVariant::fromValue(Reference(bus, QStringLiteral("/org/a11y/atspi/accessible/root")));
  bus.send(signal);
}
#else
void TellVisible(QAccessibleInterface*, bool) {}
#endif

QAccessible::UpdateHandler passedOn = nullptr;

void Update(QAccessibleEvent* event) {
  if (IsSpinEditorText(event) || InWindowNeverShown(event)) return;
  if (passedOn) {
    passedOn(event);
  } else {
    // Qt's own way to the platform's bridge, which an update handler replaces.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&Update);
  }
  if ((event->type() == QAccessible::ObjectShow || event->type() == QAccessible::ObjectHide) &&
      QAccessible::isActive())
    TellVisible(event->accessibleInterface(), event->type() == QAccessible::ObjectShow);
}

}  // namespace

void InstallAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(&Describe);
    passedOn = QAccessible::installUpdateHandler(&Update);
    return true;
  }();
  (void)installed;
}

void LabelFor(QLabel* label, QWidget* control) {
  label->setBuddy(control);
  // The editor inside the spin edit goes by the same name.
  if (auto* spin = dynamic_cast<TSpinEdit*>(control))
    spin->Editor()->setAccessibleName(label->text());
}

void Announce(QWidget* control, const QString& text) {
  QWidget* window = control ? control->window() : nullptr;
  if (!window || !window->isVisible() || !QAccessible::isActive()) return;
  // Found by name: without a meta-object of its own it cannot be found by class.
  TAnnouncement* note = nullptr;
  for (QWidget* child : window->findChildren<QWidget*>(QStringLiteral("forms.announcement"),
                                                       Qt::FindDirectChildrenOnly))
    if ((note = dynamic_cast<TAnnouncement*>(child))) break;
  if (!note) note = new TAnnouncement(window);
  note->setAccessibleName(text);
  // A reader speaks a notification as it comes up.
  note->hide();
  note->show();
}

void ReportAsDialog(QWidget* window) { window->setProperty(kDialogProperty, true); }

}  // namespace forms
