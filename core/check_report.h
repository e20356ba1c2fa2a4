#pragma once

#include <ostream>

#include "platform/system_services.h"

namespace tavrin {

// Prints the four-line report of the settings and the screenshots ready to send; returns the
// exit status (always 0).
int runCheckReport(std::ostream& out, const SystemServices& system, const Clock& clock);

}  // namespace tavrin
