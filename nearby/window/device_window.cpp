#include "nearby/window/device_window.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFont>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include "core/text_template.h"
#include "core/unicode_text.h"
#include "nearby/window/qr_code_image.h"
#include "nearby/window/thumbnail_list.h"
#include "platform/linux/translation.h"

namespace tavrin {
namespace {

// Typing into the list would move the selection: a stray key must not choose a device.
class DeviceList : public QListWidget {
 public:
  void keyboardSearch(const QString&) override {}
};

}  // namespace

DeviceWindow::DeviceWindow(const std::vector<std::string>& paths,
                           std::function<void(const NearbyDevice&)> onSend,
                           std::function<void()> onCancel)
    : onSend_(std::move(onSend)), onCancel_(std::move(onCancel)) {
  setWindowTitle(QString::fromStdString(translated("Tavrin: send to a nearby device")));
  setAttribute(Qt::WA_DeleteOnClose, false);
  const int fileCount = static_cast<int>(paths.size());
  auto* layout = new QVBoxLayout(this);
  // What will be sent, so that the user sees it before choosing where.
  auto* files = new ThumbnailList(paths);
  // Up to three rows in view; a larger batch scrolls.
  files->setFixedHeight(std::min(std::max(fileCount, 1), 3) * files->sizeHintForRow(0) +
                        2 * files->frameWidth());
  layout->addWidget(files);
  heading_ = QString::fromStdString(
      fillText(translatedPlural("Send {count} screenshot to:", "Send {count} screenshots to:",
                                static_cast<unsigned long>(fileCount)),
               {{"count", std::to_string(fileCount)}}));
  status_ = new QLabel(heading_);
  status_->setWordWrap(true);
  status_->setObjectName("status");
  status_->setTextFormat(Qt::PlainText);  // it shows device names, which are not markup
  layout->addWidget(status_);
  codePanel_ = new QWidget;
  auto* codeLayout = new QVBoxLayout(codePanel_);
  codeLayout->setContentsMargins(0, 0, 0, 0);
  codeCaption_ = new QLabel;
  codeCaption_->setObjectName("code caption");
  codeCaption_->setWordWrap(true);
  codeCaption_->setTextFormat(Qt::PlainText);  // it names the device
  code_ = new QLabel;
  code_->setObjectName("code");
  code_->setTextFormat(Qt::PlainText);
  code_->setAlignment(Qt::AlignCenter);
  code_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont large = code_->font();
  large.setPointSizeF(large.pointSizeF() * 2.5);
  large.setBold(true);
  large.setLetterSpacing(QFont::PercentageSpacing, 115);
  code_->setFont(large);
  codeLayout->addWidget(codeCaption_);
  codeLayout->addWidget(code_);
  codePanel_->hide();
  layout->addWidget(codePanel_);
  list_ = new DeviceList;
  list_->setObjectName("devices");
  list_->setMinimumWidth(400);  // wide enough that a window title bar shows the whole title
  layout->addWidget(list_);
  progress_ = new QProgressBar;
  progress_->setRange(0, 1000);
  progress_->hide();
  layout->addWidget(progress_);
  auto* buttons = new QDialogButtonBox;
  // Not the accept role, which the button box would make the default button (Return) on show.
  send_ =
      buttons->addButton(QString::fromStdString(translated("Send")), QDialogButtonBox::ActionRole);
  send_->setObjectName("send");
  send_->setEnabled(false);
  auto* cancel = buttons->addButton(QString::fromStdString(translated("Cancel")),
                                    QDialogButtonBox::RejectRole);
  cancel->setObjectName("cancel");
  // Return presses no button: the window may pop up while the user types elsewhere.
  for (QPushButton* button : {send_, cancel}) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  layout->addWidget(buttons);
  // Once the choice is made the pictures' work stops: the cores are the send's now.
  connect(this, &QDialog::rejected, files, &ThumbnailList::stop);
  connect(buttons, &QDialogButtonBox::rejected, this, &DeviceWindow::reject);
  files_ = files;
  connect(send_, &QPushButton::clicked, this, [this] {
    const int row = chosenRow();
    if (sending_ || row < 0 || row >= static_cast<int>(devices_.size())) return;
    startSending(devices_[row]);
  });
  connect(list_, &QListWidget::itemDoubleClicked, send_, &QPushButton::click);
  // Chosen means selected (a click, or the arrow keys): focus alone makes a row current but
  // chooses nothing.
  connect(list_, &QListWidget::itemSelectionChanged, this,
          [this] { send_->setEnabled(!sending_ && chosenRow() >= 0); });
}

void DeviceWindow::startSending(const NearbyDevice& device) {
  files_->stop();
  sending_ = true;
  send_->setEnabled(false);
  list_->setEnabled(false);
  sendingText_ = QString::fromStdString(
      fillText(translated("Sending to {device}…"), {{"device", shownName(device.name)}}));
  status_->setText(sendingText_);
  onSend_(device);
}

void DeviceWindow::choose(const NearbyDevice& device) {
  if (sending_) return;
  startSending(device);
}

void DeviceWindow::setDevices(const std::vector<NearbyDevice>& devices) {
  if (sending_) return;
  // The device the user chose stays chosen when the list changes; none is chosen for them.
  const int row = chosenRow();
  std::optional<NearbyDevice> chosen;
  if (row >= 0 && row < static_cast<int>(devices_.size())) chosen = devices_[row];
  devices_ = devices;
  const QSignalBlocker quiet(list_);
  list_->clear();
  int keep = -1;
  for (size_t i = 0; i < devices_.size(); ++i) {
    const auto& device = devices_[i];
    const std::string shown = shownName(device.name);
    const TextValue name{"device", shown};
    const TextValue service{"service", device.transport};
    auto* item = new QListWidgetItem(QString::fromStdString(
        device.unencrypted
            ? fillText(translated("{device} — {service}, unencrypted"), {name, service})
            : fillText(translated("{device} — {service}"), {name, service})));
    if (device.unencrypted) {
      item->setToolTip(QString::fromStdString(fillText(
          translated("Encryption is off in this device's {service}: what is sent to it can be "
                     "read on the network, and nothing proves that it is the device it says."),
          {service})));
    }
    list_->addItem(item);
    if (chosen && device.id == chosen->id && device.transport == chosen->transport) {
      keep = static_cast<int>(i);
    }
  }
  if (keep >= 0) {
    list_->setCurrentRow(keep);
  } else if (!devices_.empty()) {
    // Where Space chooses from the keyboard, also for devices that appear after the window
    // opened (LocalSend's); current is not chosen.
    list_->setCurrentRow(0, QItemSelectionModel::NoUpdate);
  }
  send_->setEnabled(keep >= 0);
  status_->setText(devices_.empty() && !hint_.isEmpty() ? hint_ : heading_);
}

void DeviceWindow::setHintWhenEmpty(const QString& hint) {
  hint_ = hint;
  if (!sending_) status_->setText(devices_.empty() ? hint_ : heading_);
}

void DeviceWindow::offerAddByAddress(AddByAddress add) {
  add_ = std::move(add);
  auto* button = new QPushButton(QString::fromStdString(translated("Add by address…")));
  button->setObjectName("add by address");
  button->setAutoDefault(false);
  addUnderList(button);
  connect(button, &QPushButton::clicked, this, [this] {
    auto* ask = question(
        translated("Tavrin: add a device by its address"),
        translated(
            "The device's IP address, as its LocalSend shows it (for example 192.168.1.20):"));
    connect(ask, &QInputDialog::textValueSelected, this, [this](const QString& typed) {
      if (typed.trimmed().isEmpty() || sending_) return;
      status_->setText(
          QString::fromStdString(fillText(translated("Looking for a device at {address}…"),
                                          {{"address", typed.trimmed().toStdString()}})));
      QPointer<DeviceWindow> self(this);
      add_(typed.trimmed().toStdString(), [self](std::optional<std::string> error) {
        if (!self || self->sending_) return;
        self->status_->setText(error ? QString::fromStdString(*error)
                                     : (self->devices_.empty() ? self->hint_ : self->heading_));
      });
    });
    ask->open();
  });
}

void DeviceWindow::offerCodeToScan(const std::string& text) {
  const QImage code = qrCodeImage(text, 4);
  if (code.isNull()) return;
  auto* button = new QPushButton(QString::fromStdString(translated("Android phone not listed?")));
  button->setObjectName("code to scan");
  button->setAutoDefault(false);
  auto* panel = new QWidget;
  auto* inside = new QHBoxLayout(panel);
  inside->setContentsMargins(0, 0, 0, 0);
  auto* picture = new QLabel;
  picture->setObjectName("QR code");
  picture->setPixmap(QPixmap::fromImage(code));
  picture->setAccessibleName(QString::fromStdString(translated("QR code for Quick Share")));
  auto* words = new QLabel(QString::fromStdString(translated(
      "Scan this code with the Android phone's camera and tap Quick Share. The phone needs "
      "the same Wi-Fi as this computer; the screenshots go to it as soon as it answers, once "
      "its person accepts them.")));
  words->setWordWrap(true);
  words->setTextFormat(Qt::PlainText);
  inside->addWidget(picture, 0, Qt::AlignTop);
  inside->addWidget(words, 1);
  panel->hide();
  addUnderList(button);
  auto* column = static_cast<QVBoxLayout*>(layout());
  column->insertWidget(column->indexOf(list_) + 2, panel);
  connect(button, &QPushButton::clicked, panel,
          [panel] { panel->setVisible(!panel->isVisible()); });
}

void DeviceWindow::addUnderList(QPushButton* button) {
  // One row under the devices, in the order offered, last in the keyboard's order: Tab from
  // the list reaches Send first.
  if (!underList_) {
    underList_ = new QHBoxLayout;
    underList_->addStretch();
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->insertLayout(column->indexOf(list_) + 1, underList_);
  }
  underList_->insertWidget(underList_->count() - 1, button);
}

QInputDialog* DeviceWindow::question(const std::string& title, const std::string& label) {
  auto* ask = new QInputDialog(this);
  ask->setWindowTitle(QString::fromStdString(title));
  ask->setLabelText(QString::fromStdString(label));
  // Plain buttons, as in Tavrin's alerts: no mnemonics, no icons of the style's own.
  ask->setOkButtonText(QString::fromStdString(translated("OK")));
  ask->setCancelButtonText(QString::fromStdString(translated("Cancel")));
  for (QAbstractButton* button : ask->findChildren<QAbstractButton*>()) button->setIcon(QIcon());
  ask->setAttribute(Qt::WA_DeleteOnClose);
  // (Qt places a dialog of the window's over its middle, whole on the screen.)
  return ask;
}

void DeviceWindow::askForPin(const PinQuestion& question,
                             std::function<void(std::optional<std::string>)> answer) {
  dropPinQuestion();
  const std::string device = shownName(question.device);  // (a TextValue only refers to it)
  const TextValue name{"device", device};
  auto* dialog = this->question(
      fillText(translated("Tavrin: PIN for {device}"), {name}),
      fillText(question.again ? translated("That PIN was not right. {device} asks for its PIN "
                                           "(shown in its LocalSend):")
                              : translated("{device} asks for its PIN (shown in its LocalSend):"),
               {name}));
  pinDialog_ = dialog;
  dialog->setTextEchoMode(QLineEdit::Password);
  // Exactly one answer, whichever way the dialog ends.
  auto once = std::make_shared<std::function<void(std::optional<std::string>)>>(std::move(answer));
  const auto reply = [once](std::optional<std::string> pin) {
    if (auto answer = std::exchange(*once, nullptr)) answer(std::move(pin));
  };
  connect(dialog, &QInputDialog::textValueSelected, this,
          [reply](const QString& pin) { reply(pin.toStdString()); });
  connect(dialog, &QInputDialog::rejected, this, [reply] { reply(std::nullopt); });
  dialog->open();
  status_->setText(
      QString::fromStdString(fillText(translated("Type the PIN that {device} shows"), {name})));
}

int DeviceWindow::chosenRow() const {
  const auto selected = list_->selectedItems();
  if (selected.isEmpty()) return -1;
  const int row = list_->row(selected.front());
  return row < static_cast<int>(devices_.size()) ? row : -1;
}

void DeviceWindow::showProgress(const TransferProgress& p) {
  codePanel_->setVisible(!p.code.empty());
  if (!p.code.empty()) {
    codeCaption_->setText(QString::fromStdString(p.codeCaption));
    code_->setText(QString::fromStdString(p.code));
    code_->setAccessibleDescription(QString::fromStdString(p.codeCaption));
  }
  if (!p.status.empty()) {
    status_->setText(QString::fromStdString(p.status));
    return;
  }
  // Files going up: no longer waiting for anyone.
  status_->setText(sendingText_);
  progress_->show();
  const double overall = p.files > 0 ? (p.file + p.fraction) / p.files : 0;
  progress_->setValue(static_cast<int>(overall * 1000));
  const QString which = QString::fromStdString(
      fillText(translated("File {file} of {files}"),
               {{"file", std::to_string(p.file + 1)}, {"files", std::to_string(p.files)}}));
  progress_->setFormat(which);
  progress_->setAccessibleName(which);  // what a screen reader says of the bar
}

void DeviceWindow::dropPinQuestion() {
  if (!pinDialog_) return;
  pinDialog_->disconnect(this);  // unanswered: what asked has moved on
  pinDialog_->close();
}

void DeviceWindow::reject() {
  dropPinQuestion();
  QDialog::reject();
  if (onCancel_) {
    auto cancel = std::move(onCancel_);
    onCancel_ = nullptr;
    cancel();
  }
}

}  // namespace tavrin
