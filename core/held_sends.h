// Where each send holds its files: a folder of its own, `send-*`, inside the support folder's
// `sending`. The program empties it of what a copy that died left; the sharing module, of
// what is a day old.
#pragma once

#include <chrono>
#include <string>

namespace tavrin {

inline constexpr const char* kHeldSendsFolder = "sending";
inline constexpr const char* kHeldSendPrefix = "send-";

// Removes the sends' folders in `folder` last written at least `age` ago (a link named as one
// goes itself, never what it points to).
void removeHeldSends(const std::string& folder, std::chrono::hours age = std::chrono::hours(0));

}  // namespace tavrin
