#include "tests/localsend/localsend_peer.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslKey>

#include "nearby/localsend/localsend_discovery.h"

namespace tavrin::testing {
namespace {

const QHostAddress kGroup(QString::fromLatin1(kLocalSendMulticastGroup));

}  // namespace

LocalSendPeer::LocalSendPeer(Version version, std::string alias, const std::string& folder,
                             quint16 port, quint16 groupPort)
    : version_(version), identity_(*localSendIdentity(folder)), groupPort_(groupPort) {
  self_ = LocalSendSelf{std::move(alias), "Pixel", identity_.fingerprint, port};
  tls_ = QSslConfiguration::defaultConfiguration();
  tls_.setLocalCertificate(QSslCertificate(QByteArray::fromStdString(identity_.certificatePem)));
  tls_.setPrivateKey(QSslKey(QByteArray::fromStdString(identity_.keyPem), QSsl::Rsa));
  // The app takes any certificate and goes by fingerprints; the test looks at the one it met.
  tls_.setPeerVerifyMode(QSslSocket::VerifyNone);
  udp_.bind(QHostAddress::AnyIPv4, groupPort_,
            QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
  for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
    if (i.flags() & QNetworkInterface::CanMulticast) udp_.joinMulticastGroup(kGroup, i);
  }
  connect(&udp_, &QUdpSocket::readyRead, this, &LocalSendPeer::hear);
}

void LocalSendPeer::announce() {
  udp_.writeDatagram(QByteArray::fromStdString(selfDescription(self_, true)), kGroup, groupPort_);
}

void LocalSendPeer::hear() {
  while (udp_.hasPendingDatagrams()) {
    const QNetworkDatagram datagram = udp_.receiveDatagram();
    const auto device = readDeviceDescription(datagram.data().toStdString());
    if (!device || device->fingerprint == identity_.fingerprint) continue;
    if (!device->announce) {
      ++groupAnswersHeard;
      if (onGroupAnswer) onGroupAnswer();
      continue;
    }
    if (version_ == Version::v1_18) {
      bool ok = false;
      const QHostAddress from(datagram.senderAddress().toIPv4Address(&ok));
      registerWith(from.toString(), device->port, identity_.fingerprint);
    } else {
      udp_.writeDatagram(QByteArray::fromStdString(selfDescription(self_, false)), kGroup,
                         groupPort_);
    }
  }
}

void LocalSendPeer::registerWith(const QString& host, quint16 port,
                                 const std::string& claimedFingerprint) {
  LocalSendSelf claimed = self_;
  claimed.fingerprint = claimedFingerprint;
  QNetworkRequest request(
      QUrl(QString("https://%1:%2/api/localsend/v2/register").arg(host).arg(port)));
  request.setSslConfiguration(tls_);
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  QNetworkReply* reply =
      http_.post(request, QByteArray::fromStdString(selfDescription(claimed, std::nullopt)));
  connect(reply, &QNetworkReply::finished, this, [this, reply] {
    reply->deleteLater();
    listenerFingerprint = localSendFingerprint(reply->sslConfiguration().peerCertificate());
    answeredStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    listenerAnswer = reply->readAll().toStdString();
    if (answeredStatus == 200) ++registrations;
  });
}

}  // namespace tavrin::testing
