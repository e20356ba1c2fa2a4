// Offers every unsent screenshot of the batch range (or the last hour, forced) in one go.
#include "app/app_delegate.h"
#include "core/number_text.h"
#include "core/text_template.h"

namespace tavrin {
namespace {

constexpr double kForcedMinutes = 60;

}  // namespace

void AppDelegate::batchSend(bool force) {
  const double minutes = force ? kForcedMinutes : state_.minutesSetting();
  ScanResult scan = scan_.recentShots(force, minutes, false);
  // What was sent in this run counts as sent even where sent.json could not keep it.
  if (!force) std::erase_if(scan.files, [this](const ShotFile& f) { return sentThisRun(f); });
  if (!scan.files.empty()) {
    present(scan.files);
    return;
  }
  const std::string range = wholeMinutesText(state_.minutesSetting());
  showAlert(
      fillText(platform_.texts.nothingToSendTitle, {{"minutes", wholeMinutesText(minutes)}}),
      fillText(platform_.texts.nothingToSendBody, {{"folder", scan.folder}, {"range", range}}));
}

}  // namespace tavrin
