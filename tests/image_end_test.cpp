// Whether a picture file ends as its format says a whole picture ends.
#include "core/image_end.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/temp_home.h"

namespace tavrin {
namespace {

const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);
const std::string kPngEnd("\0\0\0\0IEND\xae\x42\x60\x82", 12);
const std::string kPngHeader =
    kPngSignature + std::string("\0\0\0\rIHDR", 8) + std::string(17, 'h');
// A JPEG's segment: its marker, its length (which counts itself) and its data.
std::string segment(unsigned char type, const std::string& data) {
  const size_t length = data.size() + 2;
  return std::string{'\xff', static_cast<char>(type), static_cast<char>(length >> 8),
                     static_cast<char>(length & 0xff)} +
         data;
}
const std::string kJpegStart("\xff\xd8", 2);
const std::string kJpegEnd("\xff\xd9", 2);
// A camera's APP1 carries a thumbnail, a whole JPEG with its own end marker.
const std::string kThumbnail = kJpegStart + segment(0xdb, "q") + kJpegEnd;
const std::string kExif = segment(0xe1, "Exif" + std::string(2, '\0') + kThumbnail + "tags");
const std::string kJpegHead = kJpegStart + segment(0xe0, "JFIF") + kExif + segment(0xdb, "tables") +
                              segment(0xc0, "frame") + segment(0xda, "scan");

TEST(PictureEnds, APictureIsWholeOnlyThroughItsFormatsEnd) {
  testing::TempHome home;
  const struct {
    const char* what;
    std::string bytes;
    std::optional<bool> ends;
  } cases[] = {
      {"a PNG through IEND", kPngHeader + "IDAT" + kPngEnd, true},
      {"a PNG cut before IEND", kPngHeader + "IDAT", false},
      {"a PNG cut inside IEND", kPngHeader + kPngEnd.substr(0, 10), false},
      {"IEND followed by more", kPngHeader + kPngEnd + "x", false},
      {"a JPEG through its end marker", kJpegHead + "entropy" + kJpegEnd, true},
      {"a JPEG cut in its scan", kJpegHead + "entro", false},
      {"a JPEG cut at its thumbnail's end marker",
       kJpegStart + kExif.substr(0, kExif.find(kJpegEnd) + 2), false},
      {"a JPEG cut after its segments, before its scan", kJpegStart + kExif + segment(0xdb, "t"),
       false},
      {"a JPEG cut inside a segment's length", kJpegStart + "\xff\xe0\x00", false},
      {"a JPEG whose segments are not a JPEG's", kJpegStart + "junk" + kJpegEnd, std::nullopt},
      {"an empty file", "", false},
      {"another format", "GIF89a...", std::nullopt},
      {"the first bytes of a PNG signature", kPngSignature.substr(0, 5), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pictureEnds(home.write("shot", c.bytes)), c.ends) << c.what;
  }
  EXPECT_EQ(pictureEnds(home.path("missing.png")), std::nullopt);
  EXPECT_EQ(pictureEnds(home.mkdir("folder.png")), std::nullopt);
}

}  // namespace
}  // namespace tavrin
