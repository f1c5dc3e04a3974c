// Accessible descriptions of the forms' own controls.
#include "forms/Accessible.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QLineEdit>
#include <QVariant>

#include "forms/Form.h"
#include "forms/Gauge.h"
#include "forms/Memo.h"
#include "forms/Panels.h"
#include "forms/SpinEdit.h"

namespace forms {

namespace {

constexpr const char* kDialogProperty = "forms.reportedAsDialog";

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
    // The editor inside has the keyboard; the spin edit is what has it for the user.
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

// The help memo is read as a whole; its name is the heading that labels it,
// wherever in the window that heading is.
class TMemoAccessible : public QAccessibleWidget {
 public:
  explicit TMemoAccessible(TMemo* memo) : QAccessibleWidget(memo, QAccessible::StaticText) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
      if (QLabel* label = Heading()) return label->text();
    if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty())
      return static_cast<TMemo*>(widget())->text();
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

 private:
  // Qt looks for a label only beside the control; the heading sits in a panel.
  QLabel* Heading() const {
    for (QLabel* label : widget()->window()->findChildren<QLabel*>())
      if (label->buddy() == widget()) return label;
    return nullptr;
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    s.multiLine = true;
    return s;
  }
};

QAccessibleInterface* Describe(const QString&, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (auto* form = dynamic_cast<TForm*>(widget)) return new TFormAccessible(form);
  if (auto* gauge = dynamic_cast<TGauge*>(widget)) return new TGaugeAccessible(gauge);
  if (auto* spin = dynamic_cast<TSpinEdit*>(widget)) return new TSpinEditAccessible(spin);
  if (auto* memo = dynamic_cast<TMemo*>(widget)) return new TMemoAccessible(memo);
  if (dynamic_cast<TPanel*>(widget)) return new QAccessibleWidget(widget, QAccessible::Pane);
  if (dynamic_cast<TBevel*>(widget)) return new QAccessibleWidget(widget, QAccessible::Separator);
  return nullptr;
}

}  // namespace

void InstallAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(&Describe);
    return true;
  }();
  (void)installed;
}

void LabelFor(QLabel* label, QWidget* control) {
  label->setBuddy(control);
  // A reader meets the spin edit's editor, which has the keyboard, before
  // the spin edit around it.
  if (auto* spin = dynamic_cast<TSpinEdit*>(control))
    spin->Editor()->setAccessibleName(label->text());
}

void ReportAsDialog(QWidget* window) { window->setProperty(kDialogProperty, true); }

}  // namespace forms
