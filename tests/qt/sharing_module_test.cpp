// The nearby-sharing module as the program loads it: one that is missing, cut short or not
// this program's is never loaded (a module cut short is mapped all the same, and the first
// touch of a page that is not in the file kills the program), and the person is told that the
// installation is broken and how to mend it.
#include "platform/qt/sharing_module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "tests/temp_home.h"

namespace tavrin {
namespace {

TEST(SharingModuleTest, ABrokenModuleIsNeverLoadedAndItsRepairIsTold) {
  testing::TempHome home;
  std::ifstream in(TAVRIN_NEARBY_MODULE, std::ios::binary);
  const std::string module((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(module.size(), 100000u);
  const struct {
    const char* what;
    std::function<std::string()> make;   // the module's path
    std::optional<std::string> problem;  // what the check before loading finds
  } cases[] = {
      {"missing", [&] { return home.path("gone/tavrin-nearby.so"); }, "is missing"},
      // (Cut anywhere past its headers: the program would map it and die touching its end.)
      {"cut short",
       [&] {
         return home.write("cut/tavrin-nearby.so", module.substr(0, module.size() * 99 / 100));
       },
       "is damaged (cut short)"},
      {"cut in its headers",
       [&] { return home.write("head/tavrin-nearby.so", module.substr(0, 100)); },
       "is damaged (cut short)"},
      {"not a module", [&] { return home.write("text/tavrin-nearby.so", "not a module"); },
       "is not a program module"},
      {"another library, without Tavrin's entry",
       [&] {
         const std::string path = home.path("other/tavrin-nearby.so");
         std::filesystem::create_directories(home.path("other"));
         std::filesystem::copy_file("/usr/lib/x86_64-linux-gnu/libz.so.1", path);
         return path;
       },
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = c.make();
    EXPECT_EQ(moduleProblem(path), c.problem);
    SharingModule sharing(path, home.path("support"));
    EXPECT_EQ(sharing.nearbySharing(), nullptr);
    EXPECT_FALSE(sharing.loaded());
    const std::string why = sharing.whyNone();
    EXPECT_NE(why.find("installation is broken"), std::string::npos) << why;
    EXPECT_NE(why.find(path), std::string::npos) << why;
    EXPECT_NE(why.find("apt install --reinstall tavrin"), std::string::npos) << why;
  }
  EXPECT_FALSE(moduleProblem(TAVRIN_NEARBY_MODULE)) << *moduleProblem(TAVRIN_NEARBY_MODULE);
}

}  // namespace
}  // namespace tavrin
