// make_home ROOT ENTRIES [SCREENSHOT-PERCENT]: a generated home for comparing `tavrin --check`
// with find.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/generated_home.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: make_home ROOT ENTRIES [SCREENSHOT-PERCENT]\n");
    return 2;
  }
  const double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  tavrin::bench::generateHome(argv[1], std::atoi(argv[2]), now,
                              argc == 4 ? std::atoi(argv[3]) : 10);
  return 0;
}
