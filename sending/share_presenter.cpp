// Hands screenshots to the nearby-sharing service and records the outcome.
#include <algorithm>
#include <unordered_set>

#include "app/app_delegate.h"
#include "core/text_template.h"

namespace tavrin {
namespace {

constexpr double kFollowUpDelay = 0.6;  // seconds from the end of a presentation to the next look

}  // namespace

void AppDelegate::present(const std::vector<ShotFile>& files) {
  if (presenting) return;  // one presentation at a time; the list is dropped
  auto airDrop = platform_.sharing.nearbySharing();
  if (!airDrop) {
    const std::string why = platform_.sharing.whyNone();
    showAlert(platform_.texts.couldNotStartTitle,
              why.empty() ? platform_.texts.noSharingService : why);
    return;
  }
  std::vector<std::string> paths;
  paths.reserve(files.size());
  for (const auto& file : files) paths.push_back(file.url);
  if (!airDrop->canSend(paths)) {
    showAlert(platform_.texts.couldNotStartTitle, platform_.texts.filesNotTaken);
    return;
  }
  pending = files;
  presenting = true;
  airDrop->setDelegate(weak_from_this());
  service = airDrop;
  airDrop->send(paths);
}

void AppDelegate::sharingServiceDidShareItems(SharingService&,
                                              const std::vector<std::string>& items) {
  // A device may take only some of the files (the person accepted those): the others were not
  // sent and stay unsent.
  const std::unordered_set<std::string> took(items.begin(), items.end());
  std::vector<ShotFile> shared;
  for (const ShotFile& file : pending) {
    if (took.count(file.url)) shared.push_back(file);
  }
  if (const Status saved = state_.recordFiles(shared, kSentRecords); !saved.ok())
    rememberUnsaved(shared, saved);
  finishPresenting();
}

void AppDelegate::rememberUnsaved(const std::vector<ShotFile>& files, const Status& why) {
  const double now = platform_.clock.now();
  for (const ShotFile& file : files)
    sentThisRun_.push_back({file.url, file.modified, file.size, now});
  if (toldRecordsUnsaved_) return;
  toldRecordsUnsaved_ = true;
  showAlert(platform_.texts.recordsUnsavedTitle,
            fillText(platform_.texts.recordsUnsavedBody,
                     {{"folder", state_.supportDir()}, {"reason", failureText(why)}}));
}

std::string AppDelegate::failureText(const Status& status) const {
  const Texts& texts = platform_.texts;
  switch (status.reason()) {
    case Reason::notAFolder:
      return texts.reasonNotAFolder;
    case Reason::notAFile:
      return fillText(texts.reasonNotAFile, {{"file", status.subject()}});
    case Reason::diskFull:
      return texts.reasonDiskFull;
    default:
      return status.detail();
  }
}

bool AppDelegate::sentThisRun(const ShotFile& file) const {
  return !sentThisRun_.empty() && isRecorded(file, sentThisRun_);
}

void AppDelegate::sharingServiceDidFailToShareItems(SharingService&,
                                                    const std::vector<std::string>&,
                                                    const ShareFailure& failure) {
  if (!failure.cancelled() && mode == SendMode::multi) {
    showAlert(platform_.texts.sendFailedTitle, failure.reason);
  } else if (!failure.cancelled()) {
    // Single mode does not stop the user with an alert, but never loses a screenshot in
    // silence: it was offered, and will not be again.
    platform_.alerts.notify(platform_.texts.sendFailedTitle + ": " + failure.reason);
  }
  finishPresenting();
}

void AppDelegate::finishPresenting() {
  presenting = false;
  pending.clear();
  // The service may be the caller of this very callback; keep it alive until we return.
  const auto finished = std::move(service);
  if (mode == SendMode::single) {
    platform_.mainQueue.runAfter(kFollowUpDelay, [weak = weak_from_this()] {
      if (auto self = weak.lock()) self->presentNextLatest();
    });
  }
}

void AppDelegate::showAlert(const std::string& title, const std::string& message) {
  platform_.alerts.runModal({title, message, {platform_.texts.ok}});
}

}  // namespace tavrin
