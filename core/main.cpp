// The program entry: the check report with "--check", otherwise the application.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "app/app_delegate.h"
#include "core/check_report.h"
#include "platform/desktop.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  if (std::find(args.begin(), args.end(), "--check") != args.end()) {
    const auto system = tavrin::makeSystemServices();
    const auto clock = tavrin::makeSystemClock();
    return tavrin::runCheckReport(std::cout, *system, *clock);
  }
  auto desktop = tavrin::makeDesktopPlatform(argc, argv);
  if (!desktop) return 1;
  tavrin::Platform& platform = desktop->platform();
  const auto delegate = tavrin::AppDelegate::create(platform);
  platform.application.setDelegate(delegate.get());
  return platform.application.run();
}
