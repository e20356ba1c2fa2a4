// A way to hand files to nearby devices over the desktop's own D-Bus services.
#pragma once

#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {

struct NearbyDevice {
  std::string id;         // unique within its transport
  std::string name;       // what the user calls it
  std::string transport;  // "KDE Connect", "Bluetooth"
};

struct TransferProgress {
  TransferProgress() = default;
  TransferProgress(int file, int files, double fraction, std::string status = {})
      : file(file), files(files), fraction(fraction), status(std::move(status)) {}
  int file = 0;  // 0-based index of the file being sent
  int files = 0;
  double fraction = 0;  // of the current file, 0..1
  std::string status;   // what the send waits for, when it waits ("Waiting for …")
};

// How a send ended: with nothing wrong, or with a message a user understands; and, where the
// device took only some of the files (its person accepted those), which of them went.
struct SendOutcome {
  SendOutcome(std::nullopt_t = std::nullopt) {}  // NOLINT: a success reads as nothing wrong
  SendOutcome(std::optional<std::string> message) : error(std::move(message)) {}  // NOLINT
  std::optional<std::string> error;
  std::optional<std::vector<std::string>> delivered;  // nothing: every file
};

class Transport : public QObject {
  Q_OBJECT
 public:
  using Done = std::function<void(const SendOutcome& outcome)>;
  using Progress = std::function<void(const TransferProgress&)>;

  // Whether the services it needs answer on their buses (as last seen; never blocks).
  virtual bool present() const = 0;
  // The devices it can send to now, as last seen.
  virtual std::vector<NearbyDevice> devices() const = 0;
  // Sends the files (absolute paths), in order; `done` is called exactly once, later, on the
  // event loop.
  virtual void send(const NearbyDevice& device, const std::vector<std::string>& paths,
                    Progress progress, Done done) = 0;
  // Stops a transfer under way; its `done` is not called any more.
  virtual void cancel() = 0;
  // Whether a successful send means the device has the files (not only that a daemon took
  // them).
  virtual bool reportsDelivery() const { return false; }
  // Whether it finds its devices only while someone looks for them (it then has none before):
  // the device window may open with none yet. Looking starts and stops with the window.
  virtual bool findsDevicesOnlyWhileLooking() const { return false; }
  virtual void startLooking() {}
  virtual void stopLooking() {}
  // Whether the user can add a device by its network address, while it looks (for a network
  // that keeps the device from being found); `done` once, later: nothing wrong, or why not.
  virtual bool addsDevicesByAddress() const { return false; }
  virtual void addDeviceAt(const std::string& /*address*/,
                           std::function<void(std::optional<std::string> error)> done) {
    done("Devices cannot be added by address");
  }

 signals:
  void changed();  // presence or devices changed
};

}  // namespace tavrin
