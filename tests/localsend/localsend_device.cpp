// A LocalSend device as a program, for the end-to-end tests: it is found as each version of the
// app is found, and receives as its person is told to answer. What happens is written to the
// log, one line each ("offer", "received NAME", "cancel", ...), for the test to wait on.
//   localsend_device --identity DIR --into DIR --log FILE [--alias NAME] [--v1.17]
//     [--prepare STATUS] [--accept NAME]... [--pin PIN] [--decide-after MS]
//     [--cancel-at-file N] [--answer-upload-after MS] [--claim FINGERPRINT] [--not-found]
//     [--loopback-only]
// With --not-found it hears nothing and announces nothing on the multicast group, as behind a
// firewall that drops it, and answers a registration on its port (a device added by address).
// With --loopback-only it only receives, on 127.0.0.1 at any free port, and announces nothing
// (for the benchmark). The log's first line is "ready FINGERPRINT PORT".
#include <unistd.h>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "tests/localsend/localsend_peer.h"
#include "tests/localsend/localsend_receiver.h"

using tavrin::testing::LocalSendPeer;
using tavrin::testing::LocalSendReceiver;

namespace {

int quitPipe[2];

void quitOnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const auto written = write(quitPipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::string identity, into, logPath, alias = "Pixel 8", pin, claim;
  LocalSendReceiver::Script script;
  auto version = LocalSendPeer::Version::v1_18;
  bool loopbackOnly = false, notFound = false;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--loopback-only" || option == "--not-found") {
      (option == "--not-found" ? notFound : loopbackOnly) = true;
      continue;
    }
    if (option == "--v1.17") {
      version = LocalSendPeer::Version::v1_17;
      script.v1_18 = false;
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "localsend_device: %s needs a value\n", option.c_str());
      return 2;
    }
    const std::string value = argv[++i];
    if (option == "--identity")
      identity = value;
    else if (option == "--into")
      into = value;
    else if (option == "--log")
      logPath = value;
    else if (option == "--alias")
      alias = value;
    else if (option == "--prepare")
      script.prepareStatus = std::stoi(value);
    else if (option == "--accept")
      script.accept.insert(value);
    else if (option == "--pin")
      script.pin = value;
    else if (option == "--decide-after")
      script.decideAfterMs = std::stoi(value);
    else if (option == "--cancel-at-file")
      script.cancelAtFile = std::stoi(value);
    else if (option == "--answer-upload-after")
      script.answerUploadAfterMs = std::stoi(value);
    else if (option == "--claim")
      claim = value;
    else {
      std::fprintf(stderr, "localsend_device: unknown option %s\n", option.c_str());
      return 2;
    }
  }
  if (identity.empty() || into.empty() || logPath.empty()) {
    std::fprintf(stderr, "localsend_device: --identity, --into and --log are needed\n");
    return 2;
  }
  QFile log(QString::fromStdString(logPath));
  if (!log.open(QIODevice::Append | QIODevice::Text)) return 2;
  const auto note = [&log](const std::string& line) {
    log.write((line + "\n").c_str());
    log.flush();
  };

  const auto self = tavrin::localSendIdentity(identity);
  if (!self) return 2;
  // On LocalSend's own port, as the app listens.
  LocalSendReceiver receiver(*self, into, script,
                             loopbackOnly ? QHostAddress::LocalHost : QHostAddress::AnyIPv4,
                             loopbackOnly ? 0 : tavrin::kLocalSendPort);
  if (!receiver.port() || (!loopbackOnly && receiver.port() != tavrin::kLocalSendPort)) {
    std::fprintf(stderr, "localsend_device: port %u is taken\n", tavrin::kLocalSendPort);
    return 2;
  }
  receiver.onEvent = note;
  std::unique_ptr<LocalSendPeer> peer;
  // A v1.18 device is registered with on its port; a v1.17 one has no such route.
  if (notFound || (!loopbackOnly && version == LocalSendPeer::Version::v1_18))
    receiver.describeAs({alias, "Pixel", self->fingerprint, receiver.port()});
  if (!notFound && !loopbackOnly) {
    peer = std::make_unique<LocalSendPeer>(version, alias, identity, receiver.port());
    if (!claim.empty()) peer->claimFingerprint(claim);
    peer->onGroupAnswer = [&note] { note("group answer"); };
    peer->announce();
  }

  if (pipe(quitPipe) != 0) return 2;
  std::signal(SIGTERM, quitOnSignal);
  std::signal(SIGINT, quitOnSignal);
  QSocketNotifier quit(quitPipe[0], QSocketNotifier::Read);
  QObject::connect(&quit, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
  note("ready " + self->fingerprint + " " + std::to_string(receiver.port()));
  return app.exec();
}
