// KDE Connect on the session bus.
#pragma once

#include <memory>

#include "nearby/session_service_transport.h"

class OrgKdeKdeconnectDaemonInterface;

namespace tavrin {

class KdeConnectTransport : public SessionServiceTransport {
  Q_OBJECT
 public:
  explicit KdeConnectTransport(QDBusConnection bus, int timeoutMs = 30000);
  ~KdeConnectTransport() override;

  // KDE Connect reports no delivery: success means that the daemon accepted the list.
  void send(const NearbyDevice& device, const std::vector<std::string>& paths,
            Handlers handlers) override;

 protected slots:
  void refresh() override;

 private:
  // Lists the device once it is known to take files (its share plugin is loaded).
  void listIfItTakesFiles(unsigned generation, const QString& id, const QString& name);

  std::unique_ptr<OrgKdeKdeconnectDaemonInterface> daemon_;
};

}  // namespace tavrin
