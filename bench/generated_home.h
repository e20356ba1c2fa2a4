// A home with a generated screenshot folder: a realistic mix of screenshots, other images and
// other files, a tenth of them recent, and 500 sent records of recent screenshots.
#pragma once

#include <string>

namespace tavrin::bench {

// Creates `root`/Shots with `entries` files, `root`/.local/share/Pelmora/folder.txt naming it
// and sent.json; file times are relative to `now`. `screenshotPercent` of the names are
// screenshot PNGs and half as many other JPEGs; the rest are other files.
void generateHome(const std::string& root, int entries, double now, int screenshotPercent = 10);

}  // namespace tavrin::bench
