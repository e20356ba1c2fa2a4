/*
 * Lets the user choose one nearby device, then shows how far the transfer has come. List rows and
 * devices_ keep the same order, so a row number is an index into both. Pressing Send sets sending_
 * before onSend_ runs; from then on setDevices() leaves the list alone and the chosen row keeps
 * its meaning. Cancelling or closing goes through reject(), which reports it through onCancel_ at
 * most once.
 */
#include "platform/qt/sharing/device_window.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

DeviceWindow::DeviceWindow(int fileCount, std::function<void(const NearbyDevice&)> onSend,
                           std::function<void()> onCancel)
    : onSend_(std::move(onSend)), onCancel_(std::move(onCancel)) {
  setWindowTitle("Tavrin: send to a nearby device");
  // Closing only hides the window; whoever made it still owns it and must delete it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto* layout = new QVBoxLayout(this);
  status_ = new QLabel(fileCount == 1 ? QString("Send 1 screenshot to:")
                                      : QString("Send %1 screenshots to:").arg(fileCount));
  status_->setObjectName("status");
  layout->addWidget(status_);
  list_ = new QListWidget;
  list_->setObjectName("devices");
  list_->setMinimumWidth(340);
  layout->addWidget(list_);
  progress_ = new QProgressBar;
  progress_->setRange(0, 1000);
  progress_->hide();
  layout->addWidget(progress_);
  auto* buttons = new QDialogButtonBox;
  send_ = buttons->addButton("Send", QDialogButtonBox::AcceptRole);
  send_->setObjectName("send");
  buttons->addButton("Cancel", QDialogButtonBox::RejectRole)->setObjectName("cancel");
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::rejected, this, &DeviceWindow::reject);
  connect(send_, &QPushButton::clicked, this, [this] {
    const int row = list_->currentRow();
    // currentRow() is -1 when nothing is selected, so the range is checked before devices_ is
    // indexed.
    if (sending_ || row < 0 || row >= static_cast<int>(devices_.size())) return;
    sending_ = true;
    send_->setEnabled(false);
    list_->setEnabled(false);
    status_->setText("Sending to " + QString::fromStdString(devices_[row].name) + "…");
    onSend_(devices_[row]);
  });
  // Going through the button's click() means that a disabled Send button also stops a double
  // click.
  connect(list_, &QListWidget::itemDoubleClicked, send_, &QPushButton::click);
}

void DeviceWindow::setDevices(const std::vector<NearbyDevice>& devices) {
  if (sending_) return;
  // Read before clear(), which loses the current row. The row number is kept where it still
  // exists: row 2 stays row 2 in a list of three, but falls back to 0 in a list of two.
  const int row = list_->currentRow();
  devices_ = devices;
  list_->clear();
  for (const auto& device : devices_) {
    list_->addItem(QString::fromStdString(device.name + " — " + device.transport));
  }
  list_->setCurrentRow(row >= 0 && row < list_->count() ? row : 0);
  send_->setEnabled(!devices_.empty());
}

void DeviceWindow::showProgress(const TransferProgress& p) {
  progress_->show();
  // Each file counts for an equal share, whatever its size: half of the second of 4 files (file 1,
  // fraction 0.5) gives 1.5 / 4 = 0.375, so 375 of 1000 and "File 2 of 4". No files gives 0 rather
  // than a division by zero.
  const double overall = p.files > 0 ? (p.file + p.fraction) / p.files : 0;
  progress_->setValue(static_cast<int>(overall * 1000));
  progress_->setFormat(QString("File %1 of %2").arg(p.file + 1).arg(p.files));
}

void DeviceWindow::reject() {
  QDialog::reject();
  if (onCancel_) {
    // Taken out and emptied before it is called, so that a second reject(), even one from inside
    // the callback, finds nothing to run. The explicit nullptr is needed because a moved-from
    // std::function may hold anything.
    auto cancel = std::move(onCancel_);
    onCancel_ = nullptr;
    cancel();
  }
}

}  // namespace tavrin
