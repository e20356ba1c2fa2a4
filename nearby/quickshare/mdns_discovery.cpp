#include "nearby/quickshare/mdns_discovery.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QVariant>
#include <algorithm>

#include "nearby/quickshare/quickshare_keys.h"

namespace tavrin {
namespace {

const std::string kService = std::string(quickshare::kServiceType) + ".local";
constexpr int kLongestInterval = 10000;
constexpr qint64 kMaxDatagram = 9000;  // mDNS's own bound on a packet
constexpr int kMaxDatagramsAtOnce = 64;

}  // namespace

MdnsDiscovery::MdnsDiscovery(quint16 port, QHostAddress group)
    : port_(port), group_(std::move(group)), services_(kService) {
  clock_.start();
  asking_.setSingleShot(true);
  connect(&asking_, &QTimer::timeout, this, &MdnsDiscovery::ask);
  // What runs out of time goes from the list even when nothing is heard.
  connect(&forgetting_, &QTimer::timeout, this, [this] {
    if (services_.add({}, now())) emit changed();
  });
  connect(&socket_, &QUdpSocket::readyRead, this, &MdnsDiscovery::readAnswers);
}

void MdnsDiscovery::start() {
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

void MdnsDiscovery::stop() {
  running_ = false;
  asking_.stop();
  forgetting_.stop();
  // Not held while nobody looks: every mDNS packet on the network would wake the program.
  socket_.close();
}

void MdnsDiscovery::ask() {
  if (!running_) return;
  const std::string query = quickshare::mdnsQuery(kService);
  socket_.writeDatagram(query.data(), static_cast<qint64>(query.size()), group_, port_);
  asking_.start(interval_);
  interval_ = std::min(interval_ * 2, kLongestInterval);
}

void MdnsDiscovery::readAnswers() {
  bool changed = false;
  // A bounded number a turn: a flood of datagrams leaves the event loop to the window.
  for (int i = 0; i < kMaxDatagramsAtOnce && socket_.hasPendingDatagrams(); ++i) {
    const QNetworkDatagram datagram = socket_.receiveDatagram(kMaxDatagram);
    if (!running_) continue;
    const QByteArray data = datagram.data();
    const auto records =
        quickshare::readMdnsResponse(std::string_view(data.constData(), data.size()));
    if (records) {
      changed |= services_.add(*records, now(), datagram.senderAddress().toString().toStdString());
    }
  }
  if (socket_.hasPendingDatagrams()) QTimer::singleShot(0, this, &MdnsDiscovery::readAnswers);
  if (changed) emit this->changed();
}

std::vector<FoundPhone> MdnsDiscovery::phones() const {
  std::vector<FoundPhone> out;
  const LocalNetworks networks = localNetworks();  // once, however many phones
  for (const auto& service : services_.found(now())) {
    const auto& a = service.address;
    const QHostAddress address(static_cast<quint32>(static_cast<unsigned char>(a[0])) << 24 |
                               static_cast<quint32>(static_cast<unsigned char>(a[1])) << 16 |
                               static_cast<quint32>(static_cast<unsigned char>(a[2])) << 8 |
                               static_cast<unsigned char>(a[3]));
    auto phone = phoneFrom(service.instance, service.host, address, service.port, service.texts,
                           networks, {0, QHostAddress(QString::fromStdString(service.source))});
    if (phone) out.push_back(std::move(*phone));
  }
  return out;
}

}  // namespace tavrin
