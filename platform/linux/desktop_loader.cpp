// Starts the desktop application: the program beside this one (build tree) or in lib/tavrin
// (installed), in place of this process, with the same arguments. It learns from argv[0]
// where `tavrin` itself is, which its start-at-login entry names.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/desktop_launch.h"
#include "platform/linux/linux_system_services.h"

namespace tavrin {

int startDesktopApplication(int argc, char** argv) {
  const std::string self = runningProgramPath();
  const std::filesystem::path folder = std::filesystem::path(self).parent_path();
  std::vector<char*> args(argv, argv + argc);
  args.push_back(nullptr);
  args[0] = const_cast<char*>(self.c_str());
  int error = ENOENT;
  for (const auto& candidate :
       {folder / "tavrin-desktop", folder.parent_path() / "lib/tavrin/tavrin-desktop"}) {
    ::execv(candidate.c_str(), args.data());
    if (errno != ENOENT) error = errno;  // present but not runnable: say why
  }
  std::fprintf(stderr, "tavrin: cannot start the desktop program (tavrin-desktop): %s\n",
               std::strerror(error));
  return 1;
}

}  // namespace tavrin
