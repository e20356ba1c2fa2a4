/*
 * Converts between the two modes and their raw texts; sendModeFromRaw accepts exactly what
 * rawValue returns, so the strings must change together.
 */
#include "core/send_mode.h"

namespace tavrin {

std::optional<SendMode> sendModeFromRaw(std::string_view raw) {
  if (raw == "multi") return SendMode::multi;
  if (raw == "single") return SendMode::single;
  return std::nullopt;
}

std::string rawValue(SendMode mode) {
  return mode == SendMode::single ? "single" : "multi";
}

SendMode otherMode(SendMode mode) {
  return mode == SendMode::multi ? SendMode::single : SendMode::multi;
}

}  // namespace tavrin
