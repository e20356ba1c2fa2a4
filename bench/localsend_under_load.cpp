// LocalSend under a hostile network, in a network namespace of its own (run it through
// tests/in_own_network.sh): how long a genuine registration takes while 1,000 idle connections
// from another address are held open, and while 100 addresses hold 4 idle connections each,
// opened again as soon as they are closed (with the loop's longest busy stretch and the memory
// it took); and how long a click waits in the send window while 10,000 announcements arrive in
// 10 s. Goals: every registration answered, well within 1 s; a click within 100 ms.
//   localsend_under_load PATH/TO/announcement_flood.py
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "nearby/localsend/localsend_discovery.h"
#include "nearby/localsend/localsend_transport.h"
#include "nearby/nearby_sharing.h"
#include "nearby/window/device_window.h"
#include "tests/localsend/connection_flood.h"
#include "tests/temp_home.h"

using namespace tavrin;

namespace {

void spinFor(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void print(const char* what, std::vector<double> ms, double goal) {
  std::sort(ms.begin(), ms.end());
  const double median = ms[ms.size() / 2], worst = ms.back();
  std::printf("%-52s median %7.1f ms  worst %7.1f ms  (goal %.0f ms: %s)\n", what, median, worst,
              goal, worst <= goal ? "met" : "MISSED");
}

// Idle connections from 127.0.0.2 to the listener, held until the end.
std::vector<int> flood(quint16 port, int count) {
  std::vector<int> fds;
  for (int i = 0; i < count; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in local{}, peer{};
    local.sin_family = peer.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.2", &local.sin_addr);
    ::inet_pton(AF_INET, "127.0.0.1", &peer.sin_addr);
    peer.sin_port = htons(port);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    ::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
    fds.push_back(fd);
    if (i % 50 == 0) QCoreApplication::processEvents();
  }
  return fds;
}

// Kilobytes of the process's resident memory now.
long residentKb() {
  FILE* status = std::fopen("/proc/self/status", "r");
  char line[256];
  long kb = 0;
  while (status && std::fgets(line, sizeof line, status)) {
    if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1) break;
  }
  if (status) std::fclose(status);
  return kb;
}

// A registration as a device makes it; its time, or a negative one when it was not answered.
double timedRegistration(QNetworkAccessManager& http, quint16 port, const std::string& body) {
  QNetworkRequest request(
      QUrl(QString("https://127.0.0.1:%1/api/localsend/v2/register").arg(port)));
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setPeerVerifyMode(QSslSocket::VerifyNone);
  request.setSslConfiguration(tls);
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  QElapsedTimer clock;
  clock.start();
  QNetworkReply* reply = http.post(request, QByteArray::fromStdString(body));
  while (!reply->isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const double ms = clock.nsecsElapsed() / 1e6;
  const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
  reply->deleteLater();
  return answered ? ms : -1;
}

void registrationUnderManyAddresses(const testing::TempHome& home) {
  const LocalSendIdentity identity = *localSendIdentity(home.path("tavrin"));
  LocalSendDiscovery discovery(identity, {"Bench", "Linux", "", kLocalSendPort});
  discovery.start();
  const LocalSendIdentity phone = *localSendIdentity(home.path("phone"));
  QNetworkAccessManager http;
  timedRegistration(http, discovery.listenerPort(),
                    selfDescription({"Warm", "Pixel", phone.fingerprint, 53317}, std::nullopt));
  const long before = residentKb();
  long most = before;
  QTimer ticks;
  QElapsedTimer sinceTick;
  double longest = 0;
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    if (sinceTick.isValid()) longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
    sinceTick.start();
    most = std::max(most, residentKb());
  });
  ticks.start(2);
  testing::ReconnectingFlood flood(discovery.listenerPort(), 100, 4);
  spinFor(300);
  std::vector<double> ms;
  int answered = 0;
  for (int i = 0; i < 15; ++i) {
    const double took = timedRegistration(
        http, discovery.listenerPort(),
        selfDescription({"Phone " + std::to_string(i), "Pixel", phone.fingerprint, 53317},
                        std::nullopt));
    if (took >= 0) {
      ++answered;
      ms.push_back(took);
    }
  }
  std::printf("%-52s %d of 15 (goal 15 of 15: %s), %d reconnects\n",
              "registrations answered, 100 addresses' connections", answered,
              answered == 15 ? "met" : "MISSED", flood.reconnects);
  if (!ms.empty()) print("registration, 100 addresses' connections", ms, 1000);
  std::printf("%-52s %.1f ms\n", "event loop's longest busy stretch meanwhile", longest);
  std::printf("%-52s %ld MB before, %ld MB at most\n", "resident memory", before / 1024,
              most / 1024);
}

void registrationUnderIdleConnections(const testing::TempHome& home) {
  const LocalSendIdentity identity = *localSendIdentity(home.path("tavrin"));
  LocalSendDiscovery discovery(identity, {"Bench", "Linux", "", kLocalSendPort});
  discovery.start();
  const auto held = flood(discovery.listenerPort(), 1000);
  spinFor(300);
  const LocalSendIdentity phone = *localSendIdentity(home.path("phone"));
  QNetworkAccessManager http;
  std::vector<double> ms;
  for (int i = 0; i < 20; ++i) {
    QNetworkRequest request(QUrl(
        QString("https://127.0.0.1:%1/api/localsend/v2/register").arg(discovery.listenerPort())));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    request.setSslConfiguration(tls);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    const std::string body = selfDescription(
        {"Phone " + std::to_string(i), "Pixel", phone.fingerprint, 53317}, std::nullopt);
    QElapsedTimer clock;
    clock.start();
    QNetworkReply* reply = http.post(request, QByteArray::fromStdString(body));
    while (!reply->isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ms.push_back(clock.nsecsElapsed() / 1e6);
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
      std::fprintf(stderr, "a registration was refused: %s\n",
                   reply->errorString().toStdString().c_str());
      std::exit(1);
    }
    reply->deleteLater();
  }
  for (const int fd : held) ::close(fd);
  print("registration, 1,000 idle connections held", ms, 1000);
}

// Each click on the device list is posted as the window system would, and timed to the moment
// the list sees it.
class ClickClock : public QObject {
 public:
  explicit ClickClock(QWidget* target) : target_(target) { target->installEventFilter(this); }
  void click() {
    sent_.start();
    const QPointF at(5, 5);
    QCoreApplication::postEvent(target_, new QMouseEvent(QEvent::MouseButtonPress, at, at, at,
                                                         Qt::LeftButton, Qt::LeftButton, {}));
    QCoreApplication::postEvent(target_, new QMouseEvent(QEvent::MouseButtonRelease, at, at, at,
                                                         Qt::LeftButton, Qt::NoButton, {}));
  }
  std::vector<double> waits;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) waits.push_back(sent_.nsecsElapsed() / 1e6);
    return false;
  }

 private:
  QWidget* target_;
  QElapsedTimer sent_;
};

struct NoVerdicts : SharingServiceDelegate {
  void sharingServiceDidShareItems(SharingService&, const std::vector<std::string>&) override {}
  void sharingServiceDidFailToShareItems(SharingService&, const std::vector<std::string>&,
                                         const ShareFailure&) override {}
};

void clicksUnderAnnouncementFlood(const testing::TempHome& home, const char* floodScript) {
  std::vector<std::unique_ptr<Transport>> transports;
  transports.push_back(std::make_unique<LocalSendTransport>(home.path("support"), "Bench"));
  NearbySharingServices services(std::move(transports));
  const auto service = services.nearbySharing();
  const auto verdicts = std::make_shared<NoVerdicts>();
  service->setDelegate(verdicts);
  const std::vector<std::string> items{home.write("Shots/Screenshot.png", "png")};
  service->send(items);
  DeviceWindow* window = nullptr;
  while (!window) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = dynamic_cast<DeviceWindow*>(w); d && d->isVisible()) window = d;
    }
  }
  auto* list = window->findChild<QListWidget*>("devices");
  ClickClock clock(list->viewport());
  QProcess flood;
  flood.start("python3", {floodScript, "10000", "10"});
  flood.waitForReadyRead(5000);
  QTimer clicks;
  QObject::connect(&clicks, &QTimer::timeout, [&] { clock.click(); });
  clicks.start(100);
  // A click from the window system waits behind whatever the loop is doing: the longest
  // stretch between two ticks of a fast timer is the worst such wait.
  QTimer ticks;
  QElapsedTimer sinceTick;
  std::vector<double> stretches;
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    if (sinceTick.isValid()) stretches.push_back(sinceTick.nsecsElapsed() / 1e6);
    sinceTick.start();
  });
  ticks.start(2);
  while (flood.state() == QProcess::Running)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  clicks.stop();
  ticks.stop();
  if (clock.waits.size() < 50) {
    std::fprintf(stderr, "only %zu clicks were seen in 10 s\n", clock.waits.size());
    std::exit(1);
  }
  char what[80];
  std::snprintf(what, sizeof what, "click, 10,000 announcements in 10 s (%zu clicks)",
                clock.waits.size());
  print(what, clock.waits, 100);
  print("event loop's busy stretches meanwhile", stretches, 100);
  std::printf("%-52s %zu (bound %zu)\n", "devices listed after the flood", window->devices().size(),
              LocalSendDiscovery::kMaxDevices);
  window->close();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || !std::getenv("TAVRIN_IN_NETNS")) {
    std::fprintf(stderr, "usage: in_own_network.sh %s PATH/TO/announcement_flood.py\n", argv[0]);
    return 2;
  }
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);
  QApplication app(argc, argv);
  testing::TempHome home;
  registrationUnderIdleConnections(home);
  registrationUnderManyAddresses(home);
  clicksUnderAnnouncementFlood(home, argv[1]);
  return 0;
}
