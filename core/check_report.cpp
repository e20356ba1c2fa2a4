#include "core/check_report.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "core/number_text.h"
#include "core/screenshot_scan.h"
#include "core/stored_state.h"
#include "core/unicode_text.h"

namespace tavrin {

int runCheckReport(std::ostream& out, std::ostream& err, const SystemServices& system,
                   const Clock& clock) {
  // A report about a home that is no folder would name folders that are not there.
  if (const auto problem = system.homeProblem()) {
    err << "tavrin: " << *problem << '\n';
    return 1;
  }
  const StoredState state(system, clock);
  const double minutes = state.minutesSetting();
  const ScanResult scan = ScreenshotScan(state).recentShots(false, minutes, false);
  const bool single = state.readTrimmedText(kModeFile).value_or("multi") == "single";
  out << "Screenshot folder: " << scan.folder << '\n'
      << "Mode: " << (single ? "single" : "batch") << '\n'
      << "Batch sends new screenshots from the last " << wholeMinutesText(minutes) << " minutes\n"
      << "Ready to send now: " << scan.files.size() << '\n';
  if (!isValidUtf8(scan.folder)) {
    err << "tavrin: the screenshot folder's path is not valid UTF-8, so its screenshots cannot "
           "be recorded and none is offered\n";
  }
  errno = 0;
  out.flush();
  if (out) return 0;
  // A report that did not reach its reader (a full disk, a closed pipe) is no report.
  const int error = errno;
  err << "tavrin: could not write the check report"
      << (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) << '\n';
  return 1;
}

}  // namespace tavrin
