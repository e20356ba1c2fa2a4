#include "platform/qt/qt_menu.h"

#include <QTimer>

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
    action->setData(QVariant::fromValue<qlonglong>(item.tag));
    action->setEnabled(item.enabled);
    // A setting shows its box, ticked or not; another item shows a tick only when marked.
    action->setCheckable(item.toggle || item.state != 0);
    action->setChecked(item.state != 0);
    if (!item.keyEquivalent.empty()) {
      action->setShortcut(QKeySequence("Ctrl+" + QString::fromStdString(item.keyEquivalent)));
    }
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

std::string menuAppearance(const Menu& menu) {
  std::string out;
  for (const MenuItem& item : menu.items) {
    out += item.separator ? "-" : item.title;
    out += '\x1f' + std::to_string(item.tag) + '\x1f' + std::to_string(item.state) + '\x1f' +
           (item.toggle ? "t" : "") + (item.enabled ? "" : "d") + '\x1f' + item.keyEquivalent;
    if (item.submenu) out += "\x1d" + menuAppearance(*item.submenu) + "\x1c";
    out += '\x1e';
  }
  return out;
}

}  // namespace tavrin
