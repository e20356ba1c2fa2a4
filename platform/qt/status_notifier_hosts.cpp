/*
 * Asks the status-notifier watcher over D-Bus whether a host is registered. A watcher that appears
 * and a host that registers both lead to heard(). That asks again, and runs the waiting callback
 * only on a yes.
 */
#include "platform/qt/status_notifier_hosts.h"

#include "status_notifier_watcher_proxy.h"

namespace tavrin {
namespace {

const QString kWatcher = "org.kde.StatusNotifierWatcher";

}  // namespace

StatusNotifierHosts::StatusNotifierHosts(QDBusConnection bus)
    : bus_(bus),
      watcher_(kWatcher, bus, QDBusServiceWatcher::WatchForRegistration),
      client_(std::make_unique<OrgKdeStatusNotifierWatcherInterface>(
          kWatcher, "/StatusNotifierWatcher", bus)) {
  client_->setTimeout(2000);
  // A watcher that comes may bring its host along, before its signal could be heard.
  connect(&watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] { heard(); });
  connect(client_.get(), &OrgKdeStatusNotifierWatcherInterface::StatusNotifierHostRegistered, this,
          [this] { heard(); });
}

StatusNotifierHosts::~StatusNotifierHosts() = default;

bool StatusNotifierHosts::registered() const {
  return bus_.isConnected() && client_->isStatusNotifierHostRegistered();
}

void StatusNotifierHosts::whenRegistered(std::function<void()> then) {
  then_ = std::move(then);
}

void StatusNotifierHosts::heard() {
  if (!then_ || !registered()) return;
  // Taken out and cleared before the call, so that a second signal finds nothing to run and the
  // callback may itself call whenRegistered() again.
  auto then = std::move(then_);
  then_ = nullptr;
  then();
}

}  // namespace tavrin
