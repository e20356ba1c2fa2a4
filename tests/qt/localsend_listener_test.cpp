// The LocalSend listener under what anyone on the network may throw at it: floods of idle
// connections, from one address and from many, and what is not TLS on its TLS port. Only
// loopback addresses are used (127.0.0.2 and up are loopback too).
#include "nearby/localsend/localsend_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpSocket>
#include <string>
#include <vector>

#include "nearby/localsend/localsend_identity.h"
#include "tests/localsend/connection_flood.h"
#include "tests/qt/qt_wait.h"
#include "tests/temp_home.h"

namespace tavrin {
namespace {

using testing::spin;
using testing::spinUntil;

// Idle TCP connections from `from`, held open (the test closes them when it ends).
class Flood {
 public:
  ~Flood() {
    for (const int fd : fds_) ::close(fd);
  }
  // Returns how many connects were begun.
  int open(const char* from, quint16 port, int count) {
    int begun = 0;
    for (int i = 0; i < count; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      if (fd < 0) break;
      sockaddr_in local{};
      local.sin_family = AF_INET;
      ::inet_pton(AF_INET, from, &local.sin_addr);
      sockaddr_in peer{};
      peer.sin_family = AF_INET;
      peer.sin_port = htons(port);
      ::inet_pton(AF_INET, "127.0.0.1", &peer.sin_addr);
      if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        break;
      }
      ::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer);  // in progress
      fds_.push_back(fd);
      ++begun;
      if (i % 50 == 0) QCoreApplication::processEvents();
    }
    return begun;
  }

 private:
  std::vector<int> fds_;
};

class LocalSendListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A thousand connections need a thousand descriptors on the test's side.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < 2500) GTEST_SKIP() << "too few file descriptors: " << files.rlim_cur;

    const LocalSendIdentity identity = *localSendIdentity(home.path("tavrin"));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(QByteArray::fromStdString(identity.certificatePem)));
    tls.setPrivateKey(QSslKey(QByteArray::fromStdString(identity.keyPem), QSsl::Rsa));
    tls.setPeerVerifyMode(QSslSocket::QueryPeer);
    listener = std::make_unique<LocalSendListener>(tls, [this](const LocalSendRequest& r) {
      heard.push_back(r.head.path + " from " + r.from.toString().toStdString());
      return LocalSendAnswer{200, "{}"};
    });
    ASSERT_TRUE(listener->listen(QHostAddress::AnyIPv4, 0));
    port = listener->serverPort();
  }
  // A registration as a device makes it, from 127.0.0.1; its status (0: no answer in time).
  int registers(int withinMs) {
    QNetworkRequest request(
        QUrl(QString("https://127.0.0.1:%1/api/localsend/v2/register").arg(port)));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    request.setSslConfiguration(tls);
    QNetworkReply* reply = http.post(request, QByteArray("{}"));
    spinUntil([&] { return reply->isFinished(); }, withinMs);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->abort();
    reply->deleteLater();
    return status;
  }

  testing::TempHome home;
  std::unique_ptr<LocalSendListener> listener;
  quint16 port = 0;
  std::vector<std::string> heard;
  QNetworkAccessManager http;
};

// A registration is answered well before any held connection would time out (which is what a
// full listener made it wait for), and the flood keeps only a few connections open.
TEST_F(LocalSendListenerTest, IdleConnectionsNeverShutRegistrationForAnother) {
  const struct {
    const char* what;
    int addresses, each;
  } floods[] = {{"1,000 from one address", 1, 1000}, {"4 each from 200 addresses", 200, 4}};
  for (const auto& f : floods) {
    SCOPED_TRACE(f.what);
    heard.clear();
    Flood flood;
    for (int a = 0; a < f.addresses; ++a) {
      const std::string from = "127.0.1." + std::to_string(a + 2);
      ASSERT_EQ(flood.open(from.c_str(), port, f.each), f.each);
    }
    spin(300);  // accepted, and held open by the test
    EXPECT_LE(listener->connections(), LocalSendListener::kMaxConnections);
    if (f.addresses == 1) {
      EXPECT_LE(listener->connections(), LocalSendListener::kPerAddress);
    }
    EXPECT_EQ(registers(LocalSendListener::kRequestTimeoutMs / 2), 200);
    EXPECT_EQ(heard, std::vector<std::string>{"/api/localsend/v2/register from 127.0.0.1"});
  }
}

// Hosts that open connections again as fast as they are closed, from more addresses than the
// listener holds connections, never keep a device's registration out: what has sent nothing
// goes before what has begun its handshake.
TEST_F(LocalSendListenerTest, ConnectionsOpenedAgainAndAgainNeverLockADeviceOut) {
  testing::ReconnectingFlood flood(port, 100, static_cast<int>(LocalSendListener::kPerAddress));
  spin(300);
  int answered = 0;
  for (int i = 0; i < 15; ++i) answered += registers(LocalSendListener::kRequestTimeoutMs) == 200;
  EXPECT_EQ(answered, 15) << flood.reconnects << " reconnects";
  EXPECT_GT(flood.reconnects, 0) << "the flood never filled the listener";
  EXPECT_LE(listener->connections(), LocalSendListener::kMaxConnections);
}

// Full of connections that began their handshake and went no further, the listener lets the
// oldest go for a device's: the newest of them stay.
TEST_F(LocalSendListenerTest, WhenFullTheOldestConnectionGoes) {
  std::vector<int> held;
  for (size_t i = 0; i < LocalSendListener::kMaxConnections; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    held.push_back(fd);
    sockaddr_in local{}, peer{};
    local.sin_family = peer.sin_family = AF_INET;
    ::inet_pton(AF_INET, ("127.0.3." + std::to_string(i / 4 + 2)).c_str(), &local.sin_addr);
    ::inet_pton(AF_INET, "127.0.0.1", &peer.sin_addr);
    peer.sin_port = htons(port);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer), 0);
    ASSERT_EQ(::send(fd, "\x16", 1, 0), 1);  // a TLS record begins
    ASSERT_TRUE(spinUntil([&] { return listener->connections() == i + 1; }, 2000)) << i;
  }
  EXPECT_EQ(registers(LocalSendListener::kRequestTimeoutMs / 2), 200);
  const auto closed = [](int fd) {
    pollfd p{fd, POLLIN, 0};
    char byte = 0;
    return ::poll(&p, 1, 0) == 1 && ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
  };
  EXPECT_TRUE(closed(held.front())) << "the oldest stayed";
  EXPECT_FALSE(closed(held.back())) << "the newest went";
  for (const int fd : held) ::close(fd);
}

// What is not TLS is closed at once, and a connection that says nothing soon, not held until
// the request's time is up.
TEST_F(LocalSendListenerTest, WhatIsNotTlsOrNothingIsClosedSoon) {
  for (const QByteArray& junk :
       {QByteArray("GET /api/localsend/v2/info HTTP/1.1\r\nHost: x\r\n\r\n"),
        QByteArray(4096, '\xff'), QByteArray()}) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write(junk);
    EXPECT_TRUE(spinUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; },
                          LocalSendListener::kRequestTimeoutMs / 2))
        << junk.left(20).toStdString();
  }
  EXPECT_EQ(listener->connections(), 0u);
  EXPECT_TRUE(heard.empty());
}

}  // namespace
}  // namespace tavrin
