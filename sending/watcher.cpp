// Single mode: watches the screenshot folder and offers each new screenshot once.
#include "app/app_delegate.h"

namespace tavrin {
namespace {

constexpr double kQuietTime = 1.2;      // seconds without folder events before a look
constexpr double kLookBackMinutes = 2;  // how far back a single-mode look reaches

}  // namespace

void AppDelegate::startWatching() {
  const std::string folder = scan_.screenshotFolder();
  if (watcher && watchedPath == folder) return;
  stopWatching();
  auto source = platform_.folderEvents.openFolder(
      folder, kFolderEventWrite | kFolderEventRename | kFolderEventDelete);
  if (!source) return;  // no watch; the next look tries again
  watchedPath = folder;
  // Every event, whatever its kind (the folder itself moved or deleted too), restarts the wait.
  source->setEventHandler([weak = weak_from_this()](unsigned) {
    if (auto self = weak.lock()) self->scheduleLatestScan();
  });
  watcher = std::move(source);
  watcher->resume();
}

void AppDelegate::stopWatching() {
  if (watcher) watcher->cancel();
  watcher.reset();
  watchedPath.clear();
  if (scanWork) scanWork->cancel();
}

void AppDelegate::scheduleLatestScan() {
  if (scanWork) scanWork->cancel();
  scanWork = std::make_shared<WorkItem>([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->presentNextLatest();
  });
  platform_.mainQueue.runAfter(kQuietTime, scanWork);
}

void AppDelegate::presentNextLatest() {
  if (mode != SendMode::single || presenting) return;
  if (watchedPath != scan_.screenshotFolder()) startWatching();
  const ScanResult scan = scan_.recentShots(false, kLookBackMinutes, true);
  if (scan.files.empty()) return;
  const std::vector<ShotFile> oldest{scan.files.front()};
  // Recorded before it is offered, so that it is offered at most once whatever happens next.
  state_.recordFiles(oldest, kPromptedRecords);
  present(oldest);
}

}  // namespace tavrin
