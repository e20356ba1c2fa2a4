#include "platform/qt/qt_menu.h"

#include <QTimer>

namespace tavrin {

void fillQMenu(QMenu& target, const Menu& menu, const std::function<void()>& afterAction) {
  target.clear();
  for (const MenuItem& item : menu.items) {
    if (item.separator) {
      target.addSeparator();
      continue;
    }
    const QString title = QString::fromStdString(item.title);
    QAction* action = nullptr;
    if (item.submenu) {
      auto* submenu = target.addMenu(title);
      fillQMenu(*submenu, *item.submenu, afterAction);
      action = submenu->menuAction();
    } else {
      action = target.addAction(title);
    }
    action->setData(QVariant::fromValue<qlonglong>(item.tag));
    // An item that is off shows nothing, as an unchecked item does not.
    action->setCheckable(item.state != 0);
    action->setChecked(item.state != 0);
    if (!item.keyEquivalent.empty()) {
      action->setShortcut(QKeySequence("Ctrl+" + QString::fromStdString(item.keyEquivalent)));
    }
    if (!item.action) continue;
    QObject::connect(action, &QAction::triggered, &target, [item, afterAction] {
      // After the menu has closed: the command may rebuild this very menu or run an alert.
      QTimer::singleShot(0, [item, afterAction] {
        item.choose();
        if (afterAction) afterAction();
      });
    });
  }
}

}  // namespace tavrin
