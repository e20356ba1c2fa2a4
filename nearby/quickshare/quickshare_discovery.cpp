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
    for (const QNetworkAddressEntry& entry : interface.addressEntries())
      out.emplace_back(entry.ip(), entry.prefixLength());
  }
  return out;
}

std::optional<FoundPhone> phoneFrom(const std::string& instance, const std::string& host,
                                    const QHostAddress& address, quint16 port,
                                    const std::vector<std::string>& texts,
                                    const LocalNetworks& networks) {
  const auto endpointId = quickshare::endpointIdOfInstance(instance);
  if (!endpointId) return std::nullopt;  // not a Quick Share one
  if (std::none_of(networks.begin(), networks.end(), [&](const auto& network) {
        return address.isInSubnet(network.first, network.second);
      })) {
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
