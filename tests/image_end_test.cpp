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
      {"a JPEG through its end marker", "\xff\xd8\xff\xe0 data \xff\xd9", true},
      {"a JPEG cut short", "\xff\xd8\xff\xe0 data", false},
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
