#include "nearby/kdeconnect/kde_connect_transport.h"

#include <QDBusMetaType>

#include "core/file_url.h"
#include "kdeconnect_proxy.h"
#include "platform/qt/dbus/dbus_call.h"

namespace tavrin {
namespace {

const QString kService = "org.kde.kdeconnect";
const QString kDaemonPath = "/modules/kdeconnect";

QString devicePath(const QString& id) {
  return kDaemonPath + "/devices/" + id;
}

}  // namespace

KdeConnectTransport::KdeConnectTransport(QDBusConnection bus, int timeoutMs)
    : SessionServiceTransport(bus, kService, "KDE Connect", timeoutMs),
      daemon_(std::make_unique<OrgKdeKdeconnectDaemonInterface>(kService, kDaemonPath, bus)) {
  daemon_->setTimeout(timeoutMs);
  qDBusRegisterMetaType<QMap<QString, QString>>();  // deviceNames' a{ss}
  using Daemon = OrgKdeKdeconnectDaemonInterface;
  connect(daemon_.get(), &Daemon::deviceAdded, this, &KdeConnectTransport::refresh);
  connect(daemon_.get(), &Daemon::deviceRemoved, this, &KdeConnectTransport::refresh);
  connect(daemon_.get(), &Daemon::deviceVisibilityChanged, this, &KdeConnectTransport::refresh);
  connect(daemon_.get(), &Daemon::deviceListChanged, this, &KdeConnectTransport::refresh);
  connect(daemon_.get(), &Daemon::pairingRequestsChanged, this, &KdeConnectTransport::refresh);
  // A device's share plugin can be turned on or off while it is listed (any device's path).
  bus_.connect(kService, QString(), OrgKdeKdeconnectDeviceInterface::staticInterfaceName(),
               "pluginsChanged", this, SLOT(refresh()));
  askWhetherPresent();
}

KdeConnectTransport::~KdeConnectTransport() = default;

void KdeConnectTransport::refresh() {
  if (!present()) return;
  const unsigned generation = ++generation_;
  // Only the reachable and paired ones, with their names.
  whenAnswered(daemon_->deviceNames(true, true), this,
               [this, generation](const QDBusPendingReply<QMap<QString, QString>>& reply) {
                 if (generation != generation_) return;
                 listed();
                 if (reply.isError()) return;
                 names_.clear();
                 emit changed();
                 const auto devices = reply.value();
                 for (auto it = devices.begin(); it != devices.end(); ++it)
                   listIfItTakesFiles(generation, it.key(), it.value());
               });
}

void KdeConnectTransport::listIfItTakesFiles(unsigned generation, const QString& id,
                                             const QString& name) {
  OrgKdeKdeconnectDeviceInterface device(kService, devicePath(id), bus_);
  device.setTimeout(timeoutMs_);
  whenAnswered(device.hasPlugin("kdeconnect_share"), this,
               [this, generation, id, name](const QDBusPendingReply<bool>& shares) {
                 if (generation != generation_ || shares.isError() || !shares.value()) return;
                 names_[id.toStdString()] = (name.isEmpty() ? id : name).toStdString();
                 emit changed();
               });
}

void KdeConnectTransport::send(const NearbyDevice& device, const std::vector<std::string>& paths,
                               Handlers handlers) {
  const unsigned send = beginSend(std::move(handlers.done));
  QStringList urls;
  for (const auto& path : paths)
    urls << QString::fromStdString(fileUrlFromPath(path));  // shareUrls asks for URLs
  if (handlers.progress) handlers.progress({0, static_cast<int>(paths.size()), 0});
  OrgKdeKdeconnectDeviceShareInterface share(
      kService, devicePath(QString::fromStdString(device.id)) + "/share", bus_);
  share.setTimeout(timeoutMs_);
  whenAnswered(share.shareUrls(urls), this, [this, send](const QDBusPendingReply<>& reply) {
    if (sending(send)) finish(reply.isError() ? dbusFailure(reply.reply()) : Status());
  });
}

}  // namespace tavrin
