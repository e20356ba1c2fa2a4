#include "platform/linux/translation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/run_program.h"
#include "tests/temp_home.h"

namespace tavrin {
namespace {

// `make run` starts the build tree's program, the package the installed one: each finds its
// own catalogues.
TEST(TranslationTest, TheCataloguesAreFoundInTheBuildTreeAndWhereInstalled) {
  testing::TempHome tree;
  std::filesystem::create_directories(tree.path("build/locale/de/LC_MESSAGES"));
  EXPECT_EQ(catalogueFolderFor(tree.path("build/tavrin")), tree.path("build/locale"));
  EXPECT_EQ(catalogueFolderFor(tree.path("usr/bin/tavrin")), tree.path("usr/bin/../share/locale"));
}

// The language asked for is the one spoken, also where its locale is not installed (a fresh
// system has only C and C.UTF-8, under which gettext would ignore LANGUAGE).
TEST(TranslationTest, TheLanguageAskedForIsSpokenWithoutItsLocale) {
  testing::TempHome home;
  const struct {
    std::map<std::string, std::string> environment;
    const char* first;  // of `tavrin --help`
  } cases[] = {
      {{{"LANGUAGE", "de"}}, "Aufruf:"},
      {{{"LANGUAGE", "fr"}, {"LANG", "C"}}, "Utilisation"},
      {{{"LANG", "de_DE.UTF-8"}}, "Aufruf:"},  // not installed here
      {{{"LC_ALL", "fr_FR.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, "Utilisation"},
      {{{"LANGUAGE", "de"}, {"LC_ALL", "C"}}, "Usage:"},  // C asked for by name: English
      {{}, "Usage:"},
  };
  for (const auto& c : cases) {
    auto environment = c.environment;
    environment["HOME"] = home.root();
    const auto result = testing::runProgram({TAVRIN_BINARY, "--help"}, environment);
    std::string asked;
    for (const auto& [name, value] : c.environment) asked += name + "=" + value + " ";
    EXPECT_EQ(result.out.rfind(c.first, 0), 0u) << asked << "\n" << result.out;
  }
}

}  // namespace
}  // namespace tavrin
