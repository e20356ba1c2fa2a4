// Records looked up by path, so that matching a scan against them is not quadratic.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "core/sent_record.h"
#include "core/shot_file.h"

namespace tavrin {

class RecordIndex {
 public:
  explicit RecordIndex(const std::vector<SentRecord>& records);

  // Same path (compared in canonical Unicode form), same size, and modification times less
  // than 1 second apart.
  bool contains(const ShotFile& file) const;
  bool empty() const { return byPath_.empty(); }

 private:
  struct Version {
    std::int64_t size;
    double modified;
  };
  std::unordered_map<std::string, std::vector<Version>> byPath_;
};

}  // namespace tavrin
