#include "forms/ContextMenu.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

#include <memory>

#include "forms/Application.h"
#include "forms/Text.h"

namespace forms {
namespace {

class TContextMenuFilter : public QObject {
 public:
  TContextMenuFilter(QWidget* window, TMenuItems items)
      : QObject(window), window_(window), items_(std::move(items)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    if (event->type() == QEvent::ContextMenu) {
      auto* e = static_cast<QContextMenuEvent*>(event);
      Open(widget, e->globalPos());
      return true;
    }
    if (event->type() == QEvent::KeyPress) {
      auto* e = static_cast<QKeyEvent*>(event);
      // Taken here, the Menu key is not turned into a second opening.
      if ((e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier) ||
          (e->key() == Qt::Key_Menu && e->modifiers() == Qt::NoModifier)) {
        QWidget* at = window_->focusWidget() ? window_->focusWidget() : window_;
        Open(at, at->mapToGlobal(QPoint(4, at->height() / 2)));
        return true;
      }
    }
    return false;
  }

 private:
  void Open(QWidget* at, const QPoint& where) {
    auto* edit = qobject_cast<QLineEdit*>(at);
    std::unique_ptr<QMenu> menu(edit ? edit->createStandardContextMenu() : new QMenu(window_));
    QAction* before = menu->actions().isEmpty() ? nullptr : menu->actions().first();
    for (const TMenuItem& item : items_()) {
      auto* action = new QAction(Q(item.Caption), menu.get());
      action->setEnabled(item.Enabled);
      const std::function<void()> click = item.OnClick;
      QObject::connect(action, &QAction::triggered, [click] {
        if (click) Guard(click);
      });
      menu->insertAction(before, action);
    }
    if (before) menu->insertSeparator(before);
    menu->exec(where);
  }

  QWidget* window_;
  TMenuItems items_;
};

}  // namespace

void InstallContextMenu(QWidget* window, TMenuItems items) {
  auto* filter = new TContextMenuFilter(window, std::move(items));
  window->installEventFilter(filter);
  for (QWidget* child : window->findChildren<QWidget*>()) child->installEventFilter(filter);
}

}  // namespace forms
