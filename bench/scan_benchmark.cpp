// recentShots on a generated folder: 100,000 entries (screenshots, other images, other files)
// and 500 sent records.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/record_file.h"
#include "core/screenshot_scan.h"
#include "core/stored_state.h"
#include "platform/linux/linux_system_services.h"

namespace {

using namespace tavrin;
namespace fs = std::filesystem;

class GeneratedHome {
 public:
  explicit GeneratedHome(int entries) {
    std::string pattern = (fs::temp_directory_path() / "tavrin-bench-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    fs::create_directories(root_ + "/Shots");
    fs::create_directories(root_ + "/.local/share/Pelmora");
    write(root_ + "/.local/share/Pelmora/folder.txt", root_ + "/Shots");
    const double now = clock_.now();
    std::vector<SentRecord> sent;
    for (int i = 0; i < entries; ++i) {
      // One in ten a screenshot, one in ten another image, the rest other files; a tenth of
      // all of them recent.
      const char* kinds[] = {"Screenshot %d.png", "photo %d.jpg", "notes %d.txt", "data %d",
                             "clip %d.mov"};
      const int kind = i % 10 == 0 ? 0 : i % 10 == 1 ? 1 : 2 + i % 3;
      char name[64];
      std::snprintf(name, sizeof name, kinds[kind], i);
      const std::string path = root_ + "/Shots/" + name;
      write(path, "x");
      const double modified = i % 10 == 0 || i % 7 == 0 ? now - 60 : now - 7200;
      const struct timespec times[2] = {{static_cast<time_t>(modified), 0},
                                        {static_cast<time_t>(modified), 0}};
      ::utimensat(AT_FDCWD, path.c_str(), times, 0);
      if (kind == 0 && sent.size() < 500) sent.push_back({path, modified, 1, now - 30});
    }
    write(root_ + "/.local/share/Pelmora/sent.json", *encodeRecords(sent));
  }
  ~GeneratedHome() { fs::remove_all(root_); }
  const std::string& root() const { return root_; }
  const Clock& clock() const { return clock_; }

 private:
  static void write(const std::string& path, const std::string& content) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) std::abort();
    if (::write(fd, content.data(), content.size()) < 0) std::abort();
    ::close(fd);
  }
  std::string root_;
  SystemClock clock_;
};

void BM_RecentShots(benchmark::State& state) {
  const GeneratedHome home(static_cast<int>(state.range(0)));
  const LinuxSystemServices system([root = home.root()](const std::string& name) {
    return name == "HOME" ? std::optional<std::string>(root) : std::nullopt;
  });
  const StoredState stored(system, home.clock());
  const ScreenshotScan scan(stored);
  size_t found = 0;
  for (auto _ : state) {
    found = scan.recentShots(false, 5, false).files.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_RecentShots)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
