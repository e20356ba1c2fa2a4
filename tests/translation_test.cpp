#include "platform/linux/translation.h"

#include <gtest/gtest.h>

#include <filesystem>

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

}  // namespace
}  // namespace tavrin
