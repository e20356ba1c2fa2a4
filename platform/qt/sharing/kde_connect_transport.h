// KDE Connect on the session bus.
#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <map>

#include "platform/qt/sharing/transport.h"

namespace tavrin {

class KdeConnectTransport : public Transport {
  Q_OBJECT
 public:
  explicit KdeConnectTransport(QDBusConnection bus, int timeoutMs = 30000);

  bool present() const override { return present_; }
  std::vector<NearbyDevice> devices() const override;
  // KDE Connect reports no delivery: success means that the daemon accepted the list.
  void send(const NearbyDevice& device, const std::vector<std::string>& paths, Progress progress,
            Done done) override;
  void cancel() override;

 private slots:
  void refresh();

 private:
  void setPresent(bool present);
  void finish(std::optional<std::string> error);

  QDBusConnection bus_;
  int timeoutMs_;
  QDBusServiceWatcher watcher_;
  bool present_ = false;
  std::map<std::string, std::string> names_;  // reachable paired devices: id -> name
  unsigned generation_ = 0;                   // drops replies of an older refresh
  Done done_;
  std::string sendingTo_;
};

}  // namespace tavrin
