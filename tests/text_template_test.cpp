/*
 * Checks that fillText replaces known placeholders in a single pass: the folder's value contains
 * {minutes} itself and must come out untouched, while unknown names and unclosed braces stay as
 * they were written.
 */
#include "core/text_template.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(TextTemplateTest, FillsEachNamedPlaceholderOnce) {
  struct Case {
    const char* text;
    const char* expected;
  };
  for (const Case& c : std::vector<Case>{
           {"the last {minutes} minutes", "the last 5 minutes"},
           {"{minutes}{minutes} in {folder}", "55 in /home/ana/{minutes}"},  // not read again
           {"{unknown} {minutes}", "{unknown} 5"},
           {"{{minutes}}", "{5}"},
           {"open { and {minutes", "open { and {minutes"},
           {"", ""},
       }) {
    EXPECT_EQ(fillText(c.text, {{"minutes", "5"}, {"folder", "/home/ana/{minutes}"}}), c.expected)
        << c.text;
  }
}

}  // namespace
}  // namespace tavrin
