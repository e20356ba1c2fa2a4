// The program entry: the check report with "--check", the usual answers to "--help" and
// "--version" without it, otherwise the application.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "core/check_report.h"
#include "platform/desktop.h"
#include "platform/desktop_launch.h"

namespace {

// Prints `text`; the exit status says whether it could be written.
int print(const char* text) {
  std::cout << text << std::flush;
  return std::cout ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  const auto has = [&](const char* option) {
    return std::find(args.begin() + 1, args.end(), option) != args.end();
  };
  // "--check" anywhere gives the report; the usual answers come only without it. Neither
  // starts the application or reaches the running copy.
  if (has("--check")) {
    const auto system = tavrin::makeSystemServices();
    const auto clock = tavrin::makeSystemClock();
    return tavrin::runCheckReport(std::cout, std::cerr, *system, *clock);
  }
  if (has("--help")) return print(tavrin::usageText().c_str());
  if (has("--version")) return print("tavrin " TAVRIN_VERSION "\n");
  return tavrin::startDesktopApplication(argc, argv);
}
