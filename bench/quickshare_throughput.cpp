// Quick Share send throughput: a batch of 200 full-HD screenshots to the test phone on loopback
// (tests/quickshare/quickshare_phone.py, a process of its own: it decrypts, checks every
// signature, hashes and saves each file), sent by Tavrin and, in the same run and taking turns,
// as a plain TCP copy of the same bytes to the same phone, which then hashes and saves them
// the same way. The ratio is Tavrin's throughput over the copy's.
//   quickshare_throughput PATH/TO/quickshare_phone.py [FILES] [ROUNDS]
#include <openssl/evp.h>
#include <sys/resource.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "core/file_io.h"
#include "nearby/quickshare/quickshare_connection.h"
#include "nearby/quickshare/quickshare_keys.h"
#include "tests/temp_home.h"

using namespace tavrin;
using Ending = quickshare::OutgoingShare::Ending;

namespace {

// A full-HD screenshot as PNG: about 2.5 MB of what does not compress further.
constexpr qint64 kScreenshotBytes = 2'500'000;

// The event loop runs (asleep when nothing happens, as the program's does) until `done` holds.
void spinUntil(const std::function<bool()>& done) {
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (done()) loop.quit();
  });
  check.start(5);
  if (!done()) loop.exec();
}

// A phone started with these arguments; its port once it is ready.
quint16 startPhone(QProcess& phone, const QString& script, const QStringList& arguments) {
  phone.start("python3", QStringList{script} + arguments);
  spinUntil([&] { return phone.canReadLine() || phone.state() == QProcess::NotRunning; });
  const QByteArray line = phone.readLine();
  if (!line.startsWith("ready ")) {
    std::fprintf(stderr, "the phone did not start: %s\n", phone.readAllStandardError().constData());
    std::exit(1);
  }
  return static_cast<quint16>(line.mid(6).trimmed().toUInt());
}

double tavrinSeconds(quint16 port, const std::vector<std::string>& paths) {
  QElapsedTimer clock;
  clock.start();
  std::optional<Ending> ending;
  QuickShareConnection connection(QHostAddress::LocalHost, port, "Bench", paths);
  QObject::connect(&connection, &QuickShareConnection::ended, [&](Ending how, const Status& fault) {
    ending = how;
    if (how != Ending::sent)
      std::fprintf(stderr, "Tavrin's send failed: %s\n", fault.detail().c_str());
  });
  connection.start();
  spinUntil([&] { return ending.has_value(); });
  if (*ending != Ending::sent) std::exit(1);
  return clock.nsecsElapsed() / 1e9;
}

// The same files over one TCP connection, read in the same 512 KiB pieces, nothing else done.
double copySeconds(quint16 port, const std::vector<std::string>& paths) {
  QElapsedTimer clock;
  clock.start();
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  if (!socket.waitForConnected(5000)) std::exit(1);
  const auto bigEndian = [](auto value) {
    QByteArray bytes(sizeof value, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
  };
  QByteArray chunk(512 * 1024, Qt::Uninitialized);
  for (const std::string& path : paths) {
    QFile file(QString::fromStdString(path));
    file.open(QIODevice::ReadOnly);
    const QByteArray name = QByteArray::fromStdString(path.substr(path.rfind('/') + 1));
    socket.write(bigEndian(static_cast<quint32>(name.size())) + name +
                 bigEndian(static_cast<quint64>(file.size())));
    for (qint64 got; (got = file.read(chunk.data(), chunk.size())) > 0;) {
      socket.write(chunk.constData(), got);
      while (socket.bytesToWrite() > 4 * chunk.size()) socket.waitForBytesWritten(-1);
    }
  }
  socket.write(bigEndian(quint32{0}));
  while (socket.bytesToWrite() > 0) socket.waitForBytesWritten(-1);
  while (socket.bytesAvailable() < 2 && socket.waitForReadyRead(30000)) {
  }
  if (socket.read(2) != "ok") std::exit(1);
  return clock.nsecsElapsed() / 1e9;
}

// CPU seconds used so far: this process's, or another's (user and system).
double ownCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
// What the cipher alone costs of this CPU for `megabytes`: AES-256-CBC and HMAC-SHA256 of
// 512 KiB pieces with OpenSSL, as every piece of a send needs; CPU seconds.
double cipherCpuSeconds(double megabytes) {
  const std::string key(32, 'k');
  const std::string iv(16, 'i');
  std::string piece(512 * 1024, 'p');
  std::string out(piece.size() + 16, '\0');
  const auto pieces = static_cast<long>(megabytes * 1e6 / static_cast<double>(piece.size()));
  const double before = ownCpuSeconds();
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  for (long i = 0; i < pieces; ++i) {
    int written = 0, last = 0;
    EVP_EncryptInit_ex(context, EVP_aes_256_cbc(), nullptr,
                       reinterpret_cast<const unsigned char*>(key.data()),
                       reinterpret_cast<const unsigned char*>(iv.data()));
    EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &written,
                      reinterpret_cast<const unsigned char*>(piece.data()),
                      static_cast<int>(piece.size()));
    EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char*>(out.data()) + written, &last);
    piece[static_cast<size_t>(i) % piece.size()] ^= quickshare::hmacSha256(key, out).front();
  }
  EVP_CIPHER_CTX_free(context);
  return ownCpuSeconds() - before;
}

double cpuSecondsOf(qint64 pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  const auto fields = text.substr(text.rfind(')') + 2);
  unsigned long long user = 0, system = 0;
  // After the name: state, then 10 fields up to utime and stime.
  std::sscanf(fields.c_str(), "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user,
              &system);
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: quickshare_throughput PATH/TO/quickshare_phone.py [FILES] [ROUNDS]\n");
    return 2;
  }
  const QString script = QString::fromLocal8Bit(argv[1]);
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
  createDirectories(home.path("phone"));
  createDirectories(home.path("copies"));
  QProcess phone, sink;
  const quint16 phonePort = startPhone(phone, script,
                                       {"--save", QString::fromStdString(home.path("phone")),
                                        "--log", QString::fromStdString(home.path("phone.log"))});
  const quint16 sinkPort =
      startPhone(sink, script,
                 {"--plain", "--save", QString::fromStdString(home.path("copies")), "--log",
                  QString::fromStdString(home.path("copies.log"))});
  const double megabytes = static_cast<double>(count) * kScreenshotBytes / 1e6;

  std::vector<double> tavrin, copy, tavrinCpu, phoneCpu;
  for (int round = 0; round < rounds; ++round) {
    const double ownBefore = ownCpuSeconds(), phoneBefore = cpuSecondsOf(phone.processId());
    tavrin.push_back(tavrinSeconds(phonePort, paths));
    tavrinCpu.push_back(ownCpuSeconds() - ownBefore);
    phoneCpu.push_back(cpuSecondsOf(phone.processId()) - phoneBefore);
    copy.push_back(copySeconds(sinkPort, paths));
  }
  const double t = megabytes / median(tavrin), c = megabytes / median(copy);
  std::printf(
      "Quick Share, %d files of %.1f MB to the test phone on loopback, median of %d rounds:\n",
      count, kScreenshotBytes / 1e6, rounds);
  std::printf(
      "  Tavrin %.1f MB/s (%.2f s), plain TCP copy %.1f MB/s (%.2f s): %.2f of the copy's "
      "throughput (goal 0.9)\n",
      t, median(tavrin), c, median(copy), t / c);
  std::printf("  CPU during Tavrin's send: Tavrin %.2f s, the phone %.2f s (on %ld cores)\n",
              median(tavrinCpu), median(phoneCpu), sysconf(_SC_NPROCESSORS_ONLN));
  // Tavrin's own cost, to a phone that is not the limit: it drops the files' frames unopened.
  QProcess skimmer;
  const quint16 skimPort =
      startPhone(skimmer, script,
                 {"--skim", "--save", QString::fromStdString(home.path("phone")), "--log",
                  QString::fromStdString(home.path("skim.log"))});
  std::vector<double> skimCpu, skimSeconds;
  for (int round = 0; round < rounds; ++round) {
    const double before = ownCpuSeconds();
    skimSeconds.push_back(tavrinSeconds(skimPort, paths));
    skimCpu.push_back(ownCpuSeconds() - before);
  }
  const double cipher = cipherCpuSeconds(megabytes);
  std::printf(
      "  To a phone that is not the limit (it drops the files unopened): %.1f MB/s; Tavrin's CPU "
      "per MB %.2f ms, the cipher's own (AES-256-CBC and HMAC-SHA256 of the same bytes) %.2f "
      "ms: %.2f times the cipher's cost (goal 1.3 at most)\n",
      megabytes / median(skimSeconds), 1e3 * median(skimCpu) / megabytes, 1e3 * cipher / megabytes,
      median(skimCpu) / cipher);
  skimmer.terminate();
  skimmer.waitForFinished();
  phone.terminate();
  sink.terminate();
  phone.waitForFinished();
  sink.waitForFinished();
  return 0;
}
