#pragma once

#include "platform/platform.h"

namespace tavrin {

// Modal message boxes titled "Tavrin", raised and activated when shown.
class QtAlerts : public Alerts {
 public:
  int runModal(const Alert& alert) override;
  void notify(const std::string& sentence) override;
};

}  // namespace tavrin
