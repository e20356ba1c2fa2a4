// The send mode, its file, and the icon that shows it.
#include "app/app_delegate.h"
#include "core/number_text.h"
#include "core/text_template.h"

namespace tavrin {
namespace {

constexpr double kOfferedLookBackMinutes = 2;

}  // namespace

void AppDelegate::loadMode() {
  const auto text = state_.readTrimmedText(kModeFile);
  if (!text) return;
  if (const auto loaded = sendModeFromRaw(*text)) mode = *loaded;
}

void AppDelegate::saveMode() {
  state_.writeText(kModeFile, rawValue(mode));
}

void AppDelegate::setMode(SendMode newMode) {
  if (newMode == mode) return;
  mode = newMode;
  saveMode();
  updateIcon();
  if (mode == SendMode::single) {
    // Screenshots already there when single mode starts are not offered afterwards.
    const ScanResult scan = scan_.recentShots(false, kOfferedLookBackMinutes, true);
    if (!scan.files.empty()) state_.recordFiles(scan.files, kPromptedRecords);
    startWatching();
  } else {
    stopWatching();
  }
}

void AppDelegate::updateToolTip() {
  const std::string minutes = wholeMinutesText(state_.minutesSetting());
  const Texts& texts = platform_.texts;
  platform_.application.setIconToolTip(fillText(
      mode == SendMode::single ? texts.toolTipSingle : texts.toolTipBatch, {{"minutes", minutes}}));
}

void AppDelegate::updateIcon() {
  updateToolTip();
  const char* name = mode == SendMode::single ? "icon-single" : "icon-multi";
  const auto location = platform_.application.resourcePath(name, "png");
  // A picture that cannot be loaded leaves the icon as it was.
  if (location) platform_.application.setStatusIconImage(*location);
}

}  // namespace tavrin
