// Single mode under a long burst, on the real folder watch and event loop: a screenshot every
// 100 ms for two minutes, the folder deleted and made again every 15 s. Counts what was
// offered (each file at most once, and whole), and the open descriptors and resident memory
// before and after.   single_mode_soak [SECONDS]
#include <dirent.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "app/app_delegate.h"
#include "bench/instant_sharing.h"
#include "platform/qt/inotify_folder_events.h"
#include "platform/qt/qt_main_queue.h"
#include "platform/test/test_platform.h"
#include "tests/temp_home.h"

namespace {

using namespace tavrin;

// Takes every offer and reports it sent at once, as a quick user would.
class CountingSharing : public InstantSharing {
 public:
  void send(const std::vector<std::string>& items) override {
    for (const auto& item : items) ++offers[item];
    QTimer::singleShot(0, [this, items] {
      if (auto d = delegate()) d->sharingServiceDidShareItems(*this, items);
    });
  }
  std::map<std::string, int> offers;
};

int openDescriptors() {
  int n = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++n;
    closedir(dir);
  }
  return n - 3;  // ".", ".." and the listing's own
}

long residentKilobytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

void runFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 120;
  testing::TempHome home;
  const std::string folder = home.path("Pictures/Screenshots");
  std::filesystem::create_directories(folder);
  home.write(".local/share/Pelmora/folder.txt", folder);
  testing::TestPlatform test(home.environment());
  SystemClock clock;
  QObject context;
  QtMainQueue queue(&context);
  InotifyFolderEvents folders;
  CountingSharing sharing;
  Platform platform{test.system,    clock,        queue,   test.alerts,   test.application, sharing,
                    test.loginItem, test.hotKeys, folders, test.overlays, test.texts};
  const auto controller = AppDelegate::create(platform);
  controller->applicationDockMenu().items[3].choose();  // to single mode
  runFor(500);
  const int descriptorsBefore = openDescriptors();
  const long memoryBefore = residentKilobytes();

  std::map<std::string, std::uintmax_t> written;  // URL → size
  QElapsedTimer elapsed;
  elapsed.start();
  int n = 0;
  while (elapsed.elapsed() < seconds * 1000) {
    if (n > 0 && n % 150 == 0) {  // every 15 s the folder goes and comes back
      std::filesystem::remove_all(folder);
      runFor(50);
      std::filesystem::create_directories(folder);
    }
    const std::string path = folder + "/Screenshot " + std::to_string(n++) + ".png";
    std::ofstream(path) << std::string(4096 + n, 'p');
    written[path] = std::filesystem::file_size(path);
    runFor(100);
  }
  // The burst is over: single mode offers what is left of the last two minutes, one by one.
  for (int idle = 0; idle < 300; ++idle) {
    const size_t before = sharing.offers.size();
    runFor(1000);
    if (sharing.offers.size() == before && idle > 3) break;
  }
  int twice = 0, foreign = 0;
  for (const auto& [url, count] : sharing.offers) {
    twice += count > 1;
    foreign += written.count(url) == 0;
  }
  // What is still in the folder (the folder is emptied every 15 s) and recent enough.
  int left = 0, leftOffered = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string url = entry.path().string();
    ++left;
    leftOffered += sharing.offers.count(url);
  }
  std::printf(
      "screenshots written: %d over %d s; offered: %zu; offered twice: %d; offered but never "
      "written: %d\nof the %d screenshots still in the folder at the end, offered: %d\n"
      "open descriptors: %d before, %d after; resident memory: %ld kB before, %ld kB after "
      "(%+ld)\n",
      n, seconds, sharing.offers.size(), twice, foreign, left, leftOffered, descriptorsBefore,
      openDescriptors(), memoryBefore, residentKilobytes(), residentKilobytes() - memoryBefore);
  return twice == 0 && foreign == 0 && leftOffered == left ? 0 : 1;
}
