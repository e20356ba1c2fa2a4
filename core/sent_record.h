#pragma once

#include <cstdint>
#include <string>

namespace tavrin {

// The stored form of a file that was sent or offered.
struct SentRecord {
  std::string path;
  double modified = 0;
  std::int64_t size = 0;
  double sentAt = 0;

  bool operator==(const SentRecord&) const = default;
};

}  // namespace tavrin
