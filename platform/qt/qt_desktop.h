// The desktop application on Qt: what the program that runs it hands in.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace tavrin {

// The nearby-sharing service as the desktop holds it: a click on the icon while its send
// window is open brings the window back to the front.
class DesktopSharing : public SharingServices {
 public:
  virtual void raiseSendWindow() = 0;
};

using ControllerFactory = std::function<std::shared_ptr<ApplicationDelegate>(Platform&)>;
// Makes the sharing service; `supportFolder` keeps what it must remember.
using SharingFactory =
    std::function<std::unique_ptr<DesktopSharing>(const std::string& supportFolder)>;

// Sets up the desktop's services, creates the controller with them, makes it the
// application's delegate and runs the event loop; returns the exit status. When a copy is
// already running, hands it a reopen (as a click on its icon would) and returns 0 at once.
int runDesktopApplication(int argc, char** argv, const ControllerFactory& makeController,
                          const SharingFactory& makeSharing);

}  // namespace tavrin
