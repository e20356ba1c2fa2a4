#include "platform/qt/qt_alerts.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

#include "platform/qt/desktop_notice.h"
#include "platform/qt/modal_gate.h"

namespace tavrin {
namespace {

constexpr int kMinimumAlertWidth = 380;

}  // namespace

void QtAlerts::notify(const std::string& sentence) {
  notifyDesktop(QDBusConnection::sessionBus(), sentence);
}

int QtAlerts::runModal(const Alert& alert) {
  QMessageBox box;
  box.setWindowTitle("Tavrin");
  box.setIcon(QMessageBox::NoIcon);
  box.setText(QString::fromStdString(alert.title));
  box.setInformativeText(QString::fromStdString(alert.body));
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
  // A dialog: a title and a close button, no minimise or maximise.
  box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                     Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  // Wide enough that a short bold title stays on one line next to a long message.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(new QSpacerItem(kMinimumAlertWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  box.show();
  box.raise();
  box.activateWindow();
  ModalGate::shared().enterModal();
  box.exec();
  ModalGate::shared().leaveModal();
  for (size_t i = 0; i < buttons.size(); ++i) {
    if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
  }
  return static_cast<int>(buttons.size());  // closed otherwise
}

}  // namespace tavrin
