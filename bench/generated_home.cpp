#include "bench/generated_home.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/record_file.h"

namespace tavrin::bench {
namespace {

void write(const std::string& path, const std::string& content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::write(fd, content.data(), content.size()) < 0) std::abort();
  ::close(fd);
}

}  // namespace

void generateHome(const std::string& root, int entries, double now, int screenshotPercent) {
  const std::string shots = root + "/Shots";
  const std::string support = root + "/.local/share/Pelmora";
  std::filesystem::create_directories(shots);
  std::filesystem::create_directories(support);
  write(support + "/folder.txt", shots);
  std::vector<SentRecord> sent;
  const char* kinds[] = {"Screenshot %d.png", "photo %d.jpg", "notes %d.txt", "data %d",
                         "clip %d.mov"};
  for (int i = 0; i < entries; ++i) {
    const int percentile = i % 100;
    const int kind = percentile < screenshotPercent           ? 0
                     : percentile < screenshotPercent * 3 / 2 ? 1
                                                              : 2 + i % 3;
    char name[64];
    std::snprintf(name, sizeof name, kinds[kind], i);
    const std::string path = shots + "/" + name;
    write(path, "x");
    const double modified = i % 10 == 0 || i % 7 == 0 ? now - 60 : now - 7200;
    const struct timespec times[2] = {{static_cast<time_t>(modified), 0},
                                      {static_cast<time_t>(modified), 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    if (kind == 0 && sent.size() < 500) {
      sent.push_back({path, static_cast<double>(static_cast<time_t>(modified)), 1, now - 30});
    }
  }
  write(support + "/sent.json", *encodeRecords(sent));
}

}  // namespace tavrin::bench
