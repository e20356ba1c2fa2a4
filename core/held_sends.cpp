/*
 * Deletes a folder's prefixed subfolders, contents included, once their last write is at least
 * `age` old; a folder that cannot be opened is silently left alone.
 */
#include "core/held_sends.h"

#include <filesystem>

namespace tavrin {

void removeHeldSends(const std::string& folder, std::chrono::hours age) {
  namespace fs = std::filesystem;
  std::error_code error;
  const auto before = fs::file_time_type::clock::now() - age;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.path().filename().string().rfind(kHeldSendPrefix, 0) != 0) continue;
    if (entry.is_directory(error) && entry.last_write_time(error) <= before)
      fs::remove_all(entry.path(), error);
  }
}

}  // namespace tavrin
