// LocalSend send throughput: a batch of 200 full-HD screenshots to a LocalSend receiver on
// loopback (the test device as a process of its own, v1.18: certificates both ways, each
// file's SHA-256 checked), sent by Tavrin's upload and by curl to the same receiver in the
// same run, taking turns. Both do the same work: the files' SHA-256 for the offer, the offer,
// then one HTTPS upload per file.
//   localsend_throughput PATH/TO/localsend_device [FILES] [ROUNDS]
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "core/file_io.h"
#include "nearby/localsend/localsend_upload.h"
#include "tests/temp_home.h"

using namespace tavrin;

namespace {

// A full-HD screenshot as PNG: about 2.5 MB of what does not compress further.
constexpr qint64 kScreenshotBytes = 2'500'000;

void spinUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// The receiver lives on this event loop: curl is waited for without blocking it.
void finish(QProcess& process) {
  process.waitForStarted(-1);
  spinUntil([&] { return process.state() == QProcess::NotRunning; });
}

double tavrinSeconds(const LocalSendIdentity& identity, const FoundLocalSendDevice& device,
                     const std::vector<std::string>& paths) {
  QElapsedTimer clock;
  clock.start();
  std::optional<SendOutcome> outcome;
  LocalSendUpload::Handlers handlers;
  handlers.done = [&](const SendOutcome& o) { outcome = o; };
  LocalSendUpload upload(identity, LocalSendSelf{"Bench", "Linux", identity.fingerprint, 53317},
                         device, paths, handlers);
  upload.start();
  spinUntil([&] { return outcome.has_value(); });
  if (!outcome->status.ok() ||
      outcome->delivered.value_or(std::vector<std::string>{}).size() != paths.size()) {
    std::fprintf(stderr, "Tavrin's send failed: %s\n",
                 outcome->status.ok() ? "some missing" : outcome->status.detail().c_str());
    std::exit(1);
  }
  return clock.nsecsElapsed() / 1e9;
}

// curl, as a user would script it: the offer, then every upload in one curl run (without
// "Expect: 100-continue", which the receiver does not answer: curl would wait 1 s a file).
double curlSeconds(const std::string& certificate, const std::string& key, quint16 port,
                   const std::vector<std::string>& paths, const std::string& work) {
  QElapsedTimer clock;
  clock.start();
  const std::string base = "https://127.0.0.1:" + std::to_string(port) + "/api/localsend/v2/";
  nlohmann::json files = nlohmann::json::object();
  for (size_t i = 0; i < paths.size(); ++i) {
    QFile file(QString::fromStdString(paths[i]));
    file.open(QIODevice::ReadOnly);
    QCryptographicHash sha(QCryptographicHash::Sha256);
    sha.addData(&file);
    const std::string id = "curl-" + std::to_string(i);
    files[id] = {{"id", id},
                 {"fileName", paths[i].substr(paths[i].rfind('/') + 1)},
                 {"size", file.size()},
                 {"fileType", "image/png"},
                 {"sha256", sha.result().toHex().toStdString()}};
  }
  const nlohmann::json offer = {{"info",
                                 {{"alias", "curl"},
                                  {"version", "2.1"},
                                  {"deviceModel", "curl"},
                                  {"deviceType", "headless"},
                                  {"fingerprint", "curl"},
                                  {"port", 53317},
                                  {"protocol", "https"},
                                  {"download", false}}},
                                {"files", files}};
  writeFileAtomically(work + "/offer.json", offer.dump());
  const QStringList tls = {"-sS",    "-k",
                           "--cert", QString::fromStdString(certificate),
                           "--key",  QString::fromStdString(key)};
  QProcess prepare;
  prepare.start("curl", tls + QStringList{"-H", "Content-Type: application/json", "--data-binary",
                                          QString::fromStdString("@" + work + "/offer.json"),
                                          QString::fromStdString(base + "prepare-upload")});
  finish(prepare);
  const auto answer =
      nlohmann::json::parse(prepare.readAllStandardOutput().toStdString(), nullptr, false);
  if (answer.is_discarded() || !answer.contains("sessionId")) {
    std::fprintf(stderr, "curl's offer was not taken\n");
    std::exit(1);
  }
  std::string config;
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::string id = "curl-" + std::to_string(i);
    if (i > 0) config += "next\n";
    config +=
        "silent\nshow-error\ninsecure\ncert = \"" + certificate + "\"\nkey = \"" + key +
        "\"\noutput = \"/dev/null\"\nfail\nheader = \"Content-Type: application/octet-stream\"\n"
        "header = \"Expect:\"\n"
        "data-binary = \"@" +
        paths[i] + "\"\nurl = \"" + base +
        "upload?sessionId=" + answer["sessionId"].get<std::string>() + "&fileId=" + id +
        "&token=" + answer["files"][id].get<std::string>() + "\"\n";
  }
  writeFileAtomically(work + "/uploads.curl", config);
  QProcess uploads;
  uploads.start("curl", {"--config", QString::fromStdString(work + "/uploads.curl")});
  finish(uploads);
  if (uploads.exitCode() != 0) {
    std::fprintf(stderr, "curl failed: %s\n", uploads.readAllStandardError().constData());
    std::exit(1);
  }
  return clock.nsecsElapsed() / 1e9;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: localsend_throughput PATH/TO/localsend_device [FILES] [ROUNDS]\n");
    return 2;
  }
  const int count = argc > 2 ? std::atoi(argv[2]) : 200;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  testing::TempHome home;
  std::vector<std::string> paths;
  QByteArray bytes(kScreenshotBytes, Qt::Uninitialized);
  for (int i = 0; i < count; ++i) {
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                          bytes.size() / 4);
    paths.push_back(
        home.write("Shots/Screenshot " + std::to_string(i) + ".png", bytes.toStdString()));
  }
  const auto ours = *localSendIdentity(home.path("tavrin"));
  createDirectories(home.path("received"));
  QProcess receiver;
  receiver.start(argv[1],
                 {"--loopback-only", "--identity", QString::fromStdString(home.path("phone")),
                  "--into", QString::fromStdString(home.path("received")), "--log",
                  QString::fromStdString(home.path("receiver.log"))});
  std::string ready;
  spinUntil([&] {
    ready = readWholeFile(home.path("receiver.log")).value_or("");
    return ready.find('\n') != std::string::npos || receiver.state() == QProcess::NotRunning;
  });
  char fingerprint[65] = {};
  unsigned port = 0;
  if (std::sscanf(ready.c_str(), "ready %64s %u", fingerprint, &port) != 2) {
    std::fprintf(stderr, "the receiver did not start: %s\n",
                 receiver.readAllStandardError().constData());
    return 1;
  }
  FoundLocalSendDevice device;
  device.device.alias = "Bench phone";
  device.device.fingerprint = fingerprint;
  device.device.port = static_cast<quint16>(port);
  device.address = QHostAddress::LocalHost;
  const double megabytes = static_cast<double>(count) * kScreenshotBytes / 1e6;

  std::vector<double> tavrin, curl;
  for (int round = 0; round < rounds; ++round) {
    tavrin.push_back(tavrinSeconds(ours, device, paths));
    curl.push_back(curlSeconds(home.path("tavrin/localsend-certificate.pem"),
                               home.path("tavrin/localsend-key.pem"), device.device.port, paths,
                               home.path("")));
  }
  const double t = megabytes / median(tavrin), c = megabytes / median(curl);
  std::printf("LocalSend, %d files of %.1f MB to a receiver on loopback, median of %d rounds:\n",
              count, kScreenshotBytes / 1e6, rounds);
  std::printf("  Tavrin %.1f MB/s (%.2f s), curl %.1f MB/s (%.2f s): %.2f of curl's throughput\n",
              t, median(tavrin), c, median(curl), t / c);
  receiver.terminate();
  receiver.waitForFinished();
  return 0;
}
