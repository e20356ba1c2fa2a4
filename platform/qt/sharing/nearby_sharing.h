// The nearby-sharing service: Tavrin's device window in front of LocalSend, KDE Connect,
// GSConnect and Bluetooth.
#pragma once

#include <QDBusConnection>
#include <memory>
#include <vector>

#include "platform/platform.h"
#include "platform/qt/sharing/transport.h"

namespace tavrin {

class NearbySharingServices : public SharingServices {
 public:
  // `notifications`: where a successful send is told (a desktop notification); none when
  // not connected.
  explicit NearbySharingServices(std::vector<std::unique_ptr<Transport>> transports,
                                 QDBusConnection notifications = QDBusConnection(QString()));
  ~NearbySharingServices() override;
  // LocalSend on the local network (its identity kept in `supportFolder`), and KDE Connect,
  // GSConnect and Bluetooth on this session's buses.
  static std::unique_ptr<NearbySharingServices> forSession(const std::string& supportFolder);

  // The service when at least one transport answers; none otherwise.
  std::shared_ptr<SharingService> nearbySharing() override;
  // Brings the send window of the service last handed out to the front, when it is open.
  void raiseSendWindow();

 private:
  std::vector<std::unique_ptr<Transport>> transports_;
  QDBusConnection notifications_;
  std::weak_ptr<SharingService> lastService_;
};

}  // namespace tavrin
