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
    return tavrin::runCheckReport(std::cout, std::cerr, *system, *clock);
  }
  return tavrin::runDesktopApplication(
      argc, argv, [](tavrin::Platform& platform) { return tavrin::AppDelegate::create(platform); });
}
