#include "nearby/gsconnect/gsconnect_transport.h"

#include <QDBusArgument>
#include <QTimer>

#include "gtk_actions_proxy.h"
#include "object_manager_proxy.h"
#include "platform/qt/dbus/dbus_call.h"

namespace tavrin {
namespace {

const QString kService = "org.gnome.Shell.Extensions.GSConnect";
const QString kRoot = "/org/gnome/Shell/Extensions/GSConnect";
const QString kDevice = "org.gnome.Shell.Extensions.GSConnect.Device";
// How long a file's offer takes GSConnect to write (it reads the file first), with room.
constexpr int kOfferGapMs = 400;

}  // namespace

GsconnectTransport::GsconnectTransport(QDBusConnection bus, int timeoutMs)
    : SessionServiceTransport(bus, kService, "GSConnect", timeoutMs),
      objects_(std::make_unique<OrgFreedesktopDBusObjectManagerInterface>(kService, kRoot, bus)) {
  registerDBusTypes();
  registerGtkActionTypes();
  objects_->setTimeout(timeoutMs);
  // Devices come and go, connect, pair, and have their actions enabled or not.
  using Objects = OrgFreedesktopDBusObjectManagerInterface;
  connect(objects_.get(), &Objects::InterfacesAdded, this, &GsconnectTransport::refresh);
  connect(objects_.get(), &Objects::InterfacesRemoved, this, &GsconnectTransport::refresh);
  bus_.connect(kService, QString(), "org.freedesktop.DBus.Properties", "PropertiesChanged", this,
               SLOT(refresh()));
  bus_.connect(kService, QString(), OrgGtkActionsInterface::staticInterfaceName(), "Changed", this,
               SLOT(refresh()));
  askWhetherPresent();
}

GsconnectTransport::~GsconnectTransport() = default;

void GsconnectTransport::refresh() {
  if (!present()) return;
  const unsigned generation = ++generation_;
  whenAnswered(objects_->GetManagedObjects(), this,
               [this, generation](const QDBusPendingReply<DBusManagedObjects>& reply) {
                 if (generation != generation_ || reply.isError()) return;
                 names_.clear();
                 emit changed();
                 const DBusManagedObjects objects = reply.value();
                 for (auto it = objects.begin(); it != objects.end(); ++it) {
                   const auto device = it.value().find(kDevice);
                   if (device == it.value().end()) continue;
                   const QVariantMap& p = device.value();
                   if (!p.value("Connected").toBool() || !p.value("Paired").toBool()) continue;
                   listIfItTakesFiles(generation, it.key().path(),
                                      p.value("Name", p.value("Id")).toString());
                 }
               });
}

void GsconnectTransport::listIfItTakesFiles(unsigned generation, const QString& path,
                                            const QString& name) {
  OrgGtkActionsInterface actions(kService, path, bus_);
  actions.setTimeout(timeoutMs_);
  whenAnswered(
      actions.Describe("shareFile"), this,
      [this, generation, path, name](const QDBusPendingReply<GtkActionDescription>& share) {
        if (generation != generation_ || share.isError() || !share.value().enabled) return;
        names_[path.toStdString()] = name.toStdString();
        emit changed();
      });
}

void GsconnectTransport::send(const NearbyDevice& device, const std::vector<std::string>& paths,
                              Handlers handlers) {
  const unsigned send = beginSend(std::move(handlers.done));
  progress_ = std::move(handlers.progress);
  device_ = QString::fromStdString(device.id);
  paths_ = paths;
  next_ = 0;
  shareNext(send);
}

void GsconnectTransport::shareNext(unsigned send) {
  if (!sending(send)) return;  // cancelled meanwhile
  if (next_ == paths_.size()) {
    finish(Status());
    return;
  }
  if (progress_) progress_({static_cast<int>(next_), static_cast<int>(paths_.size()), 0});
  OrgGtkActionsInterface actions(kService, device_, bus_);
  actions.setTimeout(timeoutMs_);
  // shareFile takes (sb): the file, and whether the device should open it. The `av` of
  // Activate is itself the variant around it: one level, not a variant in a variant.
  QDBusArgument file;
  file.beginStructure();
  file << QString::fromStdString(paths_[next_]) << false;
  file.endStructure();
  whenAnswered(actions.Activate("shareFile", {QVariant::fromValue(file)}, {}), this,
               [this, send](const QDBusPendingReply<>& reply) {
                 if (!sending(send)) return;
                 if (reply.isError()) {
                   finish(dbusFailure(reply.reply()));
                   return;
                 }
                 ++next_;
                 // GSConnect writes each file's offer to the device on its own, unqueued: two
                 // offers written at once lose one of them, whose transfer then never
                 // starts. The next file waits until this one's offer has gone out.
                 QTimer::singleShot(next_ == paths_.size() ? 0 : kOfferGapMs, this,
                                    [this, send] { shareNext(send); });
               });
}

}  // namespace tavrin
