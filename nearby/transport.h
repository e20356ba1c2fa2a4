// A way to hand files to nearby devices over the desktop's own D-Bus services.
#pragma once

#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/status.h"

namespace tavrin {

struct NearbyDevice {
  std::string id;         // unique within its transport
  std::string name;       // what the user calls it
  std::string transport;  // "KDE Connect", "Bluetooth"
  // What goes to it crosses the network in the clear, and nothing proves it is the device it
  // says (a LocalSend device with its encryption off).
  bool unencrypted = false;
};

struct TransferProgress {
  TransferProgress() = default;
  TransferProgress(int file, int files, double fraction, std::string status = {},
                   std::string code = {}, std::string codeCaption = {})
      : file(file),
        files(files),
        fraction(fraction),
        status(std::move(status)),
        code(std::move(code)),
        codeCaption(std::move(codeCaption)) {}
  int file = 0;  // 0-based index of the file being sent
  int files = 0;
  double fraction = 0;  // of the current file, 0..1
  std::string status;   // what the send waits for, when it waits ("Waiting for …")
  // A code the person compares with the one the device shows, and the line above it that
  // names the device; none when there is nothing to compare.
  std::string code;
  std::string codeCaption;
};

// How a send ended: its status (ok, or why not) and, where the device took only some of the
// files (its person accepted those), which of them went.
struct SendOutcome {
  SendOutcome() = default;
  SendOutcome(Status status, std::optional<std::vector<std::string>> delivered = {},
              std::optional<bool> confirmed = {})
      : status(std::move(status)), delivered(std::move(delivered)), confirmed(confirmed) {}
  Status status;
  std::optional<std::vector<std::string>> delivered;  // nothing: every file
  // Whether the device is known to have them, where the transport can tell only of some sends
  // (nothing: as reportsDelivery() said when the send began).
  std::optional<bool> confirmed;
};

// What the device needs the user to say before it takes the files.
struct PinQuestion {
  std::string device;  // who asks
  bool again = false;  // the PIN given before was not right
};

class Transport : public QObject {
  Q_OBJECT
 public:
  using Done = std::function<void(const SendOutcome& outcome)>;
  using Progress = std::function<void(const TransferProgress&)>;
  // Asks the user, without waiting, for the PIN a device shows; `answer` later with what they
  // typed, or nothing when they cancelled.
  using AskPin = std::function<void(const PinQuestion& question,
                                    std::function<void(std::optional<std::string> pin)> answer)>;
  struct Handlers {
    Progress progress;
    AskPin askPin;
    Done done;
  };

  // Whether the services it needs answer on their buses (as last seen; never blocks).
  virtual bool present() const = 0;
  // Whether it still waits for its services' first answers, a moment after it is made: until
  // then it may yet turn out present, with devices.
  virtual bool settling() const { return false; }
  // The devices it can send to now, as last seen.
  virtual std::vector<NearbyDevice> devices() const = 0;
  // Sends the files (absolute paths), in order; `done` is called exactly once, later, on the
  // event loop.
  virtual void send(const NearbyDevice& device, const std::vector<std::string>& paths,
                    Handlers handlers) = 0;
  // Stops a transfer under way; its `done` is not called any more.
  virtual void cancel() = 0;
  // Why a send to `device` (or, without one, an addition by address) failed, in the user's
  // words: each transport knows what its failures mean.
  virtual std::string failureText(const Status& status, const std::string& device) const = 0;
  // What the user can do while it lists no device, in a sentence or two.
  virtual std::string noDeviceAdvice() const = 0;
  // Whether a successful send means the device has the files (not only that a daemon took
  // them).
  virtual bool reportsDelivery() const { return false; }
  // Whether it finds its devices only while someone looks for them (it then has none before):
  // the device window may open with none yet. Looking starts and stops with the window.
  virtual bool findsDevicesOnlyWhileLooking() const { return false; }
  virtual void startLooking() {}
  virtual void stopLooking() {}
  // Whether the user can add a device by its network address, while it looks (for a network
  // that keeps the device from being found). Only then is addDeviceAt called: `done` once,
  // later, with the device listed, or why not.
  virtual bool addsDevicesByAddress() const { return false; }
  virtual void addDeviceAt(const std::string& /*address*/,
                           std::function<void(const Status& status)> /*done*/) {}
  // While it looks: what the window shows as a QR code for a device that is not listed to
  // scan (empty: nothing). The device that scans it asks for the files by itself (askedBy).
  virtual std::string codeToScan() const { return {}; }

 signals:
  void changed();  // presence or devices changed
  // A device that scanned the window's code: it takes the files without another choice.
  void askedBy(const tavrin::NearbyDevice& device);
};

}  // namespace tavrin
