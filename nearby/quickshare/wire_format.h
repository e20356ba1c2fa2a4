// Protocol buffers' wire format, for the few messages built around a file's piece instead of
// through their classes (which would copy the piece into each message that holds it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavrin::quickshare::wire {

inline void appendVarint(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

inline std::size_t varintSize(std::uint64_t value) {
  std::size_t size = 1;
  for (; value >= 0x80; value >>= 7) ++size;
  return size;
}

// A length-delimited field's key and length, before its `length` bytes.
inline void appendFieldHead(std::string& out, int field, std::size_t length) {
  out.push_back(static_cast<char>(field << 3 | 2));
  appendVarint(out, length);
}

// The whole size of such a field (for fields 1 to 15).
inline std::size_t fieldSize(std::size_t length) {
  return 1 + varintSize(length) + length;
}

}  // namespace tavrin::quickshare::wire
