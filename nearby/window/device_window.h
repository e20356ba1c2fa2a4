// Tavrin's own window for choosing a nearby device: the devices with their transport, the
// number of files, Send and Cancel, and the progress of a transfer.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "nearby/transport.h"

class QHBoxLayout;
class QInputDialog;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace tavrin {

class ThumbnailList;

class DeviceWindow : public QDialog {
  Q_OBJECT
 public:
  // `paths`: the screenshots it offers, oldest first.
  DeviceWindow(const std::vector<std::string>& paths,
               std::function<void(const NearbyDevice&)> onSend, std::function<void()> onCancel);

  void setDevices(const std::vector<NearbyDevice>& devices);
  // Shown instead of "Send … to:" while no device is listed.
  void setHintWhenEmpty(const QString& hint);
  void showProgress(const TransferProgress& progress);
  // Asks for the PIN the device shows, in a dialog of its own (not a nested event loop);
  // `answer` with what the user typed, or nothing when they cancelled. A second question
  // replaces the first.
  void askForPin(const PinQuestion& question,
                 std::function<void(std::optional<std::string> pin)> answer);
  const std::vector<NearbyDevice>& devices() const { return devices_; }

  // What "Add by address…" does with the address the user typed: `done` with nothing wrong
  // (the device is then listed), or why not, in a sentence. No button without it.
  using AddByAddress = std::function<void(
      const std::string& address, std::function<void(std::optional<std::string> error)> done)>;
  void offerAddByAddress(AddByAddress add);

  // A button "Android phone not listed?" that shows `text` as a QR code for a phone's camera,
  // with what to do.
  void offerCodeToScan(const std::string& text);
  // The device asked for the files itself (it scanned the code): sent to as if chosen.
  void choose(const NearbyDevice& device);

 protected:
  void reject() override;  // Cancel, Escape or closing the window

 private:
  int chosenRow() const;  // the row the user selected, or -1
  void startSending(const NearbyDevice& device);
  void addUnderList(QPushButton* button);
  void dropPinQuestion();
  // A one-line question of the window's, in Tavrin's look, to open over it.
  QInputDialog* question(const std::string& title, const std::string& label);

  std::vector<NearbyDevice> devices_;
  std::function<void(const NearbyDevice&)> onSend_;
  std::function<void()> onCancel_;
  AddByAddress add_;
  QString heading_;      // "Send 3 screenshots to:"
  QString sendingText_;  // "Sending to Pixel 8…"
  QString hint_;
  QLabel* status_;
  QWidget* codePanel_;  // the code to compare, large, under the line that names the device
  QLabel* codeCaption_;
  QLabel* code_;
  QListWidget* list_;
  QProgressBar* progress_;
  QPushButton* send_;
  ThumbnailList* files_;
  QHBoxLayout* underList_ = nullptr;
  QPointer<QInputDialog> pinDialog_;
  bool sending_ = false;
};

}  // namespace tavrin
