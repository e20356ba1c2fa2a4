// The Bluetooth LE "fast init" beacon that wakes the Quick Share phones nearby: a stock phone
// publishes its service on the network only after it hears one. Registered with BlueZ's
// advertising manager on a powered adapter while the send window looks, and released when
// it closes; without such an adapter it does nothing.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <memory>

class OrgBluezLEAdvertisingManager1Interface;

namespace tavrin {

// What BlueZ reads from the beacon's object, over D-Bus.
class FastInitAdvertisement : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString Type READ type)
  Q_PROPERTY(QVariantMap ServiceData READ serviceData)
 public:
  FastInitAdvertisement();
  QString type() const { return QStringLiteral("broadcast"); }
  QVariantMap serviceData() const { return serviceData_; }

 public slots:
  void Release();  // BlueZ dropped it (the adapter went away)

 signals:
  void released();

 private:
  QVariantMap serviceData_;
};

class FastInitBeacon : public QObject {
  Q_OBJECT
 public:
  explicit FastInitBeacon(QDBusConnection system);
  ~FastInitBeacon() override;

  void start();
  void stop();
  // Whether BlueZ took it (as last answered).
  bool advertising() const { return advertising_; }

  // The service data under UUID FE2C: model FC128E, version 1 NOTIFY, no UWB, a random salt
  // and secret-id hash (never all zero: a phone takes that as silent).
  static QByteArray serviceData();

 signals:
  void advertisingChanged();

 private:
  void registerOn(const QString& adapter);
  void unregister();

  QDBusConnection system_;
  std::unique_ptr<FastInitAdvertisement> advertisement_;
  std::unique_ptr<OrgBluezLEAdvertisingManager1Interface> manager_;  // of the adapter used
  bool wanted_ = false;
  bool advertising_ = false;
  unsigned generation_ = 0;  // of start(), so that a late answer after stop() changes nothing
};

}  // namespace tavrin
