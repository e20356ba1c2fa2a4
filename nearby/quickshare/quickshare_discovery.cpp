#include "nearby/quickshare/quickshare_discovery.h"

#include <QNetworkInterface>
#include <algorithm>

#include "core/unicode_text.h"
#include "nearby/quickshare/endpoint_info.h"

namespace tavrin {
namespace {

// The name a phone publishes in its EndpointInfo (the TXT record's `n`), if any.
std::optional<quickshare::EndpointInfo> endpointInfoOf(const std::vector<std::string>& texts) {
  for (const auto& text : texts) {
    if (text.rfind("n=", 0) != 0) continue;
    const auto bytes = quickshare::fromBase64Url(std::string_view(text).substr(2));
    if (bytes) return quickshare::readEndpointInfo(*bytes);
  }
  return std::nullopt;
}

}  // namespace

LocalNetworks localNetworks() {
  LocalNetworks out;
  for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
    if (!(interface.flags() & QNetworkInterface::IsUp)) continue;
    // Loopback is this computer alone: no phone is there.
    if (interface.flags() & QNetworkInterface::IsLoopBack) continue;
    for (const QNetworkAddressEntry& entry : interface.addressEntries())
      out.networks.push_back({entry.ip(), entry.prefixLength(), interface.index()});
  }
  for (const QHostAddress& own : QNetworkInterface::allAddresses()) out.own.push_back(own);
  return out;
}

std::optional<FoundPhone> phoneFrom(const std::string& instance, const std::string& host,
                                    const QHostAddress& address, quint16 port,
                                    const std::vector<std::string>& texts,
                                    const LocalNetworks& networks, const AnswerOrigin& origin) {
  const auto endpointId = quickshare::endpointIdOfInstance(instance);
  if (!endpointId) return std::nullopt;  // not a Quick Share one
  // A phone is on the network its answer came from, and is not this computer: an answer that
  // names one of its own addresses would have Tavrin talk to a local service, one that names
  // another network a host there.
  const auto cameFrom = [&](const LocalNetwork& n) {
    return address.isInSubnet(n.address, n.prefix) &&
           (origin.interfaceIndex <= 0 || n.interfaceIndex == origin.interfaceIndex) &&
           (origin.sender.isNull() || origin.sender.isInSubnet(n.address, n.prefix));
  };
  if (address.isLoopback() || address.isMulticast() || address.isNull() ||
      std::find(networks.own.begin(), networks.own.end(), address) != networks.own.end() ||
      std::none_of(networks.networks.begin(), networks.networks.end(), cameFrom)) {
    return std::nullopt;
  }
  const auto info = endpointInfoOf(texts);
  std::string name;
  if (info && info->name && !info->name->empty()) {
    name = *info->name;
  } else if (isValidUtf8(host)) {  // a DNS name is any bytes
    name = host;
    const auto local = name.rfind(".local");
    if (local != std::string::npos && local + 6 == name.size()) name.resize(local);
  } else {
    name = *endpointId;
  }
  return FoundPhone{instance, name, address, port, info ? info->qrData : std::string()};
}

}  // namespace tavrin
