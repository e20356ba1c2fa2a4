#include "core/check_report.h"

#include "core/number_text.h"
#include "core/screenshot_scan.h"
#include "core/stored_state.h"

namespace tavrin {

int runCheckReport(std::ostream& out, const SystemServices& system, const Clock& clock) {
  const StoredState state(system, clock);
  const double minutes = state.minutesSetting();
  const ScanResult scan = ScreenshotScan(state).recentShots(false, minutes, false);
  const bool single = state.readTrimmedText(kModeFile).value_or("multi") == "single";
  out << "Screenshot folder: " << scan.folder << '\n'
      << "Mode: " << (single ? "single" : "batch") << '\n'
      << "Batch sends new screenshots from the last " << wholeMinutesText(minutes) << " minutes\n"
      << "Ready to send now: " << scan.files.size() << '\n';
  out.flush();
  return 0;
}

}  // namespace tavrin
