#include "nearby/quickshare/frame_reader.h"

#include <cstdint>

namespace tavrin::quickshare {

std::string framed(std::string_view message) {
  const auto size = static_cast<std::uint32_t>(message.size());
  std::string out;
  out.reserve(4 + message.size());
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(size >> shift));
  out.append(message);
  return out;
}

void FrameReader::add(std::string_view bytes) {
  // What was taken goes before the buffer grows again, so it never holds more than a frame
  // and what arrived with it.
  if (start_ > 0 && start_ * 2 >= buffer_.size()) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(bytes);
}

FrameReader::Next FrameReader::next(std::string& frame) {
  if (held() < 4) return Next::waiting;
  std::uint32_t size = 0;
  for (std::size_t i = 0; i < 4; ++i)
    size = size << 8 | static_cast<unsigned char>(buffer_[start_ + i]);
  if (size > kMaxFrameBytes) return Next::tooLarge;
  if (held() < 4 + static_cast<std::size_t>(size)) return Next::waiting;
  frame.assign(buffer_, start_ + 4, size);
  start_ += 4 + size;
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
  return Next::frame;
}

}  // namespace tavrin::quickshare
