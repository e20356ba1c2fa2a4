// Shared by the sharing tests: the verdicts a delegate receives, and the device window that
// is on screen.
#pragma once

#include <QApplication>
#include <optional>
#include <string>
#include <vector>

#include "nearby/window/device_window.h"
#include "platform/platform.h"

namespace tavrin::testing {

struct Verdicts : SharingServiceDelegate {
  std::vector<std::optional<ShareFailure>> seen;  // nothing: success
  std::vector<std::string> shared;                // the items of the last success
  void sharingServiceDidShareItems(SharingService&,
                                   const std::vector<std::string>& items) override {
    seen.push_back(std::nullopt);
    shared = items;
  }
  void sharingServiceDidFailToShareItems(SharingService&, const std::vector<std::string>&,
                                         const ShareFailure& failure) override {
    seen.push_back(failure);
  }
};

// A device's name as Tavrin's words show it: isolated (U+2068 … U+2069).
inline std::string isolated(const std::string& name) {
  return "\u2068" + name + "\u2069";
}

inline DeviceWindow* deviceWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* window = dynamic_cast<DeviceWindow*>(w); window && window->isVisible()) return window;
  }
  return nullptr;
}

}  // namespace tavrin::testing
