#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

enum class SendMode { multi, single };

// Exact, case-sensitive match of the whole text with a raw value; anything else is no mode.
std::optional<SendMode> sendModeFromRaw(std::string_view raw);
std::string rawValue(SendMode mode);
SendMode otherMode(SendMode mode);

}  // namespace tavrin
