// The program entry: the check report with "--check", otherwise the application.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "core/check_report.h"
#include "platform/desktop.h"
#include "platform/desktop_launch.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  if (std::find(args.begin(), args.end(), "--check") != args.end()) {
    const auto system = tavrin::makeSystemServices();
    const auto clock = tavrin::makeSystemClock();
    return tavrin::runCheckReport(std::cout, std::cerr, *system, *clock);
  }
  return tavrin::startDesktopApplication(argc, argv);
}
