// GSConnect, GNOME's KDE Connect, on the session bus: its devices are objects of its object
// manager, and a file goes out through the device's "shareFile" action (org.gtk.Actions).
#pragma once

#include "platform/qt/sharing/session_service_transport.h"

namespace tavrin {

class GsconnectTransport : public SessionServiceTransport {
  Q_OBJECT
 public:
  explicit GsconnectTransport(QDBusConnection bus, int timeoutMs = 30000);

  // Like KDE Connect, GSConnect reports no delivery: success means it took every file.
  void send(const NearbyDevice& device, const std::vector<std::string>& paths, Progress progress,
            Done done) override;

 protected slots:
  void refresh() override;

 private:
  size_t waiting_ = 0;  // files whose action has not answered yet
};

}  // namespace tavrin
