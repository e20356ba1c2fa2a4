// A controller on the test backend, with a temporary home whose screenshot folder is ~/Shots.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_delegate.h"
#include "core/file_url.h"
#include "core/stored_state.h"
#include "platform/test/test_platform.h"
#include "tests/temp_home.h"

namespace tavrin::testing {

using Offers = std::vector<std::vector<std::string>>;

class ControllerTest : public ::testing::Test {
 protected:
  TempHome home;
  TestPlatform platform{home.environment()};
  std::shared_ptr<AppDelegate> controller = AppDelegate::create(platform.platform);
  StoredState state{platform.system, platform.clock};

  std::string shotsFolder() const { return home.path("Shots"); }
  void useShotsFolder() {
    setting("folder.txt", "~/Shots");
    home.mkdir("Shots");
  }
  void setting(const std::string& name, const std::string& content) {
    home.write(".local/share/Pelmora/" + name, content);
  }
  std::string settingText(const std::string& name) const {
    return TempHome::read(home.supportDir() + "/" + name);
  }
  bool settingExists(const std::string& name) const {
    return TempHome::exists(home.supportDir() + "/" + name);
  }
  double now() const { return platform.clock.now(); }

  // A screenshot in ~/Shots, modified `age` seconds ago; returns its path.
  std::string shot(const std::string& name, double age = 5) {
    const auto path = home.write("Shots/" + name, name);
    TempHome::setModified(path, now() - age);
    return path;
  }
  // The paths in a record file.
  std::vector<std::string> recorded(const char* file) const {
    std::vector<std::string> paths;
    for (const auto& r : state.loadRecords(file)) paths.push_back(r.path);
    return paths;
  }
  // The file URLs of the given screenshots in ~/Shots.
  std::vector<std::string> urls(const std::vector<std::string>& names) const {
    std::vector<std::string> out;
    for (const auto& n : names) out.push_back(fileUrlFromPath(shotsFolder() + "/" + n));
    return out;
  }
  std::vector<std::string> paths(const std::vector<std::string>& names) const {
    std::vector<std::string> out;
    for (const auto& n : names) out.push_back(shotsFolder() + "/" + n);
    return out;
  }
  std::vector<std::string> alertTitles() const {
    std::vector<std::string> titles;
    for (const auto& a : platform.alerts.shown) titles.push_back(a.messageText);
    return titles;
  }
  // Everything offered so far, one list of file URLs per presentation.
  std::vector<std::vector<std::string>> offers() const {
    std::vector<std::vector<std::string>> all;
    for (const auto& s : platform.sharing.services) {
      for (const auto& p : s->performed) all.push_back(p);
    }
    return all;
  }
};

}  // namespace tavrin::testing
