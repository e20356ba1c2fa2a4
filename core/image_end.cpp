#include "core/image_end.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace tavrin {
namespace {

constexpr unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// The last chunk of every PNG: no data, its type, and the CRC of the type.
constexpr unsigned char kPngEnd[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
constexpr unsigned char kJpegStart[] = {0xff, 0xd8, 0xff};
constexpr unsigned char kJpegEnd[] = {0xff, 0xd9};

bool readAt(int fd, off_t offset, unsigned char* into, size_t size) {
  return ::pread(fd, into, size, offset) == static_cast<ssize_t>(size);
}

// A JPEG's segments, from its start marker by their lengths to the scan, whose data runs to
// the end marker: an end marker before the scan (an embedded thumbnail's, inside APP1) is not
// the picture's. `endsWithEnd`: whether the file's last bytes are the end marker. Nothing for
// a file whose segments are not a JPEG's.
std::optional<bool> jpegEnds(int fd, off_t size, bool endsWithEnd) {
  constexpr int kMaxSegments = 4096;
  off_t at = 2;
  for (int segment = 0; segment < kMaxSegments; ++segment) {
    unsigned char marker[2];
    if (at + 2 > size) return false;  // its headers go on past what is written
    if (!readAt(fd, at, marker, 2)) return std::nullopt;
    if (marker[0] != 0xff) return std::nullopt;
    const unsigned char type = marker[1];
    if (type == 0xff) {  // a fill byte before the marker
      ++at;
      continue;
    }
    if (type == 0xd9) return at + 2 == size;               // the end, with no scan
    if (type == 0x01 || (type >= 0xd0 && type <= 0xd7)) {  // markers without a length
      at += 2;
      continue;
    }
    unsigned char length[2];
    if (at + 4 > size) return false;
    if (!readAt(fd, at + 2, length, 2)) return std::nullopt;
    const off_t bytes = (off_t{length[0]} << 8) | length[1];
    if (bytes < 2) return std::nullopt;
    if (at + 2 + bytes > size) return false;  // a segment not yet written whole
    if (type == 0xda) return endsWithEnd && size >= at + 2 + bytes + 2;
    at += 2 + bytes;
  }
  return std::nullopt;
}

}  // namespace

std::optional<bool> pictureEnds(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::array<unsigned char, sizeof kPngEnd> tail{};
  std::array<unsigned char, sizeof kPngSignature> head{};
  std::optional<bool> ends;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    const off_t size = info.st_size;
    if (size == 0) {
      ends = false;  // nothing written yet
    } else if (readAt(fd, 0, head.data(), std::min<size_t>(head.size(), size))) {
      const auto endsWith = [&](const unsigned char* end, size_t length) {
        return size >= static_cast<off_t>(length) &&
               readAt(fd, size - static_cast<off_t>(length), tail.data(), length) &&
               std::memcmp(tail.data(), end, length) == 0;
      };
      if (size >= static_cast<off_t>(sizeof kPngSignature) &&
          std::memcmp(head.data(), kPngSignature, sizeof kPngSignature) == 0) {
        ends = endsWith(kPngEnd, sizeof kPngEnd);
      } else if (size >= static_cast<off_t>(sizeof kJpegStart) &&
                 std::memcmp(head.data(), kJpegStart, sizeof kJpegStart) == 0) {
        ends = jpegEnds(fd, size, endsWith(kJpegEnd, sizeof kJpegEnd));
      }
    }
  }
  ::close(fd);
  return ends;
}

}  // namespace tavrin
