#include "nearby/quickshare/fast_init_beacon.h"

#include <openssl/rand.h>

#include <QDBusObjectPath>
#include <algorithm>

#include "bluez_advertisement_adaptor.h"
#include "bluez_advertising_proxy.h"
#include "object_manager_proxy.h"
#include "platform/qt/dbus/dbus_call.h"

namespace tavrin {
namespace {

const QString kBluez = QStringLiteral("org.bluez");
const QString kPath = QStringLiteral("/org/tavrin/QuickShareBeacon");
const QString kServiceUuid = QStringLiteral("0000fe2c-0000-1000-8000-00805f9b34fb");
constexpr int kBlueZCallTimeoutMs = 3000;

}  // namespace

FastInitAdvertisement::FastInitAdvertisement()
    : serviceData_{{kServiceUuid, FastInitBeacon::serviceData()}} {
  new LEAdvertisement1Adaptor(this);
}

void FastInitAdvertisement::Release() {
  emit released();
}

QByteArray FastInitBeacon::serviceData() {
  QByteArray data;
  data.append("\xfc\x12\x8e", 3);  // the model id of Nearby Share's fast init
  data.append('\x00');             // version 1, NOTIFY (not SILENT), no UWB, no certificate
  data.append('\x42');             // the adjusted transmit power phones are known to answer
  data.append(9, '\x00');          // no UWB metadata or address
  unsigned char salt[1 + 8];       // and the secret-id hash after it
  do {
    RAND_bytes(salt, sizeof salt);
  } while (std::all_of(salt + 1, salt + sizeof salt, [](unsigned char b) { return b == 0; }));
  data.append(reinterpret_cast<const char*>(salt), sizeof salt);
  data.append('\x00');  // flags: no Bluetooth advertising required back
  return data;
}

FastInitBeacon::FastInitBeacon(QDBusConnection system) : system_(std::move(system)) {
  registerDBusTypes();
}

FastInitBeacon::~FastInitBeacon() {
  stop();
}

void FastInitBeacon::start() {
  if (wanted_ || !system_.isConnected()) return;
  wanted_ = true;
  const unsigned generation = ++generation_;
  // A powered adapter that has the advertising manager, asked without waiting.
  OrgFreedesktopDBusObjectManagerInterface objects(kBluez, QStringLiteral("/"), system_);
  objects.setTimeout(kBlueZCallTimeoutMs);
  whenAnswered(objects.GetManagedObjects(), this,
               [this, generation](const QDBusPendingReply<DBusManagedObjects>& reply) {
                 if (generation != generation_ || !wanted_ || reply.isError()) return;
                 const DBusManagedObjects found = reply.value();
                 for (auto it = found.begin(); it != found.end(); ++it) {
                   const auto adapter = it.value().find(QStringLiteral("org.bluez.Adapter1"));
                   if (adapter == it.value().end() ||
                       !adapter.value().value(QStringLiteral("Powered")).toBool() ||
                       !it.value().contains(QStringLiteral("org.bluez.LEAdvertisingManager1"))) {
                     continue;
                   }
                   registerOn(it.key().path());
                   return;
                 }
               });
}

void FastInitBeacon::registerOn(const QString& adapter) {
  // A new random salt and hash each time the window looks.
  advertisement_ = std::make_unique<FastInitAdvertisement>();
  connect(advertisement_.get(), &FastInitAdvertisement::released, this, [this] {
    if (!advertising_) return;
    advertising_ = false;
    emit advertisingChanged();
  });
  if (!system_.registerObject(kPath, advertisement_.get(), QDBusConnection::ExportAdaptors)) {
    advertisement_.reset();
    return;
  }
  manager_ = std::make_unique<OrgBluezLEAdvertisingManager1Interface>(kBluez, adapter, system_);
  manager_->setTimeout(kBlueZCallTimeoutMs);
  const unsigned generation = generation_;
  // BlueZ reads the advertisement's properties before it answers: the call must not block.
  whenAnswered(manager_->RegisterAdvertisement(QDBusObjectPath(kPath), {}), this,
               [this, generation](const QDBusPendingReply<>& reply) {
                 if (generation != generation_ || reply.isError()) return;
                 advertising_ = true;
                 emit advertisingChanged();
               });
}

void FastInitBeacon::stop() {
  if (!wanted_) return;
  wanted_ = false;
  ++generation_;
  unregister();
}

void FastInitBeacon::unregister() {
  if (manager_) {
    // Also when the answer to the registration is still on its way: BlueZ refuses it then, and
    // drops the beacon anyway once this program's object is gone.
    manager_->UnregisterAdvertisement(QDBusObjectPath(kPath));
    manager_.reset();
  }
  if (advertisement_) {
    system_.unregisterObject(kPath);
    advertisement_.reset();
  }
  if (advertising_) {
    advertising_ = false;
    emit advertisingChanged();
  }
}

}  // namespace tavrin
