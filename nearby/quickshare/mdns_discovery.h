// Quick Share phones found by Tavrin's own mDNS, where the desktop runs none: the query
// multicast at once and then more and more rarely (phones withdraw and come back), every answer
// read, a phone listed until it says goodbye or its records' time runs out.
#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <QUdpSocket>
#include <string>
#include <vector>

#include "nearby/quickshare/mdns_messages.h"
#include "nearby/quickshare/quickshare_discovery.h"

namespace tavrin {

class MdnsDiscovery : public QuickShareDiscovery {
  Q_OBJECT
 public:
  // mDNS's own port and group unless told otherwise (the tests').
  explicit MdnsDiscovery(quint16 port = 5353,
                         QHostAddress group = QHostAddress(QStringLiteral("224.0.0.251")));

  void start() override;
  void stop() override;
  bool running() const override { return running_; }
  std::vector<FoundPhone> phones() const override;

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
