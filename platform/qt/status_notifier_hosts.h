// Whether a panel's status area over D-Bus (a status-notifier host) is there, and when one
// comes: GNOME's AppIndicator extension turned on, a panel started after Tavrin.
#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <functional>
#include <memory>

class OrgKdeStatusNotifierWatcherInterface;

namespace tavrin {

class StatusNotifierHosts : public QObject {
  Q_OBJECT
 public:
  explicit StatusNotifierHosts(QDBusConnection bus);
  ~StatusNotifierHosts() override;

  // Asks the watcher (the panel, which answers at once).
  bool registered() const;
  // Runs `then` once, when a host registers from now on.
  void whenRegistered(std::function<void()> then);

 private:
  void heard();

  QDBusConnection bus_;
  QDBusServiceWatcher watcher_;
  std::unique_ptr<OrgKdeStatusNotifierWatcherInterface> client_;
  std::function<void()> then_;
};

}  // namespace tavrin
