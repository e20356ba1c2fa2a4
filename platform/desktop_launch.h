// How the program entry starts the desktop application.
#pragma once

namespace tavrin {

// Replaces this process by the desktop application with the same arguments; returns only
// when that fails, with the exit status (after one line on standard error).
int startDesktopApplication(int argc, char** argv);

}  // namespace tavrin
