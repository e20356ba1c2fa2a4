// Finds the screenshot folder and the recent screenshots in it.
#pragma once

#include <string>
#include <vector>

#include "core/shot_file.h"
#include "core/stored_state.h"

namespace tavrin {

struct ScanResult {
  std::string folder;           // absolute path of the folder that was scanned
  std::vector<ShotFile> files;  // oldest first
};

class ScreenshotScan {
 public:
  explicit ScreenshotScan(const StoredState& state) : state_(state) {}

  // folder.txt, else the system's screenshot location, else the Desktop; not checked to exist.
  std::string screenshotFolder() const;

  // The screenshots of the folder modified within the last `withinMinutes` minutes, without
  // those already sent (unless `force`) and, when `excludePrompted`, those already offered.
  ScanResult recentShots(bool force, double withinMinutes, bool excludePrompted) const;

 private:
  const StoredState& state_;
};

// The two name tests, exposed for the tests: one of the nine image extensions (any case), and
// the Desktop's screenshot name patterns, with the screenshot tool's names in the user's
// language (`localParts`, matched ignoring case).
bool hasImageExtension(const std::string& name);
bool looksLikeScreenshotName(const std::string& name,
                             const std::vector<std::string>& localParts = {});

}  // namespace tavrin
