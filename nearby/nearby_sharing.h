// The nearby-sharing service: Tavrin's device window in front of LocalSend, KDE Connect,
// GSConnect and Bluetooth.
#pragma once

#include <QDBusConnection>
#include <memory>
#include <vector>

#include "nearby/transport.h"
#include "platform/qt/qt_desktop.h"

namespace tavrin {

class NearbySharingService;

class NearbySharingServices : public DesktopSharing {
 public:
  // `notifications`: where a successful send is told (a desktop notification); none when
  // not connected. `heldFolder`: a private folder where a send's files are held (hard links
  // to the files the user saw); none when empty.
  explicit NearbySharingServices(std::vector<std::unique_ptr<Transport>> transports,
                                 QDBusConnection notifications = QDBusConnection(QString()),
                                 std::string heldFolder = {});
  ~NearbySharingServices() override;

  // The service when at least one transport answers; none otherwise.
  std::shared_ptr<SharingService> nearbySharing() override;
  // Brings the send window of the service last handed out to the front, when it is open.
  void raiseSendWindow() override;

 private:
  std::vector<std::unique_ptr<Transport>> transports_;
  QDBusConnection notifications_;
  std::string heldFolder_;
  std::weak_ptr<NearbySharingService> lastService_;
};

}  // namespace tavrin
