#pragma once

#include <cstdint>
#include <string>

namespace tavrin {

// One screenshot file found by the scan.
struct ShotFile {
  std::string url;        // absolute path of the file: the folder's path plus the file's name
  double modified = 0;    // content modification time, seconds since 1970 with fraction
  std::int64_t size = 0;  // bytes; 0 when the file system reports none

  bool operator==(const ShotFile&) const = default;
};

}  // namespace tavrin
