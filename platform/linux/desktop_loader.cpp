// Loads the desktop module beside the program (build tree) or in lib/tavrin (installed).
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>

#include "platform/desktop.h"
#include "platform/linux/linux_system_services.h"

namespace tavrin {

int runDesktopApplication(int argc, char** argv, const ControllerFactory& makeController) {
  const std::filesystem::path folder = std::filesystem::path(runningProgramPath()).parent_path();
  const std::filesystem::path candidates[] = {
      folder / "libtavrin-desktop.so",
      folder.parent_path() / "lib/tavrin/libtavrin-desktop.so",
  };
  for (const auto& candidate : candidates) {
    void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) continue;
    using Entry = int (*)(int, char**, const ControllerFactory*);
    const auto entry = reinterpret_cast<Entry>(::dlsym(module, "tavrin_run_desktop"));
    if (entry) return entry(argc, argv, &makeController);
  }
  std::fprintf(stderr, "tavrin: the desktop module (libtavrin-desktop.so) is missing: %s\n",
               ::dlerror() ? ::dlerror() : "not found");
  return 1;
}

}  // namespace tavrin
