// What GSConnect tells its user of its transfers. Once "shareFile" has taken a file, nothing of
// GSConnect's interfaces says more of it; the notifications it shows do: "Transferring File",
// with a Cancel button, when a file begins, and when it ends a second one without buttons, its
// icon telling a success from a failure. Tavrin watches those alone (a monitor on the session
// bus whose rule matches only GSConnect's own notifications) to know which files arrived.
#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <optional>
#include <string>

#include "platform/qt/dbus/bus_monitor.h"

typedef struct _GVariant GVariant;

namespace tavrin {

struct TransferNotice {
  enum class Kind { started, sent, failed };
  Kind kind = Kind::started;
  std::string device;  // GSConnect's id of the device
  std::string id;      // the transfer's, the same for its start and its end
  std::string body;    // GSConnect's sentence, which names the file
};

// Reads the arguments (ssa{sv}) of an org.gtk.Notifications AddNotification call: a notice of
// one of GSConnect's transfers, or nothing.
std::optional<TransferNotice> transferNotice(GVariant* arguments);

class GsconnectTransferNotices : public QObject {
  Q_OBJECT
 public:
  // `address`: the bus `bus` is, for a second connection that only listens.
  GsconnectTransferNotices(QDBusConnection bus, const std::string& address);
  ~GsconnectTransferNotices() override;

  // Whether what GSConnect shows is heard: the monitor is in place and the desktop has a
  // GTK notification service for GSConnect to tell (else GLib tells it some other way).
  bool hearing() const;

 signals:
  void heard(const tavrin::TransferNotice& notice);

 private:
  BusMonitor monitor_;
  QDBusServiceWatcher watcher_;
  bool notifier_ = false;
};

}  // namespace tavrin
