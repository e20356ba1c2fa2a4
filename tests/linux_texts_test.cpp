// Every text that names the desktop's things, in a Linux desktop's words (in English here:
// the tests run in the C locale).
#include "platform/linux/linux_texts.h"
#include "tests/controller_fixture.h"

namespace tavrin::testing {
namespace {

class LinuxTextsTest : public ControllerTest {
 protected:
  void SetUp() override {
    platform.texts = linuxTexts();
    useShotsFolder();
  }
  const Alert& lastAlert() const { return platform.alerts.shown.back(); }
};

TEST_F(LinuxTextsTest, TheAlertsMenuAndOverlayNameLinuxThings) {
  launchAsIs();  // the welcome
  EXPECT_EQ(lastAlert().body,
            "It lives in your panel's status area, and the icon shows the current mode:\nPurple "
            "multi-image is batch: click to send new screenshots from the last 5 minutes.\nGreen "
            "single-image is single: the send window pops up for every new screenshot.\nSwitch "
            "modes with Ctrl + Super + A, or right-click the Tavrin icon in the panel. In single "
            "mode, clicking the icon also switches back to batch.");

  click();  // batch mode, nothing to send
  EXPECT_EQ(lastAlert().body,
            "Checked folder: " + shotsFolder() +
                "\nBatch sends unsent screenshots from the last 5 minutes; force resend covers "
                "the last 60 minutes, including already sent.\nForce resend: right-click the "
                "Tavrin icon in the panel and choose Force resend, or middle-click the icon.");

  EXPECT_EQ(menu().items[3].title, "Switch to single (the send window pops up per shot)");
  switchMode();
  ASSERT_FALSE(platform.overlays.windows.empty());
  EXPECT_EQ(platform.overlays.windows.back()->overlay.text,
            "Single mode: the send window pops up per shot");

  platform.alerts.responses = {1};  // stay in single
  click();
  EXPECT_EQ(lastAlert().body,
            "Every new screenshot pops up the send window automatically, ready to send just "
            "that one.\nSwitch back to batch mode to send the last 5 minutes of screenshots with "
            "one click; the icon turns back to the multi-image one.");

  chooseRange(1);
  EXPECT_EQ(lastAlert().body,
            "Clicking the icon now sends unsent screenshots from the last 10 minutes. To change "
            "again, right-click the Tavrin icon in the panel and pick Batch time range.");
}

// GNOME's AppIndicator host opens the menu on a click and activates on a double click: every
// text that tells the user to click says so. GNOME 43 has no global shortcuts either: the
// welcome names no key.
TEST_F(LinuxTextsTest, OnGnome43TheTextsSayDoubleClickAndNameNoHotKey) {
  platform.texts = linuxTexts(IconClick::double_, false);
  launchAsIs();  // the welcome
  EXPECT_EQ(lastAlert().body,
            "It lives in your panel's status area, and the icon shows the current mode:\nPurple "
            "multi-image is batch: double-click to send new screenshots from the last 5 "
            "minutes.\nGreen single-image is single: the send window pops up for every new "
            "screenshot.\nSwitch modes from the menu: right-click the Tavrin icon in the panel. In "
            "single mode, double-clicking the icon also switches back to batch.");

  chooseRange(1);
  EXPECT_EQ(lastAlert().body,
            "Double-clicking the icon now sends unsent screenshots from the last 10 minutes. To "
            "change again, right-click the Tavrin icon in the panel and pick Batch time range.");

  switchMode();  // to single and back: the overlay of the way back
  switchMode();
  EXPECT_EQ(platform.overlays.windows.back()->overlay.text,
            "Batch mode: double-click the icon to send all");

  switchMode();
  platform.alerts.responses = {1};  // stay in single
  click();
  EXPECT_EQ(lastAlert().body,
            "Every new screenshot pops up the send window automatically, ready to send just "
            "that one.\nSwitch back to batch mode to send the last 10 minutes of screenshots with "
            "one double-click; the icon turns back to the multi-image one.");
}

TEST_F(LinuxTextsTest, SendingProblemsNameTheirLinuxCauses) {
  shot("a.png");
  launch();
  platform.sharing.available = false;
  click();
  EXPECT_EQ(lastAlert().body, linuxTexts().noSharingService);
  EXPECT_NE(lastAlert().body.find("KDE Connect"), std::string::npos);

  platform.sharing.available = true;
  platform.sharing.acceptsItems = false;
  click();
  EXPECT_EQ(lastAlert().body.rfind("No device can receive these files now", 0), 0u);

  platform.sharing.acceptsItems = true;
  click();
  platform.sharing.last().fail("Pixel 8 did not answer.");
  EXPECT_EQ(lastAlert().title, "Sending failed");
  EXPECT_EQ(lastAlert().body, "Pixel 8 did not answer.");

  for (const Alert& alert : platform.alerts.shown) {
    for (const char* mac : {"AirDrop", "Dock", "Option", "Command", "Mac"}) {
      EXPECT_EQ(alert.title.find(mac), std::string::npos) << alert.title;
      EXPECT_EQ(alert.body.find(mac), std::string::npos) << alert.body;
    }
  }
}

}  // namespace
}  // namespace tavrin::testing
