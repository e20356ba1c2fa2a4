// The send window's pictures for a batch of full-HD screenshots: from the window's mapping
// (its first expose: on X11, once the server has mapped it) to the first painting of the list
// with the pictures of the rows in view, and to every row's picture made once; the peak and the
// settled resident memory over what the process held before; with a cold thumbnail cache (nothing
// there) and a warm one (what the cold run wrote); and how long a click on Cancel waits while the
// pictures are being made.
//   thumbnail_window_benchmark [COUNT...]   (default 20 500)
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "nearby/window/device_window.h"
#include "nearby/window/thumbnail_list.h"
#include "nearby/window/thumbnail_maker.h"

using namespace tavrin;

namespace {

long residentKb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void spinUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}
void spinFor(int ms) {
  QElapsedTimer clock;
  clock.start();
  spinUntil([&] { return clock.elapsed() >= ms; });
}

// A screenshot-like picture: smooth areas and noise, as a desktop with a photo has.
void makeScreenshot(const QString& path) {
  QImage image(1920, 1080, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient sky(0, 0, 1920, 1080);
  sky.setColorAt(0, QColor(40, 90, 160));
  sky.setColorAt(1, QColor(200, 120, 60));
  painter.fillRect(image.rect(), sky);
  painter.end();
  auto* random = QRandomGenerator::global();
  for (int y = 300; y < 900; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 400; x < 1500; ++x) line[x] = random->generate() | 0xff000000;
  }
  image.save(path);
}

// When the window was first exposed, and when its list was first painted with the pictures
// of the rows in view.
class Watch : public QObject {
 public:
  Watch(DeviceWindow* window, ThumbnailList* files, int inView)
      : window_(window), files_(files), inView_(inView) {
    clock_.start();
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~Watch() override { QCoreApplication::instance()->removeEventFilter(this); }
  double elapsedMs() const { return clock_.nsecsElapsed() / 1e6; }
  double exposedMs = -1, firstVisibleMs = -1;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Expose && exposedMs < 0 && object == window_->windowHandle() &&
        window_->windowHandle()->isExposed()) {
      exposedMs = elapsedMs();
    } else if (event->type() == QEvent::Paint && exposedMs >= 0 && firstVisibleMs < 0 &&
               object == files_->viewport() && files_->picturesMade() >= inView_) {
      firstVisibleMs = elapsedMs();
    }
    return false;
  }

 private:
  DeviceWindow* window_;
  ThumbnailList* files_;
  int inView_;
  QElapsedTimer clock_;
};

struct Run {
  double firstMs = 0, allMs = 0;
  long peakKb = 0, settledKb = 0;
};

Run look(const std::vector<std::string>& paths, long idleKb) {
  Run run;
  bool cancelled = false;
  auto* window = new DeviceWindow(
      paths, [](const NearbyDevice&) {}, [&] { cancelled = true; });
  auto* files = window->findChild<ThumbnailList*>("files");
  QTimer sampler;
  QObject::connect(&sampler, &QTimer::timeout,
                   [&] { run.peakKb = std::max(run.peakKb, residentKb() - idleKb); });
  sampler.start(5);
  const int inView = std::min<int>(3, static_cast<int>(paths.size()));
  Watch watch(window, files, inView);
  window->show();
  spinUntil([&] { return watch.firstVisibleMs >= 0; });
  run.firstMs = watch.firstVisibleMs - watch.exposedMs;
  spinUntil([&] { return files->picturesMade() == static_cast<int>(paths.size()); });
  run.allMs = watch.elapsedMs() - watch.exposedMs;
  spinFor(3000);  // the workers end when idle
  sampler.stop();
  run.settledKb = residentKb() - idleKb;
  delete window;
  return run;
}

// A click on Cancel, posted as the window system would, while the pictures are being made.
double cancelWait(const std::vector<std::string>& paths) {
  QElapsedTimer clock;
  double waited = -1;
  auto* window = new DeviceWindow(
      paths, [](const NearbyDevice&) {}, [&] { waited = clock.nsecsElapsed() / 1e6; });
  window->show();
  auto* files = window->findChild<ThumbnailList*>("files");
  spinUntil([&] { return files->picturesMade() >= 5; });
  auto* cancel = window->findChild<QPushButton*>("cancel");
  const QPointF at(cancel->width() / 2.0, cancel->height() / 2.0);
  clock.start();
  QCoreApplication::postEvent(cancel, new QMouseEvent(QEvent::MouseButtonPress, at, at, at,
                                                      Qt::LeftButton, Qt::LeftButton, {}));
  QCoreApplication::postEvent(cancel, new QMouseEvent(QEvent::MouseButtonRelease, at, at, at,
                                                      Qt::LeftButton, Qt::NoButton, {}));
  spinUntil([&] { return waited >= 0; });
  delete window;
  return waited;
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir scratch;
  qputenv("XDG_CACHE_HOME", (scratch.path() + "/cache").toUtf8());
  QApplication app(argc, argv);
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {20, 500};
  const int most = *std::max_element(counts.begin(), counts.end());
  const QString base = scratch.path() + "/base.png";
  makeScreenshot(base);
  std::vector<std::string> all;
  for (int i = 0; i < most; ++i) {
    const QString path =
        scratch.path() + QString("/Shots/Screenshot %1.png").arg(i, 4, 10, QChar('0'));
    QDir().mkpath(scratch.path() + "/Shots");
    QFile::copy(base, path);
    all.push_back(path.toStdString());
  }
  // One picture's decode, alone (the median of 9), to set the goal by.
  std::vector<double> one;
  const ThumbnailCache none(scratch.path() + "/no-cache");
  const std::atomic<bool> never{false};
  for (int i = 0; i < 9; ++i) {
    QDir(none.folder()).removeRecursively();
    QElapsedTimer clock;
    clock.start();
    makeThumbnail(QString::fromStdString(all[0]), none, never);
    one.push_back(clock.nsecsElapsed() / 1e6);
  }
  std::sort(one.begin(), one.end());
  const double decodeMs = one[one.size() / 2];
  const int cores = QThread::idealThreadCount();
  std::printf("one full-HD picture: %.1f ms to make; %d cores\n", decodeMs, cores);
  // The window's own fonts and style, loaded once, are not the pictures' memory.
  delete new DeviceWindow(
      {all[0]}, [](const NearbyDevice&) {}, [] {});
  spinFor(3000);
  QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)).removeRecursively();
  for (const int count : counts) {
    const std::vector<std::string> paths(all.begin(), all.begin() + count);
    for (const char* cache : {"cold", "warm"}) {
      if (cache[0] == 'c') {
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/thumbnails")
            .removeRecursively();
      }
      const long idle = residentKb();
      const Run run = look(paths, idle);
      // The goals are for the large batch: a small one is done before the workers warm up.
      const double goal = count < 500       ? 0
                          : cache[0] == 'c' ? 1.3 * decodeMs * count / cores
                                            : 500.0;
      std::printf(
          "%3d screenshots, %s cache: first visible %6.1f ms (goal 50), all %7.1f ms%s, "
          "peak %+6.1f MB, settled %+6.1f MB\n",
          count, cache, run.firstMs, run.allMs,
          goal > 0 ? (" (goal " + std::to_string(static_cast<int>(goal)) + ")").c_str() : "",
          run.peakKb / 1024.0, run.settledKb / 1024.0);
    }
  }
  QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/thumbnails")
      .removeRecursively();
  std::vector<double> waits;
  for (int i = 0; i < 5; ++i) waits.push_back(cancelWait(all));
  std::sort(waits.begin(), waits.end());
  std::printf(
      "a click on Cancel while %d pictures are made: median %.2f ms, worst %.2f ms (goal 16)\n",
      most, waits[waits.size() / 2], waits.back());
  return 0;
}
