/*
 * Builds the transports one by one and hands them, with the session bus and a folder for held
 * sends, to the service that owns them from then on. Nothing is kept here, so each call makes a
 * new, separate set.
 */
#include "nearby/session_sharing.h"

#include "core/held_sends.h"

#include "nearby/bluetooth/bluetooth_transport.h"
#include "nearby/gsconnect/gsconnect_transport.h"
#include "nearby/kdeconnect/kde_connect_transport.h"
#include "nearby/localsend/localsend_transport.h"
#include "nearby/quickshare/preferred_discovery.h"
#include "nearby/quickshare/quickshare_transport.h"

namespace tavrin {

std::unique_ptr<NearbySharingServices> sessionSharing(const std::string& supportFolder) {
  std::vector<std::unique_ptr<Transport>> transports;
  transports.push_back(std::make_unique<LocalSendTransport>(supportFolder, localSendAlias()));
  // The address goes in as a function, so it is not looked up here.
  transports.push_back(std::make_unique<KdeConnectTransport>(QDBusConnection::sessionBus(),
                                                             &BusMonitor::sessionBusAddress));
  transports.push_back(std::make_unique<GsconnectTransport>(QDBusConnection::sessionBus(),
                                                            &BusMonitor::sessionBusAddress));
  // Both buses have the same type: swapping these two arguments would still compile.
  transports.push_back(std::make_unique<BluetoothTransport>(QDBusConnection::systemBus(),
                                                            QDBusConnection::sessionBus()));
  // Takes the same alias as LocalSend, so both are given one name for this computer.
  transports.push_back(std::make_unique<QuickShareTransport>(
      localSendAlias(), std::make_unique<FastInitBeacon>(QDBusConnection::systemBus()),
      std::make_unique<PreferredDiscovery>(
          std::make_unique<AvahiDiscovery>(QDBusConnection::systemBus()),
          std::make_unique<MdnsDiscovery>())));
  // The vector must be moved, as its unique_ptr elements cannot be copied.
  return std::make_unique<NearbySharingServices>(
      std::move(transports), QDBusConnection::sessionBus(), supportFolder + "/" + kHeldSendsFolder);
}

}  // namespace tavrin
