#pragma once

#include <ostream>

#include "platform/system_services.h"

namespace tavrin {

// Prints the four-line report of the settings and the screenshots ready to send; returns the
// exit status: 0, or 1 with one line on `err` when the report could not be written.
int runCheckReport(std::ostream& out, std::ostream& err, const SystemServices& system,
                   const Clock& clock);

}  // namespace tavrin
