// A send's verdict for a large batch: matching the files the device took against those
// offered, and recording them, on the event loop (the time a click waits after the send).
#include <benchmark/benchmark.h>

#include "app/app_delegate.h"
#include "platform/test/test_platform.h"
#include "tests/temp_home.h"

namespace {

using namespace tavrin;

void BM_VerdictOfABatch(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  testing::TempHome home;
  home.mkdir("Shots");
  home.write(".local/share/Pelmora/folder.txt", home.path("Shots"));
  home.write(".local/share/Pelmora/minutes.txt", "120");
  home.write(".local/share/Pelmora/welcomed.txt", "1");
  home.write(".local/share/Pelmora/login-registered.txt", "1");
  testing::TestPlatform test(home.environment());
  for (int i = 0; i < files; ++i) {
    const auto path = home.write("Shots/Screenshot " + std::to_string(i) + ".png", "png");
    testing::TempHome::setModified(path, test.clock.now() - 60);
  }
  const auto controller = AppDelegate::create(test.platform);
  test.application.setDelegate(controller.get());
  test.application.run();
  for (auto _ : state) {
    state.PauseTiming();
    std::remove(home.path(".local/share/Pelmora/sent.json").c_str());
    controller->applicationShouldHandleReopen(false);  // a click offers the batch
    if (test.sharing.services.empty()) {
      state.SkipWithError("the click offered nothing");
      break;
    }
    state.ResumeTiming();
    test.sharing.last().succeed();
  }
  state.counters["files"] = files;
}
BENCHMARK(BM_VerdictOfABatch)->Arg(500)->Arg(30000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
