#include "platform/qt/qt_alerts.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "platform/qt/modal_gate.h"

namespace tavrin {

int QtAlerts::runModal(const Alert& alert) {
  QMessageBox box;
  box.setWindowTitle("Tavrin");
  box.setIcon(QMessageBox::NoIcon);
  box.setText(QString::fromStdString(alert.messageText));
  box.setInformativeText(QString::fromStdString(alert.informativeText));
  box.setTextFormat(Qt::PlainText);
  if (auto* title = box.findChild<QLabel*>("qt_msgbox_label")) {
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
  }
  // A folder name is not markup, whatever it looks like.
  if (auto* label = box.findChild<QLabel*>("qt_msgbox_informativelabel")) {
    label->setTextFormat(Qt::PlainText);
  }
  std::vector<QAbstractButton*> buttons;
  for (const auto& title : alert.buttons) {
    // One role for all keeps the buttons in the order they were added.
    buttons.push_back(box.addButton(QString::fromStdString(title), QMessageBox::ActionRole));
  }
  if (!buttons.empty()) {
    box.setDefaultButton(static_cast<QPushButton*>(buttons.front()));
    box.setEscapeButton(buttons.back());
  }
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.show();
  box.raise();
  box.activateWindow();
  ModalGate::shared().enterModal();
  box.exec();
  ModalGate::shared().leaveModal();
  for (size_t i = 0; i < buttons.size(); ++i) {
    if (box.clickedButton() == buttons[i]) return kAlertFirstButtonReturn + static_cast<int>(i);
  }
  return kAlertFirstButtonReturn + static_cast<int>(buttons.size());  // closed otherwise
}

}  // namespace tavrin
