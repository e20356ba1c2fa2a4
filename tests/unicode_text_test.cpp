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

// A name from elsewhere shows as itself, on one line, and leaves Tavrin's words around it as
// they are.
TEST(UnicodeText, AShownNameCannotBreakALineOrTurnTheTextAround) {
  const std::string isolate = "\u2068";
  const std::string end = "\u2069";
  const struct {
    const char* name;
    std::string raw;
    std::string shown;
  } cases[] = {
      {"plain", "Pixel 8", isolate + "Pixel 8" + end},
      {"line separator", "Pixel 8 (Pixel) \u2014 LocalSend\u2028Galaxy S24",
       isolate + "Pixel 8 (Pixel) \u2014 LocalSend Galaxy S24" + end},
      {"paragraph separator", "A\u2029B", isolate + "A B" + end},
      {"right-to-left override", "\u202Edevil", isolate + "devil" + end},
      {"isolates of its own", "x\u2066y\u2067z\u2068w\u2069", isolate + "x y z w" + end},
      {"marks and embeddings", "a\u200Eb\u200Fc\u202Ad\u061Ce", isolate + "a b c d e" + end},
      {"controls", "tab\there\r\nnow\x7f", isolate + "tab here  now" + end},
      {"a stray byte", "bad\xffname", isolate + "bad\uFFFDname" + end},
      {"right-to-left letters stay", "\u05D0\u05D1", isolate + "\u05D0\u05D1" + end},
      {"nothing but controls", "\u2028\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(shownName(c.raw), c.shown) << c.name;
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
