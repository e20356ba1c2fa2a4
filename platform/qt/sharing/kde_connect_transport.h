// KDE Connect on the session bus.
#pragma once

#include "platform/qt/sharing/session_service_transport.h"

namespace tavrin {

class KdeConnectTransport : public SessionServiceTransport {
  Q_OBJECT
 public:
  explicit KdeConnectTransport(QDBusConnection bus, int timeoutMs = 30000);

  // KDE Connect reports no delivery: success means that the daemon accepted the list.
  void send(const NearbyDevice& device, const std::vector<std::string>& paths, Progress progress,
            Done done) override;

 protected slots:
  void refresh() override;
};

}  // namespace tavrin
