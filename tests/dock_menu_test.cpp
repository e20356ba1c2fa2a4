// The status icon's menu and the batch-range command.
#include <filesystem>

#include "tests/controller_fixture.h"

namespace tavrin::testing {
namespace {

class DockMenuTest : public ControllerTest {
 public:
  void TestBody() override {}  // also made by hand, one per case
  void SetUp() override {
    useShotsFolder();
    // Launching here means files a test adds later are found by a running controller, in batch
    // mode because no mode file exists.
    launch();
  }
  // A screenshot sent earlier and a new one, for the send commands to tell apart.
  void prepare() {
    // GoogleTest calls SetUp only on fixtures it runs itself, so one made by hand has to do it
    // here.
    SetUp();
    shot("sent.png", 1000);
    // The order matters: the scan records what is in the folder now, which is sent.png alone, and
    // new.png is added afterwards so that it stays unsent. At 1000 seconds old, sent.png is also
    // outside the default 5 minutes but inside the forced 60.
    state.recordFiles(ScreenshotScan(state).recentShots(false, 60, false).files, kSentRecords);
    shot("new.png", 10);
  }
  // These public wrappers let the checks in the table below, which are lambdas outside the class,
  // reach the protected fixture.
  Offers offersNow() const { return offers(); }
  int loginRegistrations() const { return platform.loginItem.registrations; }
  int terminations() const { return platform.application.terminations; }
  using ControllerTest::menu;
  using ControllerTest::paths;
  using ControllerTest::settingExists;
  using ControllerTest::settingText;

 protected:
  std::vector<std::string> titles(const Menu& menu) const {
    std::vector<std::string> out;
    for (const auto& item : menu.items) out.push_back(item.separator ? "---" : item.title);
    return out;
  }
  // The check marks of the range entries as 0 or 1, in menu order, so that a whole submenu
  // compares with one list.
  std::vector<int> rangeStates(const Menu& menu) const {
    std::vector<int> states;
    for (const auto& entry : menu.items[2].submenu->items) states.push_back(entry.checked);
    return states;
  }
};

// The mark follows the truncated number, not the stored text: 10.5 is shown as 10 and marks the
// 10-minute entry, while 7 matches no entry and marks none.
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
    // The case without a file has to come first, because a file written by one case stays for
    // those after it.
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

// The menu's commands by name, and the range submenu's entries with the value each sets.
TEST_F(DockMenuTest, ItemsNameTheirCommandsAndTheRangeEntriesTheirValues) {
  const Menu menu = controller->applicationDockMenu();
  std::vector<std::string> commands;
  for (const auto& item : menu.items) commands.push_back(item.actionName);
  // The range item and the separator have empty names: the first only opens its submenu and the
  // second does nothing.
  EXPECT_EQ(commands,
            (std::vector<std::string>{"menuBatchSend", "menuForceSend", "", "menuSwitchMode", "",
                                      "menuToggleLogin", "menuQuit"}));
  std::vector<std::string> entries;
  // The three entries share one command, so the value is what tells it how many minutes to set.
  for (const auto& entry : menu.items[2].submenu->items)
    entries.push_back(entry.title + " | " + entry.actionName + " | " + std::to_string(entry.value));
  EXPECT_EQ(entries, (std::vector<std::string>{"Last 5 minutes | menuSetMinutes: | 5",
                                               "Last 10 minutes | menuSetMinutes: | 10",
                                               "Last 15 minutes | menuSetMinutes: | 15"}));
}

// Each item, chosen on a fresh controller, does its own command; none has a shortcut.
TEST(DockMenuItems, EachItemDoesItsOwnCommand) {
  struct Check {
    size_t item;
    long rangeEntry;  // -1: the item itself
    // Runs after the item is chosen and checks the one effect that item should have.
    std::function<void(DockMenuTest&)> effect;
  };
  const std::vector<Check> checks = {
      {0, -1, [](DockMenuTest& t) { EXPECT_EQ(t.offersNow(), Offers{t.paths({"new.png"})}); }},
      {1, -1,
       [](DockMenuTest& t) {
         EXPECT_EQ(t.offersNow(), Offers{t.paths({"sent.png", "new.png"})});
       }},
      {2, 0, [](DockMenuTest& t) { EXPECT_EQ(t.settingText("minutes.txt"), "5"); }},
      {2, 1, [](DockMenuTest& t) { EXPECT_EQ(t.settingText("minutes.txt"), "10"); }},
      {2, 2, [](DockMenuTest& t) { EXPECT_EQ(t.settingText("minutes.txt"), "15"); }},
      {3, -1, [](DockMenuTest& t) { EXPECT_EQ(t.settingText("mode.txt"), "single"); }},
      {5, -1, [](DockMenuTest& t) { EXPECT_EQ(t.loginRegistrations(), 1); }},
      {6, -1, [](DockMenuTest& t) { EXPECT_EQ(t.terminations(), 1); }},
  };
  for (const auto& check : checks) {
    // A new fixture per check brings its own temporary home and counters, which the "nothing else
    // happened" checks below depend on.
    DockMenuTest t;
    t.prepare();
    // The menu is kept in a local because chosen refers to an item inside it.
    const Menu menu = t.menu();
    const MenuItem& chosen = check.rangeEntry < 0
                                 ? menu.items[check.item]
                                 : menu.items[check.item].submenu->items[check.rangeEntry];
    chosen.choose();
    SCOPED_TRACE("item " + std::to_string(check.item) + " " + std::to_string(check.rangeEntry));
    check.effect(t);
    // Nothing else happened: no other command's effect.
    EXPECT_TRUE(check.item <= 1 || t.offersNow().empty());
    // Neither launch() nor prepare() writes the minutes or mode file, so finding one means that a
    // command wrote it.
    EXPECT_TRUE(check.item == 2 || !t.settingExists("minutes.txt"));
    EXPECT_TRUE(check.item == 3 || !t.settingExists("mode.txt"));
    // Start at login was marked as settled before launch, so a registration can only come from the
    // menu item.
    EXPECT_TRUE(check.item == 5 || t.loginRegistrations() == 0);
    EXPECT_TRUE(check.item == 6 || t.terminations() == 0);
  }
}

TEST_F(DockMenuTest, EachRequestBuildsAFreshMenuOfTheCurrentState) {
  EXPECT_EQ(controller->applicationDockMenu().items[5].checked, false);
  EXPECT_TRUE(controller->applicationDockMenu().items[5].toggle);  // a setting, shown as one
  // The login state is changed behind the controller's back, so the new mark shows that the menu
  // asks the platform each time it is built.
  platform.loginItem.enabled = true;
  switchMode();
  const Menu second = controller->applicationDockMenu();
  EXPECT_EQ(second.items[3].title, "Switch to batch (send a bunch at once)");
  EXPECT_EQ(second.items[5].checked, true);
  EXPECT_EQ(second.items[0].actionName, "menuBatchSend");  // sending works in single mode too
  platform.loginItem.enabled = false;
  EXPECT_EQ(controller->applicationDockMenu().items[5].checked, false);
}

TEST_F(DockMenuTest, SendCommandsLookDisabledWhilePresenting) {
  EXPECT_TRUE(controller->applicationDockMenu().items[0].enabled);
  shot("a.png", 30);
  click();  // the send window opens
  const Menu menu = controller->applicationDockMenu();
  EXPECT_FALSE(menu.items[0].enabled);
  EXPECT_FALSE(menu.items[1].enabled);
  // Items from index 2 on stay enabled during a send: range, mode, login and quit do not depend on
  // it.
  for (size_t i = 2; i < menu.items.size(); ++i) EXPECT_TRUE(menu.items[i].enabled) << i;
}

TEST_F(DockMenuTest, SendCommandsDoNothingWhilePresenting) {
  shot("a.png", 30);
  shot("sent-earlier.png", 1000);
  // Both a.png and sent-earlier.png are in the folder by now and get recorded as sent, which
  // leaves b.png as the only one for a batch send.
  state.recordFiles(ScreenshotScan(state).recentShots(false, 60, false).files, kSentRecords);
  shot("b.png", 10);
  // This menu was built before the send, so its items are still enabled. Choosing them later tests
  // the guard inside the commands, not the greying of the items.
  const Menu menu = controller->applicationDockMenu();
  menu.items[0].choose();
  EXPECT_EQ(offers(), Offers{paths({"b.png"})});
  menu.items[0].choose();
  menu.items[1].choose();
  EXPECT_EQ(offers().size(), 1u);
  EXPECT_TRUE(platform.alerts.shown.empty());
  platform.sharing.last().cancel();
  // With the send cancelled, the same old menu item works again. The forced send takes recorded
  // screenshots too and lists them oldest first: 1000, 30 and 10 seconds old.
  menu.items[1].choose();
  EXPECT_EQ(offers().back(), paths({"sent-earlier.png", "a.png", "b.png"}));
  // Quitting is not held back by the send that is open at this point.
  controller->applicationDockMenu().items[6].choose();
  EXPECT_EQ(platform.application.terminations, 1);
}

TEST_F(DockMenuTest, PickingARangeWritesItAndConfirms) {
  setting("minutes.txt", "7.5");
  shot("a.png", 30);
  click();  // a send is under way: no guard on this command
  const Menu menu = controller->applicationDockMenu();
  std::string writtenWhenConfirmed;  // the file holds the range before the alert says so
  // The callback runs while the alert is up, so it captures what the file held at that moment and
  // not what it held afterwards.
  platform.alerts.whileShown = [&](const Alert&) {
    writtenWhenConfirmed = settingText("minutes.txt");
  };
  menu.items[2].submenu->items[1].choose();
  EXPECT_EQ(writtenWhenConfirmed, "10");
  // Removed so that the second alert, further down, does not run it again.
  platform.alerts.whileShown = nullptr;
  EXPECT_EQ(settingText("minutes.txt"), "10");
  ASSERT_EQ(platform.alerts.shown.size(), 1u);
  EXPECT_EQ(platform.alerts.shown[0].title, "Batch range set to the last 10 minutes");
  EXPECT_EQ(platform.alerts.shown[0].body,
            "Clicking the icon now sends unsent screenshots from the last 10 minutes. To change "
            "again, right-click the Dock icon and pick Batch time range.");
  // The earlier menu is a snapshot from before the change, so the new title and mark need a fresh
  // one.
  const Menu after = controller->applicationDockMenu();
  EXPECT_EQ(after.items[2].title, "Batch time range (now 10 minutes)");
  EXPECT_EQ(rangeStates(after), (std::vector<int>{0, 1, 0}));
  after.items[2].submenu->items[1].choose();  // the marked entry again: written and confirmed
  EXPECT_EQ(platform.alerts.shown.size(), 2u);
}

TEST_F(DockMenuTest, AnUnwritableRangeStillConfirmsThePickedValue) {
  // The folder holds an entry of its own, x, because a rename could not replace even an empty
  // folder with a file but a full one also resists being removed first.
  home.mkdir(".local/share/Pelmora/minutes.txt/x");  // a rename cannot replace a full folder
  chooseRange(0);
  EXPECT_EQ(platform.alerts.shown.at(0).title, "Batch range set to the last 5 minutes");
  // The folder is still there, so the write did fail and the alert's 5 minutes came from the
  // chosen entry, not from the file.
  EXPECT_TRUE(std::filesystem::is_directory(home.supportDir() + "/minutes.txt"));
}

}  // namespace
}  // namespace tavrin::testing
