// Single mode: watches the screenshot folder and offers each new screenshot once.
#include <sys/stat.h>

#include <algorithm>

#include "app/app_delegate.h"
#include "core/image_end.h"
#include "core/paths.h"

namespace tavrin {
namespace {

constexpr double kLookBackMinutes = 2;  // how far back a single-mode look reaches
constexpr unsigned kAllFolderEvents = kFolderEventWrite | kFolderEventRename | kFolderEventDelete;

bool isFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder itself when it exists, else the nearest of its parents that does.
std::string nearestExistingFolder(std::string path) {
  while (!isFolder(path) && path.size() > 1) {
    const auto slash = path.find_last_of('/');
    path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
  }
  return path;
}

}  // namespace

void AppDelegate::startWatching() {
  const std::string folder = scan_.screenshotFolder();
  if (watcher && watchedPath == folder) return;
  closeWatch();
  followScreenshotFolder(folder);
  auto source = platform_.folderEvents.openFolder(folder, kAllFolderEvents);
  if (!source) {
    // Missing for now, or no watch to be had: the followers notice when it appears; without
    // them, look again on a timer rather than never.
    if (followers_.empty()) scheduleLatestScan(kRetryTime);
    return;
  }
  watchedPath = folder;
  source->setEventHandler([weak = weak_from_this()](unsigned events) {
    auto self = weak.lock();
    if (!self) return;
    // The folder itself moved or went: this watch sees no more; the look opens a new one.
    if (events & (kFolderEventRename | kFolderEventDelete)) self->watchedPath.clear();
    self->scheduleLatestScan();
  });
  watcher = std::move(source);
  watcher->resume();
}

void AppDelegate::followScreenshotFolder(const std::string& folder) {
  std::vector<std::string> paths = platform_.system.screenshotSettingsFolders();
  paths.push_back(state_.supportDir());  // folder.txt
  // The folder's parent when it exists (the folder may be replaced), else the nearest folder
  // that exists on its way (the folder may appear).
  const auto slash = folder.find_last_of('/');
  const std::string parent =
      slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
  paths.push_back(nearestExistingFolder(parent));
  std::vector<std::pair<std::string, std::unique_ptr<FolderEventSource>>> kept;
  for (const auto& path : paths) {
    if (!isFolder(path)) continue;
    auto same = std::find_if(followers_.begin(), followers_.end(),
                             [&](const auto& follower) { return follower.first == path; });
    if (same != followers_.end() && same->second) {
      kept.push_back(std::move(*same));
      continue;
    }
    auto source = platform_.folderEvents.openFolder(path, kFolderEventWrite);
    if (!source) continue;
    source->setEventHandler([weak = weak_from_this()](unsigned) {
      auto self = weak.lock();
      if (!self) return;
      const std::string now = self->scan_.screenshotFolder();
      // A settings folder made since (a tool's first use writes ~/.config/xfce4) is followed
      // from now on.
      self->followScreenshotFolder(now);
      // These watches only tell where the folder is: a look is due when that changed or its
      // watch is gone, not for any write there (Tavrin's own records, a busy ~/.config), which
      // would start looks of its own and push the next one back.
      if (self->watcher && self->watchedPath == now) return;
      self->scheduleLatestScan();
    });
    source->resume();
    kept.emplace_back(path, std::move(source));
  }
  for (auto& follower : followers_) {
    if (follower.second) follower.second->cancel();
  }
  followers_ = std::move(kept);
}

void AppDelegate::closeWatch() {
  if (watcher) watcher->cancel();
  watcher.reset();
  watchedPath.clear();
  if (scanWork) scanWork->cancel();
}

void AppDelegate::stopWatching() {
  closeWatch();
  for (auto& follower : followers_) {
    if (follower.second) follower.second->cancel();
  }
  followers_.clear();
}

void AppDelegate::scheduleLatestScan(double delay) {
  if (scanWork) scanWork->cancel();
  scanWork = std::make_shared<WorkItem>([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->presentNextLatest();
  });
  platform_.mainQueue.runAfter(delay, scanWork);
}

void AppDelegate::presentNextLatest() {
  if (mode != SendMode::single || presenting) return;
  if (!watcher || watchedPath != scan_.screenshotFolder()) startWatching();
  const ScanResult scan = scan_.recentShots(false, kLookBackMinutes, true);
  const double now = platform_.clock.now();
  for (const ShotFile& file : scan.files) {
    if (isRecorded(file, offeredThisRun_) || sentThisRun(file)) continue;
    // Still open for writing, however long ago it was last written: its close is an event of
    // the folder, and the look after it offers it, and then the later ones, oldest first. A
    // picture that already ends as its format ends need not wait for the close (GNOME Shell
    // keeps its screenshots open for seconds after it has written them whole).
    if (watcher && watcher->stillBeingWritten(file.url.substr(file.url.find_last_of('/') + 1)) &&
        !pictureEnds(file.url).value_or(false)) {
      return;
    }
    // Changed less than the quiet time ago: it may still be being written. Offer it, and
    // what came after it, once it has been left alone that long.
    const double still = now - file.modified;
    if (still >= 0 && still < kQuietTime) {
      scheduleLatestScan(kQuietTime - still);
      return;
    }
    const std::vector<ShotFile> oldest{file};
    // Recorded before it is offered, so that it is offered at most once whatever happens next.
    state_.recordFiles(oldest, kPromptedRecords);
    offeredThisRun_.push_back({file.url, file.modified, file.size, now});
    if (offeredThisRun_.size() > kMaxRecords) offeredThisRun_.erase(offeredThisRun_.begin());
    present(oldest);
    return;
  }
}

}  // namespace tavrin
