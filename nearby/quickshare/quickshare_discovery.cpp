#include "nearby/quickshare/quickshare_discovery.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QVariant>
#include <algorithm>

#include "core/unicode_text.h"
#include "nearby/quickshare/quickshare_keys.h"

namespace tavrin {
namespace {

const std::string kService = std::string(quickshare::kServiceType) + ".local";
constexpr int kLongestInterval = 10000;
constexpr qint64 kMaxDatagram = 9000;  // mDNS's own bound on a packet
constexpr int kMaxDatagramsAtOnce = 64;

// The name a phone publishes in its EndpointInfo (the TXT record's `n`), if any.
std::optional<quickshare::EndpointInfo> endpointInfoOf(const std::vector<std::string>& texts) {
  for (const auto& text : texts) {
    if (text.rfind("n=", 0) != 0) continue;
    const auto bytes = quickshare::fromBase64Url(std::string_view(text).substr(2));
    if (bytes) return quickshare::readEndpointInfo(*bytes);
  }
  return std::nullopt;
}

// The networks this computer is on, as address and prefix.
std::vector<std::pair<QHostAddress, int>> localNetworks() {
  std::vector<std::pair<QHostAddress, int>> out;
  for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
    if (!(interface.flags() & QNetworkInterface::IsUp)) continue;
    for (const QNetworkAddressEntry& entry : interface.addressEntries())
      out.emplace_back(entry.ip(), entry.prefixLength());
  }
  return out;
}

}  // namespace

QuickShareDiscovery::QuickShareDiscovery(quint16 port, QHostAddress group)
    : port_(port), group_(std::move(group)), services_(kService) {
  clock_.start();
  asking_.setSingleShot(true);
  connect(&asking_, &QTimer::timeout, this, &QuickShareDiscovery::ask);
  // What runs out of time goes from the list even when nothing is heard.
  connect(&forgetting_, &QTimer::timeout, this, [this] {
    if (services_.add({}, now())) emit changed();
  });
  connect(&socket_, &QUdpSocket::readyRead, this, &QuickShareDiscovery::readAnswers);
}

void QuickShareDiscovery::start() {
  if (running_) return;
  running_ = true;
  // Shared with the desktop's own responder, which holds the port too.
  if (socket_.state() != QAbstractSocket::BoundState &&
      socket_.bind(QHostAddress::AnyIPv4, port_,
                   QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
    socket_.setSocketOption(QAbstractSocket::MulticastTtlOption, QVariant(255));
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
      if (interface.flags() & QNetworkInterface::CanMulticast)
        socket_.joinMulticastGroup(group_, interface);
    }
  }
  interval_ = 1000;
  forgetting_.start(5000);
  ask();
}

void QuickShareDiscovery::stop() {
  running_ = false;
  asking_.stop();
  forgetting_.stop();
  // Not held while nobody looks: every mDNS packet on the network would wake the program.
  socket_.close();
}

void QuickShareDiscovery::ask() {
  if (!running_) return;
  const std::string query = quickshare::mdnsQuery(kService);
  socket_.writeDatagram(query.data(), static_cast<qint64>(query.size()), group_, port_);
  asking_.start(interval_);
  interval_ = std::min(interval_ * 2, kLongestInterval);
}

void QuickShareDiscovery::readAnswers() {
  bool changed = false;
  // A bounded number a turn: a flood of datagrams leaves the event loop to the window.
  for (int i = 0; i < kMaxDatagramsAtOnce && socket_.hasPendingDatagrams(); ++i) {
    const QNetworkDatagram datagram = socket_.receiveDatagram(kMaxDatagram);
    if (!running_) continue;
    const QByteArray data = datagram.data();
    const auto records =
        quickshare::readMdnsResponse(std::string_view(data.constData(), data.size()));
    if (records) changed |= services_.add(*records, now());
  }
  if (socket_.hasPendingDatagrams()) QTimer::singleShot(0, this, &QuickShareDiscovery::readAnswers);
  if (changed) emit this->changed();
}

std::vector<FoundPhone> QuickShareDiscovery::phones() const {
  std::vector<FoundPhone> out;
  const auto networks = localNetworks();
  for (const auto& service : services_.found(now())) {
    const auto endpointId = quickshare::endpointIdOfInstance(service.instance);
    if (!endpointId) continue;  // not a Quick Share one
    const auto& a = service.address;
    const QHostAddress address(static_cast<quint32>(static_cast<unsigned char>(a[0])) << 24 |
                               static_cast<quint32>(static_cast<unsigned char>(a[1])) << 16 |
                               static_cast<quint32>(static_cast<unsigned char>(a[2])) << 8 |
                               static_cast<unsigned char>(a[3]));
    // Only a phone on a network this computer is on: a forged answer points a send nowhere
    // else.
    if (std::none_of(networks.begin(), networks.end(), [&](const auto& network) {
          return address.isInSubnet(network.first, network.second);
        })) {
      continue;
    }
    const auto info = endpointInfoOf(service.texts);
    std::string name;
    if (info && info->name && !info->name->empty()) {
      name = *info->name;
    } else if (isValidUtf8(service.host)) {  // a DNS name is any bytes
      name = service.host;
      const auto local = name.rfind(".local");
      if (local != std::string::npos && local + 6 == name.size()) name.resize(local);
    } else {
      name = *endpointId;
    }
    out.push_back(
        {service.instance, name, address, service.port, info ? info->qrData : std::string()});
  }
  return out;
}

}  // namespace tavrin
