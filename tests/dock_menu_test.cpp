// The status icon's menu and the batch-range command.
#include <filesystem>

#include "tests/controller_fixture.h"

namespace tavrin::testing {
namespace {

class DockMenuTest : public ControllerTest {
 protected:
  void SetUp() override { useShotsFolder(); }
  std::vector<std::string> titles(const Menu& menu) const {
    std::vector<std::string> out;
    for (const auto& item : menu.items) out.push_back(item.separator ? "---" : item.title);
    return out;
  }
  std::vector<int> rangeStates(const Menu& menu) const {
    std::vector<int> states;
    for (const auto& entry : menu.items[2].submenu->items) states.push_back(entry.state);
    return states;
  }
};

TEST_F(DockMenuTest, ItemsShowTheRangeTruncatedAndMarkItsEntry) {
  const struct {
    const char* minutes;  // nullptr: no file
    const char* shown;
    std::vector<int> marks;
  } cases[] = {
      {nullptr, "5", {1, 0, 0}}, {"10.5", "10", {0, 1, 0}}, {"7", "7", {0, 0, 0}},
      {"120", "120", {0, 0, 0}}, {"0.5", "0", {0, 0, 0}},   {"15", "15", {0, 0, 1}},
  };
  for (const auto& c : cases) {
    if (c.minutes) setting("minutes.txt", c.minutes);
    const Menu menu = controller->applicationDockMenu();
    const std::string n = c.shown;
    EXPECT_EQ(titles(menu),
              (std::vector<std::string>{"Batch: send screenshots from the last " + n + " minutes",
                                        "Force resend last 60 minutes (including already sent)",
                                        "Batch time range (now " + n + " minutes)",
                                        "Switch to single (AirDrop pops up per shot)", "---",
                                        "Start at login", "Quit Tavrin"}));
    EXPECT_EQ(rangeStates(menu), c.marks) << n;
  }
}

TEST_F(DockMenuTest, ItemsCarryTheirCommandsTagsAndNoShortcuts) {
  const Menu menu = controller->applicationDockMenu();
  const std::vector<std::string> actions = {"menuBatchSend",   "",        "", "menuSwitchMode", "",
                                            "menuToggleLogin", "menuQuit"};
  for (size_t i = 0; i < menu.items.size(); ++i) {
    EXPECT_EQ(menu.items[i].actionName, i == 1 ? "menuForceSend" : actions[i]) << i;
    EXPECT_EQ(menu.items[i].keyEquivalent, "");
  }
  EXPECT_TRUE(menu.items[4].separator);
  EXPECT_FALSE(menu.items[2].action);
  const auto& entries = menu.items[2].submenu->items;
  ASSERT_EQ(entries.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(entries[i].title, "Last " + std::to_string(5 * (i + 1)) + " minutes");
    EXPECT_EQ(entries[i].tag, static_cast<long>(5 * (i + 1)));
    EXPECT_EQ(entries[i].actionName, "menuSetMinutes:");
  }
}

TEST_F(DockMenuTest, EachRequestBuildsAFreshMenuOfTheCurrentState) {
  EXPECT_EQ(controller->applicationDockMenu().items[5].state, 0);
  platform.loginItem.currentStatus = kLoginItemEnabled;
  controller->mode = SendMode::single;
  const Menu second = controller->applicationDockMenu();
  EXPECT_EQ(second.items[3].title, "Switch to batch (send a bunch at once)");
  EXPECT_EQ(second.items[5].state, 1);
  EXPECT_EQ(second.items[0].actionName, "menuBatchSend");  // sending works in single mode too
  platform.loginItem.currentStatus = kLoginItemRequiresApproval;
  EXPECT_EQ(controller->applicationDockMenu().items[5].state, 0);
}

TEST_F(DockMenuTest, SendCommandsDoNothingWhilePresenting) {
  shot("a.png", 30);
  shot("sent-earlier.png", 1000);
  state.recordFiles(ScreenshotScan(state).recentShots(false, 60, false).files, kSentRecords);
  shot("b.png", 10);
  const Menu menu = controller->applicationDockMenu();
  menu.items[0].choose();
  EXPECT_EQ(offers(), Offers{urls({"b.png"})});
  menu.items[0].choose();
  menu.items[1].choose();
  EXPECT_EQ(offers().size(), 1u);
  EXPECT_TRUE(platform.alerts.shown.empty());
  platform.sharing.last().cancel();
  menu.items[1].choose();
  EXPECT_EQ(offers().back(), urls({"sent-earlier.png", "a.png", "b.png"}));
  controller->applicationDockMenu().items[6].choose();
  EXPECT_EQ(platform.application.terminations, 1);
}

TEST_F(DockMenuTest, PickingARangeWritesItAndConfirms) {
  setting("minutes.txt", "7.5");
  controller->presenting = true;  // no guard on this command
  const Menu menu = controller->applicationDockMenu();
  menu.items[2].submenu->items[1].choose();
  EXPECT_EQ(settingText("minutes.txt"), "10");
  ASSERT_EQ(platform.alerts.shown.size(), 1u);
  EXPECT_EQ(platform.alerts.shown[0].messageText, "Batch range set to the last 10 minutes");
  EXPECT_EQ(platform.alerts.shown[0].informativeText,
            "Clicking the icon now sends unsent screenshots from the last 10 minutes. To change "
            "again, right-click the Dock icon and pick Batch time range.");
  const Menu after = controller->applicationDockMenu();
  EXPECT_EQ(after.items[2].title, "Batch time range (now 10 minutes)");
  EXPECT_EQ(rangeStates(after), (std::vector<int>{0, 1, 0}));
  after.items[2].submenu->items[1].choose();  // the marked entry again: written and confirmed
  EXPECT_EQ(platform.alerts.shown.size(), 2u);
}

TEST_F(DockMenuTest, AnUnwritableRangeStillConfirmsThePickedValue) {
  home.mkdir(".local/share/Pelmora/minutes.txt/x");  // a rename cannot replace a full folder
  MenuItem five;
  five.tag = 5;
  controller->menuSetMinutes(five);
  EXPECT_EQ(platform.alerts.shown.at(0).messageText, "Batch range set to the last 5 minutes");
  EXPECT_TRUE(std::filesystem::is_directory(home.supportDir() + "/minutes.txt"));
}

}  // namespace
}  // namespace tavrin::testing
