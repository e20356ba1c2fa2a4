// Single mode: from a new screenshot landing in the watched folder to its offer. The quiet
// time is 1.2 s; the counter `beyond_quiet_ms` is what the rest of the path adds.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <chrono>
#include <fstream>

#include "app/app_delegate.h"
#include "bench/instant_sharing.h"
#include "platform/qt/inotify_folder_events.h"
#include "platform/qt/qt_main_queue.h"
#include "platform/test/test_platform.h"
#include "tests/temp_home.h"

namespace {

using namespace tavrin;

// Notes when an offer starts, and cancels it at once.
class TimedSharing : public InstantSharing {
 public:
  void send(const std::vector<std::string>& items) override {
    offeredAt = std::chrono::steady_clock::now();
    offered = true;
    if (auto d = delegate()) {
      d->sharingServiceDidFailToShareItems(*this, items,
                                           ShareFailure{Status(Reason::cancelled), ""});
    }
  }
  bool offered = false;
  std::chrono::steady_clock::time_point offeredAt;
};

void BM_OfferLatency(benchmark::State& state) {
  testing::TempHome home;
  home.mkdir("Shots");
  home.write(".local/share/Pelmora/folder.txt", home.path("Shots"));
  testing::TestPlatform test(home.environment());
  SystemClock clock;
  QObject context;
  QtMainQueue queue(&context);
  InotifyFolderEvents folders;
  TimedSharing sharing;
  Platform platform{test.system,    clock,        queue,   test.alerts,   test.application, sharing,
                    test.loginItem, test.hotKeys, folders, test.overlays, test.texts};
  const auto controller = AppDelegate::create(platform);
  controller->applicationDockMenu().items[3].choose();  // to single mode
  double beyond = 0;
  int n = 0;
  for (auto _ : state) {
    sharing.offered = false;
    const std::string path = home.path("Shots/Screenshot " + std::to_string(n++) + ".png");
    std::ofstream(path) << "png";
    const auto landed = std::chrono::steady_clock::now();
    while (!sharing.offered) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double seconds = std::chrono::duration<double>(sharing.offeredAt - landed).count();
    state.SetIterationTime(seconds);
    beyond += seconds - 1.2;
    // Let the follow-up look after the cancelled offer pass.
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 700) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  state.counters["beyond_quiet_ms"] = 1000 * beyond / n;
}
BENCHMARK(BM_OfferLatency)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
