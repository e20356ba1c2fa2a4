// recentShots on generated folders of 1,000 to 100,000 entries with 500 sent records.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/generated_home.h"
#include "core/screenshot_scan.h"
#include "core/stored_state.h"
#include "platform/linux/linux_system_services.h"

namespace {

using namespace tavrin;
namespace fs = std::filesystem;

// The directory lives exactly as long as the object, so whatever reads it must be destroyed first.
class GeneratedHome {
 public:
  explicit GeneratedHome(int entries) {
    std::string pattern = (fs::temp_directory_path() / "tavrin-bench-XXXXXX").string();
    // mkdtemp writes the unique name over the X's in place, hence the mutable buffer.
    root_ = ::mkdtemp(pattern.data());
    bench::generateHome(root_, entries, clock_.now());
  }
  ~GeneratedHome() { fs::remove_all(root_); }
  const std::string& root() const { return root_; }
  const Clock& clock() const { return clock_; }

 private:
  std::string root_;
  SystemClock clock_;
};

void BM_RecentShots(benchmark::State& state) {
  const GeneratedHome home(static_cast<int>(state.range(0)));
  // Every variable but HOME reads as unset, so the machine's own environment cannot redirect the
  // lookup.
  const LinuxSystemServices system([root = home.root()](const std::string& name) {
    return name == "HOME" ? std::optional<std::string>(root) : std::nullopt;
  });
  const StoredState stored(system, home.clock());
  // Built before the loop, so generating the home and constructing these objects stay out of the
  // measured time.
  const ScreenshotScan scan(stored);
  size_t found = 0;
  for (auto _ : state) {
    found = scan.recentShots(false, 5, false).files.size();
    benchmark::DoNotOptimize(found);
  }
  // The count from the last iteration, not a sum over iterations.
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_RecentShots)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
