#include "nearby/localsend/localsend_discovery.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <algorithm>

#include "core/text_template.h"
#include "nearby/localsend/http_request.h"
#include "platform/linux/translation.h"

namespace tavrin {
namespace {

const QHostAddress kGroup(QString::fromLatin1(kLocalSendMulticastGroup));
// A registration is a few hundred bytes, answered at once by a device that is there.
constexpr int kRegisterTimeoutMs = 5000;

qint64 nowMs() {
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return clock.elapsed();
}

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The interfaces that can carry LocalSend's multicast: up, running, IPv4.
std::vector<QNetworkInterface> multicastInterfaces() {
  std::vector<QNetworkInterface> out;
  for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
    const auto flags = i.flags();
    if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
        !(flags & QNetworkInterface::CanMulticast)) {
      continue;
    }
    const auto entries = i.addressEntries();
    if (std::any_of(entries.begin(), entries.end(), [](const QNetworkAddressEntry& e) {
          return e.ip().protocol() == QAbstractSocket::IPv4Protocol;
        })) {
      out.push_back(i);
    }
  }
  return out;
}

// An IPv4 or IPv6 address with an optional port (IPv6 in brackets when it has one).
std::optional<std::pair<QHostAddress, quint16>> hostAndPort(const std::string& typed) {
  const QString text = QString::fromStdString(typed).trimmed();
  QHostAddress host;
  if (host.setAddress(text)) return std::make_pair(host, kLocalSendPort);
  const QUrl url(QStringLiteral("https://") + text);
  if (!url.isValid() || url.path().size() > 0 || url.hasQuery() || !url.userInfo().isEmpty() ||
      !host.setAddress(url.host()) || url.port() <= 0) {
    return std::nullopt;
  }
  return std::make_pair(host, static_cast<quint16>(url.port()));
}

}  // namespace

QHostAddress plainAddress(const QHostAddress& address) {
  // An IPv4 peer reached over an IPv4 socket may show as ::ffff:a.b.c.d.
  bool ok = false;
  const quint32 v4 = address.toIPv4Address(&ok);
  return ok ? QHostAddress(v4) : address;
}

std::string localSendFingerprint(const QSslCertificate& certificate) {
  return certificate.digest(QCryptographicHash::Sha256).toHex().toUpper().toStdString();
}

std::string localSendDeviceKey(const LocalSendDevice& device) {
  return (device.https ? "" : "http:") + upper(device.fingerprint);
}

LocalSendDiscovery::LocalSendDiscovery(const LocalSendIdentity& identity, LocalSendSelf self,
                                       quint16 port, qint64 forgetMs)
    : self_(std::move(self)), port_(port), forgetMs_(forgetMs) {
  self_.fingerprint = identity.fingerprint;
  tls_ = QSslConfiguration::defaultConfiguration();
  tls_.setLocalCertificate(QSslCertificate(QByteArray::fromStdString(identity.certificatePem)));
  tls_.setPrivateKey(QSslKey(QByteArray::fromStdString(identity.keyPem), QSsl::Rsa));
  // A v1.18 device shows its certificate; it is asked for, not checked against any authority
  // (it is self-signed): what counts is its fingerprint.
  tls_.setPeerVerifyMode(QSslSocket::QueryPeer);
  connect(&udp_, &QUdpSocket::readyRead, this, &LocalSendDiscovery::readDatagrams);
  reannounce_.setInterval(kReannounceMs);
  connect(&reannounce_, &QTimer::timeout, this, &LocalSendDiscovery::announce);
  // A quiet device drops out within a twelfth of the time after it is due, with no other event.
  forget_.setInterval(static_cast<int>(std::max<qint64>(forgetMs_ / 12, 100)));
  connect(&forget_, &QTimer::timeout, this, &LocalSendDiscovery::forget);
  forget_.start();
  change_.setSingleShot(true);
  change_.setInterval(kChangeMs);
  connect(&change_, &QTimer::timeout, this, &LocalSendDiscovery::changed);
  reply_.setSingleShot(true);
  reply_.setInterval(kChangeMs);
  connect(&reply_, &QTimer::timeout, this, &LocalSendDiscovery::replyOnGroup);
}

LocalSendDiscovery::~LocalSendDiscovery() = default;

void LocalSendDiscovery::start() {
  if (!running_) {
    running_ = true;
    listener_ = std::make_unique<LocalSendListener>(
        tls_, [this](const LocalSendRequest& request) { return answerRequest(request); });
    // LocalSend's port when it is free (the LocalSend app may hold it); else any, which the
    // announcement tells.
    if (!listener_->listen(QHostAddress::AnyIPv4, port_))
      listener_->listen(QHostAddress::AnyIPv4, 0);
    self_.port = listener_->serverPort();
    udp_.bind(QHostAddress::AnyIPv4, port_,
              QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
    udp_.setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
    for (const QNetworkInterface& i : multicastInterfaces()) udp_.joinMulticastGroup(kGroup, i);
    reannounce_.start();
  }
  announce();
  for (const int delay : {500, 2000}) {
    QTimer::singleShot(delay, this, [this] {
      if (running_) announce();
    });
  }
}

void LocalSendDiscovery::stop() {
  running_ = false;
  reannounce_.stop();
  reply_.stop();
  udp_.close();
  listener_.reset();
}

quint16 LocalSendDiscovery::listenerPort() const {
  return listener_ && listener_->isListening() ? listener_->serverPort() : 0;
}

std::vector<FoundLocalSendDevice> LocalSendDiscovery::devices() const {
  std::vector<FoundLocalSendDevice> out;
  const qint64 now = nowMs();
  for (const auto& [key, found] : devices_) {
    if (found.addedByAddress || now - found.lastSeenMs <= forgetMs_) out.push_back(found);
  }
  std::sort(out.begin(), out.end(),
            [](const auto& a, const auto& b) { return a.lastSeenMs > b.lastSeenMs; });
  return out;
}

void LocalSendDiscovery::announce() {
  sayOnGroup(true);
}

void LocalSendDiscovery::replyOnGroup() {
  sayOnGroup(false);
}

void LocalSendDiscovery::sayOnGroup(bool announcement) {
  if (!running_) return;
  const QByteArray message = QByteArray::fromStdString(selfDescription(self_, announcement));
  for (const QNetworkInterface& i : multicastInterfaces()) {
    udp_.setMulticastInterface(i);
    udp_.writeDatagram(message, kGroup, port_);
  }
}

void LocalSendDiscovery::readDatagrams() {
  while (udp_.hasPendingDatagrams()) {
    const QNetworkDatagram datagram = udp_.receiveDatagram(kMaxLocalSendMessageBytes);
    // Devices speak on the group. A datagram sent to this computer alone is none of theirs:
    // answered, it would have Tavrin post its registration wherever it says.
    if (datagram.destinationAddress() != kGroup) continue;
    auto device = readDeviceDescription(datagram.data().toStdString());
    if (!device || upper(device->fingerprint) == upper(self_.fingerprint)) continue;
    const bool asks = device->announce;
    FoundLocalSendDevice& entry = found(std::move(*device), datagram.senderAddress());
    if (asks) answerAnnouncement(entry);
  }
}

FoundLocalSendDevice& LocalSendDiscovery::found(LocalSendDevice device,
                                                const QHostAddress& address) {
  device.fingerprint = upper(device.fingerprint);
  const std::string key = localSendDeviceKey(device);
  if (!devices_.count(key)) {
    size_t heard = 0;
    auto oldest = devices_.end();
    for (auto it = devices_.begin(); it != devices_.end(); ++it) {
      if (it->second.addedByAddress) continue;
      ++heard;
      if (oldest == devices_.end() || it->second.lastSeenMs < oldest->second.lastSeenMs)
        oldest = it;
    }
    if (heard >= kMaxDevices && oldest != devices_.end()) devices_.erase(oldest);
  }
  FoundLocalSendDevice& entry = devices_[key];
  entry.device = std::move(device);
  entry.address = plainAddress(address);
  entry.lastSeenMs = nowMs();
  if (!change_.isActive()) change_.start();
  return entry;
}

void LocalSendDiscovery::forget() {
  const qint64 now = nowMs();
  const auto before = devices_.size();
  std::erase_if(devices_, [&](const auto& entry) {
    return !entry.second.addedByAddress && now - entry.second.lastSeenMs > forgetMs_;
  });
  if (devices_.size() != before) emit changed();
}

QNetworkAccessManager& LocalSendDiscovery::http() {
  if (!http_) {
    http_ = std::make_unique<QNetworkAccessManager>();
    http_->setProxy(QNetworkProxy::NoProxy);  // on this network, never behind a proxy
  }
  return *http_;
}

QNetworkReply* LocalSendDiscovery::registerAt(const QHostAddress& address, quint16 port, bool https,
                                              const std::string& pinned) {
  QUrl url;
  url.setScheme(https ? "https" : "http");
  url.setHost(address.toString());
  url.setPort(port);
  url.setPath("/api/localsend/v2/register");
  QNetworkRequest request(url);
  if (https) {
    QSslConfiguration tls = tls_;
    // Self-signed: it is the fingerprint that is checked (pinned), or nothing was announced to
    // pin to and the certificate it shows now is the device.
    tls.setPeerVerifyMode(pinned.empty() ? QSslSocket::VerifyNone : QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);
  }
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  request.setTransferTimeout(kRegisterTimeoutMs);
  QNetworkReply* reply =
      http().post(request, QByteArray::fromStdString(selfDescription(self_, std::nullopt)));
  if (https && !pinned.empty()) {
    connect(reply, &QNetworkReply::sslErrors, this, [reply, pinned](const QList<QSslError>&) {
      if (localSendFingerprint(reply->sslConfiguration().peerCertificate()) == pinned)
        reply->ignoreSslErrors();
    });
  }
  connect(reply, &QNetworkReply::readyRead, this, [reply] {
    if (reply->bytesAvailable() > static_cast<qint64>(kMaxLocalSendMessageBytes)) reply->abort();
  });
  return reply;
}

bool LocalSendDiscovery::answerable(const QHostAddress& source) {
  if (source.isLoopback()) return false;
  // This computer's addresses change seldom; a flood of announcements reads them once a while.
  const qint64 now = nowMs();
  if (ownReadMs_ < 0 || now - ownReadMs_ >= kReannounceMs) {
    own_.clear();
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) own_.push_back(plainAddress(a));
    ownReadMs_ = now;
  }
  return !own_.contains(source);
}

void LocalSendDiscovery::answerAnnouncement(FoundLocalSendDevice& entry) {
  if (!running_ || !answerable(entry.address)) return;
  const qint64 now = nowMs();
  // One source is answered once a round, whatever devices it says it is.
  if (answeredSources_.size() > 4 * kMaxDevices) {
    answeredSources_.removeIf([now](const auto& a) { return now - a.value() >= kReannounceMs; });
  }
  const auto source = answeredSources_.constFind(entry.address);
  const bool sourceAnswered =
      source != answeredSources_.constEnd() && now - source.value() < kReannounceMs;
  // A device is answered once a round, and only a few at once: a flood of announcements
  // costs a datagram every kChangeMs, never a connection each.
  while (!answerTimes_.empty() && now - answerTimes_.front() >= 1000) answerTimes_.pop_front();
  if ((entry.answeredMs >= 0 && now - entry.answeredMs < kReannounceMs) || sourceAnswered ||
      answering_ >= kMaxAnswering || answerTimes_.size() >= kMaxAnswering) {
    if (!reply_.isActive()) reply_.start();
    return;
  }
  entry.answeredMs = now;
  answeredSources_[entry.address] = now;
  answerTimes_.push_back(now);
  ++answering_;
  QNetworkReply* reply = registerAt(entry.address, entry.device.port, entry.device.https,
                                    entry.device.https ? entry.device.fingerprint : "");
  connect(reply, &QNetworkReply::finished, this, [this, reply] {
    reply->deleteLater();
    --answering_;
    // A device that could not be registered with (a v1.17 one, or a network that carries
    // only the group) hears the reply there.
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200 &&
        !reply_.isActive()) {
      reply_.start();
    }
  });
}

void LocalSendDiscovery::addAt(const std::string& typed, std::function<void(const Status&)> done) {
  const auto where = hostAndPort(typed);
  if (!where) {
    QTimer::singleShot(0, this, [done, typed] { done(Status(Reason::badAddress, {}, typed)); });
    return;
  }
  const auto& [host, port] = *where;
  // Nothing announced a fingerprint to pin to: the certificate it shows now is the device.
  QNetworkReply* reply = registerAt(host, port, true, {});
  connect(
      reply, &QNetworkReply::finished, this, [this, reply, typed, host = host, port = port, done] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // No TLS there, yet something listens: a device with its encryption off.
        const auto error = reply->error();
        if (status == 0 && (error == QNetworkReply::SslHandshakeFailedError ||
                            error == QNetworkReply::ProtocolFailure ||
                            error == QNetworkReply::RemoteHostClosedError ||
                            error == QNetworkReply::UnknownNetworkError)) {
          addOverHttp(host, port, typed, done);
          return;
        }
        auto device =
            status == 200 ? readDeviceDescription(reply->readAll().toStdString()) : std::nullopt;
        const QSslCertificate shown = reply->sslConfiguration().peerCertificate();
        if (!device || shown.isNull()) {
          done(Status(Reason::unreachable, reply->errorString().toStdString(), typed));
          return;
        }
        device->fingerprint = localSendFingerprint(shown);
        device->https = true;  // it answered over HTTPS, whatever it says
        if (upper(device->fingerprint) == upper(self_.fingerprint)) {
          done(Status(Reason::ownAddress, {}, typed));
          return;
        }
        found(std::move(*device), host).addedByAddress = true;
        done(Status());
      });
}

void LocalSendDiscovery::addOverHttp(const QHostAddress& host, quint16 port,
                                     const std::string& typed,
                                     std::function<void(const Status&)> done) {
  QNetworkReply* reply = registerAt(host, port, false, {});
  connect(reply, &QNetworkReply::finished, this, [this, reply, typed, host, done] {
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    auto device =
        status == 200 ? readDeviceDescription(reply->readAll().toStdString()) : std::nullopt;
    // One that says it has HTTPS, yet answers only without: not a device to send to.
    if (!device || device->https) {
      done(Status(Reason::unreachable, reply->errorString().toStdString(), typed));
      return;
    }
    if (upper(device->fingerprint) == upper(self_.fingerprint)) {
      done(Status(Reason::ownAddress, {}, typed));
      return;
    }
    found(std::move(*device), host).addedByAddress = true;
    done(Status());
  });
}

LocalSendAnswer LocalSendDiscovery::answerRequest(const LocalSendRequest& request) {
  const HttpRequestHead& head = request.head;
  if (head.method == "GET" && head.path == "/api/localsend/v2/info") {
    return {200, selfDescription(self_, std::nullopt)};
  }
  if (head.method == "POST" && head.path == "/api/localsend/v2/cancel") {
    emit cancelAsked(request.from, request.fingerprint);
    return {200, {}};
  }
  if (head.method != "POST" || head.path != "/api/localsend/v2/register") return {404, {}};
  auto device = readDeviceDescription(request.body);
  if (!device) return {400, {}};
  // Over HTTPS the certificate it showed is the device, whatever its body says.
  if (!request.fingerprint.empty()) device->fingerprint = request.fingerprint;
  if (upper(device->fingerprint) == upper(self_.fingerprint)) return {409, {}};
  found(std::move(*device), request.from);
  return {200, selfDescription(self_, std::nullopt)};
}

}  // namespace tavrin
