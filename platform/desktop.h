// What the program entry asks of the backend that its build links in.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace tavrin {

std::unique_ptr<SystemServices> makeSystemServices();
std::unique_ptr<Clock> makeSystemClock();

// What --help prints, in the user's language.
std::string usageText();

}  // namespace tavrin
