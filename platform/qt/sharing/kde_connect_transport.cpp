/*
 * Lists the KDE Connect devices that can take files and hands files to the daemon, through D-Bus
 * calls that do not block. refresh() is a chain in which each reply starts the next call: the
 * device ids, then for each id whether it has the share plugin, then its name. A device enters
 * names_, keyed by its id, at the end of its own chain, so devices appear in the order their
 * answers come. send() puts all files into one call, and its single reply decides the outcome for
 * the whole batch.
 */
#include "platform/qt/sharing/kde_connect_transport.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUrl>

#include "core/text_template.h"
#include "platform/linux/translation.h"
#include "platform/qt/sharing/dbus_call.h"

namespace tavrin {
namespace {

const QString kService = "org.kde.kdeconnect";
const QString kDaemonPath = "/modules/kdeconnect";
const QString kDaemonInterface = "org.kde.kdeconnect.daemon";

}  // namespace

KdeConnectTransport::KdeConnectTransport(QDBusConnection bus, int timeoutMs)
    : SessionServiceTransport(bus, kService, "KDE Connect", timeoutMs) {
  for (const char* signal : {"deviceAdded", "deviceRemoved", "deviceVisibilityChanged",
                             "deviceListChanged", "pairingRequestsChanged"}) {
    // refresh() takes no arguments, so what a signal says about the change is ignored and the
    // whole list is asked for again.
    bus_.connect(kService, kDaemonPath, kDaemonInterface, signal, this, SLOT(refresh()));
  }
  // A device's share plugin can be turned on or off while it is listed.
  bus_.connect(kService, QString(), "org.kde.kdeconnect.device", "pluginsChanged", this,
               SLOT(refresh()));
  askWhetherPresent();
}

void KdeConnectTransport::refresh() {
  if (!present()) return;
  // Compared in all three reply handlers, since a newer round can begin between any two steps; a
  // chain from an older round stops at its next reply.
  const unsigned generation = ++generation_;
  const auto call =
      QDBusMessage::createMethodCall(kService, kDaemonPath, kDaemonInterface, "devices")
      << true << true;  // only reachable, only paired
  callAsync(bus_, call, this, timeoutMs_, [this, generation](const QDBusMessage& reply) {
    // A failed call leaves the earlier list in place instead of emptying it.
    if (generation != generation_ || reply.type() != QDBusMessage::ReplyMessage) return;
    const QStringList ids = reply.arguments().value(0).toStringList();
    names_.clear();
    emit changed();
    // A device is listed once it is known to take files (its share plugin is loaded) and its
    // name is known (or known to be unavailable: then its id).
    for (const QString& id : ids) {
      const QString path = kDaemonPath + "/devices/" + id;
      const auto plugin =
          QDBusMessage::createMethodCall(kService, path, "org.kde.kdeconnect.device", "hasPlugin")
          << "kdeconnect_share";
      callAsync(
          bus_, plugin, this, timeoutMs_, [this, generation, id, path](const QDBusMessage& shares) {
            // An error, a time-out or a reply without a value all count as no share plugin, and
            // the device stays out of the list for this round.
            if (generation != generation_ || shares.type() != QDBusMessage::ReplyMessage ||
                !shares.arguments().value(0).toBool()) {
              return;
            }
            const auto get = QDBusMessage::createMethodCall(
                                 kService, path, "org.freedesktop.DBus.Properties", "Get")
                             << "org.kde.kdeconnect.device"
                             << "name";
            callAsync(bus_, get, this, timeoutMs_,
                      [this, generation, id](const QDBusMessage& answer) {
                        if (generation != generation_) return;
                        // Properties.Get wraps its value in a variant, which has to be opened
                        // before the string can be read. An error reply holds no such variant; the
                        // check below then puts the id in place of the name.
                        QString name =
                            answer.arguments().value(0).value<QDBusVariant>().variant().toString();
                        if (answer.type() != QDBusMessage::ReplyMessage || name.isEmpty()) {
                          name = id;
                        }
                        names_[id.toStdString()] = name.toStdString();
                        emit changed();
                      });
          });
    }
  });
}

void KdeConnectTransport::send(const NearbyDevice& device, const std::vector<std::string>& paths,
                               Progress progress, Done done) {
  // In place before the call is sent, because the reply handler does nothing without it.
  done_ = std::move(done);
  sendingTo_ = device.name;
  QStringList urls;
  for (const auto& path : paths) {
    urls << QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded);
  }
  // The only progress this transport reports: one reply covers all files, so there is nothing to
  // count in between.
  if (progress) progress({0, static_cast<int>(paths.size()), 0});
  const auto call =
      QDBusMessage::createMethodCall(
          kService, kDaemonPath + "/devices/" + QString::fromStdString(device.id) + "/share",
          "org.kde.kdeconnect.device.share", "shareUrls")
      << urls;
  // Copied for the handler, which runs after send() has returned and can't rely on the `device`
  // reference.
  const std::string name = device.name;
  callAsync(bus_, call, this, timeoutMs_, [this, name](const QDBusMessage& reply) {
    if (!done_) return;
    if (reply.type() == QDBusMessage::ReplyMessage) {
      finish(std::nullopt);
    } else {
      finish(fillText(translated("KDE Connect could not send to {device}: {reason}"),
                      {{"device", name}, {"reason", dbusFailureReason(reply)}}));
    }
  });
}

}  // namespace tavrin
