// Quick Share phones on the local network, found by Tavrin's own mDNS while the send window
// looks: the query multicast at once and then more and more rarely (phones withdraw and come
// back), every answer read, each phone listed by the name it publishes, or by its host's when it
// publishes none, until it says goodbye or its records' time runs out.
#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <QUdpSocket>
#include <string>
#include <vector>

#include "nearby/quickshare/endpoint_info.h"
#include "nearby/quickshare/mdns_messages.h"

namespace tavrin {

struct FoundPhone {
  std::string id;    // its mDNS instance: unique on the network
  std::string name;  // as its person knows it
  QHostAddress address;
  quint16 port = 0;
  std::string qrData;  // the token it advertises after a QR code was scanned
};

class QuickShareDiscovery : public QObject {
  Q_OBJECT
 public:
  // mDNS's own port and group unless told otherwise (the tests').
  explicit QuickShareDiscovery(quint16 port = 5353,
                               QHostAddress group = QHostAddress(QStringLiteral("224.0.0.251")));

  void start();
  void stop();
  bool running() const { return running_; }
  std::vector<FoundPhone> phones() const;

 signals:
  void changed();

 private:
  void ask();
  void readAnswers();
  double now() const { return static_cast<double>(clock_.elapsed()) / 1000.0; }

  quint16 port_;
  QHostAddress group_;
  QUdpSocket socket_;
  QTimer asking_;
  QTimer forgetting_;
  QElapsedTimer clock_;
  quickshare::MdnsServices services_;
  int interval_ = 1000;
  bool running_ = false;
};

}  // namespace tavrin
