// What the program entry asks of the backend that its build links in.
#pragma once

#include <functional>
#include <memory>

#include "platform/platform.h"

namespace tavrin {

std::unique_ptr<SystemServices> makeSystemServices();
std::unique_ptr<Clock> makeSystemClock();

using ControllerFactory = std::function<std::shared_ptr<ApplicationDelegate>(Platform&)>;

// Sets up the desktop's services, creates the controller with them, makes it the
// application's delegate and runs the event loop; returns the exit status. When a copy is
// already running, hands it a reopen (as a click on its icon would) and returns 0 at once.
int runDesktopApplication(int argc, char** argv, const ControllerFactory& makeController);

}  // namespace tavrin
