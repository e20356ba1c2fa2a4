// The sends' held folders, removed by their age: what a day-old send left goes, a send under
// way now stays, and nothing else in the folder is touched.
#include "core/held_sends.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "tests/temp_home.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

TEST(HeldSends, OnlyTheSendsOlderThanTheAgeGo) {
  testing::TempHome home;
  const std::string folder = home.mkdir("sending");
  const double now = static_cast<double>(std::time(nullptr));
  home.write("sending/send-old/a.png", "png");
  testing::TempHome::setModified(folder + "/send-old", now - 2 * 24 * 3600);
  home.write("sending/send-now/b.png", "png");
  home.write("sending/kept-old/c.png", "png");  // not a send's
  testing::TempHome::setModified(folder + "/kept-old", now - 2 * 24 * 3600);
  const std::string outside = home.write("outside/d.png", "png");
  fs::create_directory_symlink(home.path("outside"), folder + "/send-link");

  removeHeldSends(folder, std::chrono::hours(24));
  EXPECT_FALSE(fs::exists(folder + "/send-old")) << "a day-old send stayed";
  EXPECT_TRUE(fs::exists(folder + "/send-now/b.png")) << "a send under way was removed";
  EXPECT_TRUE(fs::exists(folder + "/kept-old/c.png"));
  EXPECT_TRUE(fs::exists(outside)) << "removed through a link";

  removeHeldSends(folder);  // at start: every send's
  EXPECT_FALSE(fs::exists(folder + "/send-now"));
  EXPECT_TRUE(fs::exists(outside));
}

}  // namespace
}  // namespace tavrin
