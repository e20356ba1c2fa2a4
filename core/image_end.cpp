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
        ends = endsWith(kJpegEnd, sizeof kJpegEnd);
      }
    }
  }
  ::close(fd);
  return ends;
}

}  // namespace tavrin
