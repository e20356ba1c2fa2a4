// GSConnect, GNOME's KDE Connect, on the session bus: its devices are objects of its object
// manager, and a file goes out through the device's "shareFile" action (org.gtk.Actions).
#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <map>

#include "platform/qt/sharing/transport.h"

namespace tavrin {

class GsconnectTransport : public Transport {
  Q_OBJECT
 public:
  explicit GsconnectTransport(QDBusConnection bus, int timeoutMs = 30000);

  bool present() const override { return present_; }
  std::vector<NearbyDevice> devices() const override;
  // Like KDE Connect, GSConnect reports no delivery: success means it took every file.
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
  std::map<std::string, std::string> names_;  // device object path -> name
  unsigned generation_ = 0;
  Done done_;
  std::string sendingTo_;
  size_t waiting_ = 0;  // files whose action has not answered yet
};

}  // namespace tavrin
