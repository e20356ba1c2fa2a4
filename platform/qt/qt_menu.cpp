#include "platform/qt/qt_menu.h"

#include <QTimer>
#include <algorithm>

#include "platform/qt/modal_gate.h"

namespace tavrin {

void fillQMenu(QMenu& target, const Menu& menu, const std::function<void()>& afterAction) {
  // clear() deletes the menu's own actions but not the submenus it made.
  for (QMenu* old : target.findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
    target.removeAction(old->menuAction());
    old->deleteLater();
  }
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
    // The command's name, the same in every language, for assistive tools and scripts.
    action->setObjectName(QString::fromStdString(item.actionName));
    action->setData(QVariant::fromValue<qlonglong>(item.value));
    action->setEnabled(item.enabled);
    // A setting shows its box, ticked or not; another item shows a tick only when marked.
    action->setCheckable(item.toggle || item.checked);
    action->setChecked(item.checked);
    if (!item.action) continue;
    QObject::connect(action, &QAction::triggered, &target, [item, afterAction] {
      // After the menu has closed: the command may rebuild this very menu or run an alert.
      QTimer::singleShot(0, [item, afterAction] {
        ModalGate::shared().run([item, afterAction] {
          item.choose();
          if (afterAction) afterAction();
        });
      });
    });
  }
}

bool sameMenu(const Menu& a, const Menu& b) {
  const auto same = [](const MenuItem& x, const MenuItem& y) {
    if (x.separator || y.separator) return x.separator == y.separator;
    if (x.title != y.title || x.actionName != y.actionName || x.value != y.value ||
        x.checked != y.checked || x.toggle != y.toggle || x.enabled != y.enabled ||
        !x.submenu != !y.submenu) {
      return false;
    }
    return !x.submenu || sameMenu(*x.submenu, *y.submenu);
  };
  return std::equal(a.items.begin(), a.items.end(), b.items.begin(), b.items.end(), same);
}

}  // namespace tavrin
