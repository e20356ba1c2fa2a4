// A home with a generated screenshot folder: a realistic mix of screenshots, other images and
// other files, a tenth of them recent, and 500 sent records of recent screenshots.
#pragma once

#include <string>

namespace tavrin::bench {

// Creates `root`/Shots with `entries` files, `root`/.local/share/Pelmora/folder.txt naming it
// and sent.json; file times are relative to `now`.
void generateHome(const std::string& root, int entries, double now);

}  // namespace tavrin::bench
