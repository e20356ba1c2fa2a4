// GSConnect, GNOME's KDE Connect, on the session bus: its devices are objects of its object
// manager, and a file goes out through the device's "shareFile" action (org.gtk.Actions).
#pragma once

#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "nearby/gsconnect/gsconnect_transfer_notices.h"
#include "nearby/session_service_transport.h"
#include "platform/qt/dbus/dbus_types.h"

class OrgFreedesktopDBusObjectManagerInterface;

namespace tavrin {

class GsconnectTransport : public SessionServiceTransport {
  Q_OBJECT
 public:
  // `address`: the bus `bus` is, where GSConnect's notices of its transfers are heard; asked
  // for once GSConnect is seen (finding the session's bus as GLib does starts GLib's types).
  GsconnectTransport(QDBusConnection bus, std::function<std::string()> address,
                     int timeoutMs = 30000);
  ~GsconnectTransport() override;

  // Each file goes once the one before it has arrived, as GSConnect's notices say; where they
  // are not heard, success means GSConnect took every file.
  void send(const NearbyDevice& device, const std::vector<std::string>& paths,
            Handlers handlers) override;
  bool reportsDelivery() const override { return notices_ && notices_->hearing(); }
  void cancel() override;
  std::string failureText(const Status& status, const std::string& device) const override;

 protected slots:
  void refresh() override;

 private:
  // Lists the device once its share action is known to be enabled (the plugin is there).
  void listIfItTakesFiles(unsigned generation, const QString& path, const QString& name);
  // Ends the send under way when its device is no longer connected.
  void leftIfGone(const DBusManagedObjects& objects);

  // Shares the next file of the send under way, then the one after it, one at a time.
  void shareNext(unsigned send);
  void heard(const TransferNotice& notice);
  // The file under way arrived or not; the next one goes.
  void fileEnded(const Status& status);
  void cancelTransfer();
  std::string fileName() const;

  std::unique_ptr<OrgFreedesktopDBusObjectManagerInterface> objects_;
  std::function<std::string()> address_;
  // Made once GSConnect is seen: a second connection, with GDBus's thread, only where it runs.
  std::unique_ptr<GsconnectTransferNotices> notices_;
  std::map<std::string, std::string> ids_;  // device object -> GSConnect's id of the device

  // The send under way.
  Progress progress_;
  QString device_;
  std::vector<std::string> paths_;
  size_t next_ = 0;
  bool listening_ = false;  // whether GSConnect's notices tell this send's files
  std::string transfer_;    // GSConnect's id of the file's transfer, once it began
  QTimer waiting_;          // for the file's transfer to begin, then to end
  std::vector<std::string> delivered_;
  Status failure_;  // the first file's that did not arrive
  // A file cancelled before GSConnect told its transfer's start: cancelled once it does.
  struct Orphan {
    std::string device, file;
  };
  std::optional<Orphan> orphan_;
};

}  // namespace tavrin
