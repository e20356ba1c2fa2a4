// A controller on the test backend, with a temporary home whose screenshot folder is ~/Shots.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_delegate.h"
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

  // ---- What a user does ----
  // Starts Tavrin as at a later login: welcomed before, start at login settled.
  void launch() {
    setting(kWelcomedMarker, "1");
    setting(kLoginMarker, "1");
    launchAsIs();
  }
  // Starts Tavrin on the support folder as it is.
  void launchAsIs() {
    platform.application.setDelegate(controller.get());
    platform.application.run();
  }
  // Launched in single mode, watching.
  void launchInSingleMode() {
    setting("mode.txt", "single");
    launch();
  }
  // A click on the status icon (with the force flag: a middle click, or Alt held).
  bool click(bool force = false) { return controller->applicationShouldHandleReopen(force); }
  // The menu as it opens now, and one of its items chosen.
  Menu menu() const { return controller->applicationDockMenu(); }
  void choose(size_t item) { menu().items.at(item).choose(); }
  void chooseRange(size_t entry) { menu().items.at(2).submenu->items.at(entry).choose(); }
  void switchMode() { choose(3); }
  void pressHotKey() {
    platform.hotKeys.press();
    platform.mainQueue.runDue();
  }

  // ---- What a user sees ----
  // The mode the icon shows.
  SendMode shownMode() const {
    return platform.application.iconPath() == "/resources/icon-single.png" ? SendMode::single
                                                                           : SendMode::multi;
  }
  // Whether a send is under way: the menu's send commands are greyed while it is.
  bool sending() const { return !menu().items.at(0).enabled; }
  // Whether the folder is watched for new screenshots (an open watch on it).
  bool watching(const std::string& folder) const {
    return platform.folderEvents.openDescriptors(folder) > 0;
  }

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
  // The paths of the given screenshots in ~/Shots.
  std::vector<std::string> paths(const std::vector<std::string>& names) const {
    std::vector<std::string> out;
    for (const auto& n : names) out.push_back(shotsFolder() + "/" + n);
    return out;
  }
  std::vector<std::string> alertTitles() const {
    std::vector<std::string> titles;
    for (const auto& a : platform.alerts.shown) titles.push_back(a.title);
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
