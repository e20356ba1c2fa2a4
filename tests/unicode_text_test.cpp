#include "core/unicode_text.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(UnicodeText, TrimsUnicodeWhiteSpaceAndLineEndsOnly) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"  7\n", "7"},
      {"\t\v\f\r\nsingle\r\n", "single"},
      {"\u00a0\u2003multi\u2028\u2029\u0085",
       "multi"},                         // NBSP, em space, line/para separators, NEL
      {"\u3000x y\u3000", "x y"},        // ideographic space; inner space kept
      {"\u200bsingle", "\u200bsingle"},  // zero-width space is not white space
      {"\ufeffsingle", "\ufeffsingle"},  // nor is a byte-order mark
      {"   ", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trimWhitespace(c.in), c.out) << c.in;
}

TEST(UnicodeText, RecognisesMalformedUtf8) {
  EXPECT_TRUE(isValidUtf8("plain"));
  EXPECT_TRUE(isValidUtf8("截屏 caf\u00e9"));
  EXPECT_FALSE(isValidUtf8("\xff"));
  EXPECT_FALSE(isValidUtf8("abc\xc3"));       // truncated sequence
  EXPECT_FALSE(isValidUtf8("\xc0\xaf"));      // overlong "/"
  EXPECT_FALSE(isValidUtf8("\xed\xa0\x80"));  // a surrogate
}

TEST(UnicodeText, CanonicallyEquivalentTextsShareOneForm) {
  EXPECT_EQ(canonicalForm("Cafe\u0301.png"), canonicalForm("Caf\u00e9.png"));
  EXPECT_NE(canonicalForm("Cafe.png"), canonicalForm("Caf\u00e9.png"));
  EXPECT_EQ(foldedForm("SCREEN SHOT"), "screen shot");
  EXPECT_EQ(foldedForm("Stra\u00dfe"), "strasse");
}

TEST(UnicodeText, AsciiTakesTheShortWayToTheSameForms) {
  // Every ASCII character, once through the quick path and once inside a text that is not
  // ASCII, which goes through the full normalisation.
  std::string ascii;
  for (int c = 0; c < 0x80; ++c) ascii += static_cast<char>(c);
  const std::string tail = "\u00e9";
  for (const auto form : {canonicalForm, foldedForm}) {
    const std::string full = form(ascii + tail);
    EXPECT_EQ(form(ascii), full.substr(0, full.size() - tail.size()));
  }
}

}  // namespace
}  // namespace tavrin
