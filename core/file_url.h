#pragma once

#include <optional>
#include <string>

namespace tavrin {

// "file://" plus the absolute path, every byte other than unreserved characters and "/"
// percent-encoded.
std::string fileUrlFromPath(const std::string& absolutePath);

// The path of a "file://" URL with an empty or "localhost" host; nothing for anything else.
std::optional<std::string> pathFromFileUrl(const std::string& url);

}  // namespace tavrin
