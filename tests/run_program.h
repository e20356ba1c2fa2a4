// Runs a program with a given environment and collects what it printed.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tavrin::testing {

struct ProgramResult {
  int exitStatus = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

ProgramResult runProgram(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& environment,
                         const std::string& workingDirectory = "");

}  // namespace tavrin::testing
