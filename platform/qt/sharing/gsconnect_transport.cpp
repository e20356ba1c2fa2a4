/*
 * Finds the GSConnect devices that can take files and sends to them, through D-Bus calls that do
 * not block. refresh() fetches the service's object tree, then asks each connected and paired
 * device about its share action, and enters in names_ those that have it enabled. The key there is
 * the device's object path, and send() uses device.id as such a path. Signals from the service
 * start refresh() again. send() activates the action once per file and ends at the first failure
 * or the last success.
 */
#include "platform/qt/sharing/gsconnect_transport.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusSignature>

#include "core/text_template.h"
#include "platform/linux/translation.h"
#include "platform/qt/sharing/dbus_call.h"

namespace tavrin {
namespace {

const QString kService = "org.gnome.Shell.Extensions.GSConnect";
const QString kRoot = "/org/gnome/Shell/Extensions/GSConnect";
const QString kDevice = "org.gnome.Shell.Extensions.GSConnect.Device";
const QString kActions = "org.gtk.Actions";

}  // namespace

GsconnectTransport::GsconnectTransport(QDBusConnection bus, int timeoutMs)
    : SessionServiceTransport(bus, kService, "GSConnect", timeoutMs) {
  registerManagedObjectTypes();
  // Devices come and go, connect, pair, and have their actions enabled or not.
  for (const char* signal : {"InterfacesAdded", "InterfacesRemoved"}) {
    bus_.connect(kService, kRoot, "org.freedesktop.DBus.ObjectManager", signal, this,
                 SLOT(refresh()));
  }
  // An empty path matches every object of the service, so devices that appear later are covered
  // without a connection of their own.
  bus_.connect(kService, QString(), "org.freedesktop.DBus.Properties", "PropertiesChanged", this,
               SLOT(refresh()));
  bus_.connect(kService, QString(), kActions, "Changed", this, SLOT(refresh()));
  askWhetherPresent();
}

void GsconnectTransport::refresh() {
  if (!present()) return;
  // Rounds can overlap when signals come close together. If round 6 starts while round 5 waits,
  // the replies to 5 no longer match generation_ and are dropped, so they cannot bring back a
  // device that 6 left out.
  const unsigned generation = ++generation_;
  const auto call = QDBusMessage::createMethodCall(
      kService, kRoot, "org.freedesktop.DBus.ObjectManager", "GetManagedObjects");
  callAsync(bus_, call, this, timeoutMs_, [this, generation](const QDBusMessage& reply) {
    if (generation != generation_ || reply.type() != QDBusMessage::ReplyMessage) return;
    const auto objects = qdbus_cast<DBusManagedObjects>(reply.arguments().value(0));
    // Cleared only once a good reply is here: after a failed call the old list stays. Listeners
    // first see an empty list, then one more change for each device that qualifies.
    names_.clear();
    emit changed();
    for (auto it = objects.begin(); it != objects.end(); ++it) {
      const auto device = it.value().find(kDevice);
      if (device == it.value().end()) continue;
      const QVariantMap& p = device.value();
      // A missing property reads as an invalid QVariant, whose toBool() is false, so such a device
      // is skipped.
      if (!p.value("Connected").toBool() || !p.value("Paired").toBool()) continue;
      // Listed once its share action is known to be enabled (the plugin is there).
      const QString path = it.key().path();
      const QString name = p.value("Name", p.value("Id")).toString();
      const auto describe = QDBusMessage::createMethodCall(kService, path, kActions, "Describe")
                            << "shareFile";
      callAsync(bus_, describe, this, timeoutMs_,
                [this, generation, path, name](const QDBusMessage& answer) {
                  if (generation != generation_ || answer.type() != QDBusMessage::ReplyMessage) {
                    return;
                  }
                  // (bgav): enabled, the parameter's type, the state.
                  bool enabled = false;
                  QDBusSignature type;
                  QVariantList state;
                  // It must be const: the const beginStructure() opens a structure for reading,
                  // while the other overload starts writing one. The fields are then read in
                  // exactly the order of the signature.
                  const QDBusArgument arg = answer.arguments().value(0).value<QDBusArgument>();
                  arg.beginStructure();
                  arg >> enabled >> type >> state;
                  arg.endStructure();
                  if (!enabled) return;
                  names_[path.toStdString()] = name.toStdString();
                  emit changed();
                });
    }
  });
}

void GsconnectTransport::send(const NearbyDevice& device, const std::vector<std::string>& paths,
                              Progress progress, Done done) {
  // Set before any call goes out, because the reply handlers depend on done_ and waiting_.
  done_ = std::move(done);
  sendingTo_ = device.name;
  waiting_ = paths.size();
  if (progress) progress({0, static_cast<int>(paths.size()), 0});
  // Without files no reply would ever bring waiting_ down to 0, so the send ends here.
  if (paths.empty()) {
    finish(std::nullopt);
    return;
  }
  // The handlers run after send() has returned, when the `device` reference may no longer be
  // valid; they keep this copy.
  const std::string name = device.name;
  for (const auto& path : paths) {
    // shareFile takes (sb): the file, and whether the device should open it. The `av` of
    // Activate is itself the variant around it: one level, not a variant in a variant.
    QDBusArgument file;
    file.beginStructure();
    file << QString::fromStdString(path) << false;
    file.endStructure();
    const auto call = QDBusMessage::createMethodCall(kService, QString::fromStdString(device.id),
                                                     kActions, "Activate")
                      << QString("shareFile") << QVariantList{QVariant::fromValue(file)}
                      << QVariantMap();
    callAsync(bus_, call, this, timeoutMs_, [this, name](const QDBusMessage& reply) {
      if (!done_) return;
      // Replies are counted, not matched to files, so their order does not matter. With three
      // files waiting_ goes 3, 2, 1, 0 and the third success finishes. A failure finishes at once
      // and is not counted, even if other files were taken.
      if (reply.type() != QDBusMessage::ReplyMessage) {
        finish(fillText(translated("GSConnect could not send to {device}: {reason}"),
                        {{"device", name}, {"reason", dbusFailureReason(reply)}}));
      } else if (--waiting_ == 0) {
        finish(std::nullopt);
      }
    });
  }
}

}  // namespace tavrin
