// Bluetooth Object Push: paired devices from BlueZ (system bus), transfers through its OBEX
// daemon (session bus).
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusServiceWatcher>
#include <QTimer>
#include <map>
#include <memory>

#include "nearby/transport.h"

class OrgBluezObexClient1Interface;
class OrgFreedesktopDBusObjectManagerInterface;

namespace tavrin {

class BluetoothTransport : public Transport, protected QDBusContext {
  Q_OBJECT
 public:
  // A transfer that makes no progress for `stallMs` fails.
  BluetoothTransport(QDBusConnection system, QDBusConnection session, int stallMs = 60000,
                     int callTimeoutMs = 30000);
  ~BluetoothTransport() override;

  // obexd counts when it runs or when the bus can start it (Debian installs it that way; the
  // first call starts it).
  bool present() const override { return bluez_ && (obex_ || obexActivatable_); }
  bool settling() const override { return asking_ > 0 || (bluez_ && !listed_); }
  std::vector<NearbyDevice> devices() const override { return devices_; }
  void send(const NearbyDevice& device, const std::vector<std::string>& paths,
            Handlers handlers) override;
  void cancel() override;
  std::string failureText(const Status& status, const std::string& device) const override;
  std::string noDeviceAdvice() const override;
  bool reportsDelivery() const override { return true; }  // obexd reports each file complete

 private slots:
  void refresh();
  void deviceChanged(const QString& interface, const QVariantMap& changed, const QStringList&);
  void transferChanged(const QString& interface, const QVariantMap& changed, const QStringList&);

 private:
  void followServices();
  void followObjects();
  void askWhatRuns();
  void sendNext();
  void transferStatus(const QString& status, qulonglong transferred, qulonglong size);
  void finish(const Status& status);
  void endSession();

  QDBusConnection system_;
  QDBusConnection session_;
  int stallMs_;
  int callTimeoutMs_;
  QDBusServiceWatcher bluezWatcher_;
  QDBusServiceWatcher obexWatcher_;
  std::unique_ptr<OrgFreedesktopDBusObjectManagerInterface> objects_;  // BlueZ's devices
  std::unique_ptr<OrgBluezObexClient1Interface> obexClient_;
  bool bluez_ = false;
  bool obex_ = false;
  bool obexActivatable_ = false;
  int asking_ = 0;       // first questions of whether the services run, not answered yet
  bool listed_ = false;  // BlueZ answered for its devices once
  std::vector<NearbyDevice> devices_;  // id: the device's address
  unsigned generation_ = 0;

  // The transfer under way.
  Done done_;
  Progress progress_;
  std::vector<std::string> paths_;
  size_t next_ = 0;
  QString sessionPath_;
  QString transferPath_;
  std::map<QString, QVariantMap> heardEarly_;  // transfers' changes before SendFile answered
  qulonglong currentSize_ = 0;
  QTimer stall_;
};

}  // namespace tavrin
