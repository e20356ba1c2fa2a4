/*
 * Follows one session-bus service and keeps the presence, device names and pending verdict that
 * its subclasses work with. Both the name watcher and the startup question end in setPresent,
 * which either empties the list and fails a send under way, or asks the subclass for a refresh.
 * Every verdict given here passes through finish, which hands it over from the event loop.
 */
#include "nearby/session_service_transport.h"

#include <QTimer>

#include "core/text_template.h"
#include "nearby/dbus_failure_text.h"
#include "platform/linux/translation.h"
#include "platform/qt/dbus/bus_daemon.h"
#include "platform/qt/dbus/dbus_call.h"

namespace tavrin {

SessionServiceTransport::SessionServiceTransport(QDBusConnection bus, const QString& service,
                                                 std::string label, int timeoutMs)
    : bus_(bus),
      service_(service),
      label_(std::move(label)),
      timeoutMs_(timeoutMs),
      watcher_(service, bus, QDBusServiceWatcher::WatchForOwnerChange) {
  // The watcher tells only of changes: a service that already runs is found by askWhetherPresent.
  // An empty new owner means that the name has left the bus.
  connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& owner) {
            setPresent(!owner.isEmpty());
          });
}

void SessionServiceTransport::askWhetherPresent() {
  if (!bus_.isConnected()) return;
  settling_ = true;
  whenAnswered(askNameHasOwner(bus_, service_, timeoutMs_), this,
               [this](const QDBusPendingReply<bool>& reply) {
                 // An error or a timeout counts as absent, until the watcher reports an owner.
                 const bool present = !reply.isError() && reply.value();
                 if (!present) settling_ = false;  // else when its devices are listed
                 setPresent(present);
               });
}

void SessionServiceTransport::setPresent(bool present) {
  present_ = present;
  if (!present) {
    settling_ = false;
    names_.clear();
    // After cancel() there is no done_, so a service that stops then reports nothing.
    if (done_) finish(Status(Reason::stopped));
  } else {
    // Also runs when the name passes straight from one owner to another, since the new one may
    // have other devices.
    refresh();
  }
  emit changed();
}

std::vector<NearbyDevice> SessionServiceTransport::devices() const {
  std::vector<NearbyDevice> out;
  for (const auto& [id, name] : names_) out.push_back({id, name, label_});
  return out;
}

void SessionServiceTransport::finish(const Status& status,
                                     std::optional<std::vector<std::string>> delivered,
                                     std::optional<bool> confirmed) {
  // Emptied before the callback runs, so sending() is false at once and a second finish does
  // nothing. A moved-from std::function has no specified state, hence the explicit nullptr.
  auto done = std::move(done_);
  done_ = nullptr;
  if (done) {
    // With `this` as context, the queued call is dropped if the transport is destroyed first.
    QTimer::singleShot(
        0, this,
        [done, outcome = SendOutcome{status, std::move(delivered), confirmed}] { done(outcome); });
  }
}

std::string SessionServiceTransport::noDeviceAdvice() const {
  return fillText(translated("{service} runs here, but no paired phone or computer is in reach: "
                             "pair it in {service}'s settings (the other device needs the KDE "
                             "Connect app, on the same network)."),
                  {{"service", label_}});
}

std::string SessionServiceTransport::failureText(const Status& status,
                                                 const std::string& device) const {
  // setPresent gives this reason when the service leaves the bus, so there is no D-Bus error to
  // explain.
  if (status.reason() == Reason::stopped) {
    return fillText(translated("{service} stopped while sending to {device}."),
                    {{"service", label_}, {"device", device}});
  }
  return fillText(translated("{service} could not send to {device}: {reason}"),
                  {{"service", label_}, {"device", device}, {"reason", dbusFailureText(status)}});
}

}  // namespace tavrin
