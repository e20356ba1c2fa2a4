#include "core/screenshot_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string_view>

#include "core/paths.h"
#include "core/record_index.h"
#include "core/unicode_text.h"

namespace tavrin {
namespace {

constexpr std::array<std::string_view, 9> kImageExtensions = {"png", "jpg",  "jpeg", "heic", "heif",
                                                              "tif", "tiff", "gif",  "webp"};

double secondsOf(const struct timespec& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

bool hasImageExtension(const std::string& name) {
  const auto dot = name.find_last_of('.');
  if (dot == std::string::npos) return false;
  const std::string_view written = std::string_view(name).substr(dot + 1);
  const bool ascii = std::all_of(written.begin(), written.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // Most names are ASCII: a long one cannot match, a short one lower-cases without a table.
  if (ascii && written.size() > 4) return false;
  std::string extension;
  if (ascii) {
    extension = written;
    for (char& c : extension) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  } else {
    extension = lowercased(written);
  }
  return std::find(kImageExtensions.begin(), kImageExtensions.end(), extension) !=
         kImageExtensions.end();
}

bool looksLikeScreenshotName(const std::string& name, const std::vector<std::string>& localParts) {
  if (name.find("截屏") != std::string::npos || name.find("截图") != std::string::npos) {
    return true;
  }
  const std::string folded = foldedForm(name);
  if (folded.find("screenshot") != std::string::npos ||
      folded.find("screen shot") != std::string::npos) {
    return true;
  }
  return std::any_of(localParts.begin(), localParts.end(), [&](const std::string& part) {
    return folded.find(foldedForm(part)) != std::string::npos;
  });
}

std::string ScreenshotScan::screenshotFolder() const {
  const SystemServices& system = state_.system();
  const auto setting = state_.readTrimmedText(kFolderFile);
  if (setting && !setting->empty()) return absolutePath(expandTilde(*setting, system), system);
  const auto location = system.systemScreenshotLocation();
  if (location && !location->empty()) return absolutePath(expandTilde(*location, system), system);
  return absolutePath(system.desktopDirectory(), system);
}

ScanResult ScreenshotScan::recentShots(bool force, double withinMinutes,
                                       bool excludePrompted) const {
  ScanResult result{screenshotFolder(), {}};
  const double cutoff = state_.clock().now() - withinMinutes * 60.0;
  const bool desktopScan =
      standardPath(result.folder) ==
      standardPath(absolutePath(state_.system().desktopDirectory(), state_.system()));
  const std::vector<std::string> localParts =
      desktopScan ? state_.system().screenshotNameParts() : std::vector<std::string>{};
  // The record files are read when the first file gets as far as being compared with them,
  // so a scan that finds no recent screenshot reads none.
  std::optional<RecordIndex> sent, prompted;
  const auto isRecordedIn = [this](std::optional<RecordIndex>& index, const char* records,
                                   const ShotFile& file) {
    if (!index) index.emplace(state_.loadRecords(records));
    return index->contains(file);
  };

  // The record files hold UTF-8 paths only: a screenshot under a path that is not could be
  // neither recorded as sent nor as offered, and would be offered again and again.
  if (!isValidUtf8(result.folder)) return result;
  const std::unique_ptr<DIR, DirCloser> dir(opendir(result.folder.c_str()));
  if (!dir) return result;
  const int dirFd = dirfd(dir.get());
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;  // hidden entries, "." and ".."
    // A name that is not UTF-8 cannot be named in the record files.
    if (!hasImageExtension(name) || !isValidUtf8(name)) continue;
    if (desktopScan && !looksLikeScreenshotName(name, localParts)) continue;
    struct stat info {};
    if (fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // An empty file is no picture yet: one made and then written (single mode would offer
    // both) or left empty by a failed capture.
    if (!S_ISREG(info.st_mode) || info.st_size == 0) continue;
    const double modified = secondsOf(info.st_mtim);
    if (modified < cutoff) continue;
    ShotFile file{joinPath(result.folder, name), modified, static_cast<std::int64_t>(info.st_size)};
    if (!force && isRecordedIn(sent, kSentRecords, file)) continue;
    if (excludePrompted && isRecordedIn(prompted, kPromptedRecords, file)) continue;
    result.files.push_back(std::move(file));
  }
  std::stable_sort(result.files.begin(), result.files.end(),
                   [](const ShotFile& a, const ShotFile& b) { return a.modified < b.modified; });
  return result;
}

}  // namespace tavrin
