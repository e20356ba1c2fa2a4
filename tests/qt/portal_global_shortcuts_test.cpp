// The hot key through the desktop portal, for the answers a desktop can give.
#include "platform/qt/portal_global_shortcuts.h"

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <algorithm>
#include <ostream>

#include "tests/qt/private_buses.h"
#include "tests/qt/qt_wait.h"

namespace tavrin {
namespace {

int presses = 0;

struct PortalCase {
  const char* bind;
  bool bound;      // a press reaches the handler
  bool taken;      // the user is told that the key is not Tavrin's
  bool bindCalls;  // BindShortcuts was asked
};

void PrintTo(const PortalCase& c, std::ostream* out) {
  *out << c.bind;
}

class PortalGlobalShortcutsTest : public ::testing::TestWithParam<PortalCase> {
 protected:
  testing::PrivateBuses buses;

  void press(const char* call) {
    buses.session().call(QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop",
                                                        "/org/freedesktop/portal/desktop",
                                                        "org.tavrin.TestPortal", call)
                         << QString("switch-mode"));
  }
  bool called(const std::string& name) {
    const auto calls = buses.mockCalls();
    return std::any_of(calls.begin(), calls.end(), [&](const std::string& c) {
      return c.find("\"call\": \"" + name + "\"") != std::string::npos;
    });
  }
};

TEST_P(PortalGlobalShortcutsTest, BindsOnceAndCountsOnePressPerPress) {
  const PortalCase& c = GetParam();
  buses.startMock({"--bind", c.bind}, "mock_portal.py");
  int taken = 0;
  PortalGlobalShortcuts hotKeys(buses.session(), [&] { ++taken; });
  presses = 0;
  ASSERT_TRUE(hotKeys.registerHotKey([] { ++presses; }));
  testing::spin(300);  // the session's answer, and the binding's
  EXPECT_EQ(taken, c.taken ? 1 : 0) << c.bind;
  EXPECT_EQ(called("BindShortcuts"), c.bindCalls) << c.bind;
  const auto calls = buses.mockCalls();
  ASSERT_FALSE(calls.empty());
  // A fixed session token keeps the desktop's binding across launches; the key is offered.
  EXPECT_NE(calls[0].find("\"session_handle_token\": \"tavrin\""), std::string::npos) << calls[0];
  EXPECT_NE(calls[0].find("\"preferred_trigger\": \"CTRL+LOGO+a\""), std::string::npos) << calls[0];
  if (!c.bound) return;

  press("Press");
  press("Press");  // the held key's repeat
  press("Release");
  press("Press");
  EXPECT_TRUE(testing::spinUntil([] { return presses == 2; }));
  testing::spin(100);
  EXPECT_EQ(presses, 2) << c.bind;
}

// GNOME 43 and 44 have a portal without GlobalShortcuts: then the texts name no key.
TEST(PortalGlobalShortcutsOffered, OnlyWhereThePortalHasGlobalShortcuts) {
  const struct {
    const char* portal;  // the stand-in's --bind, or nothing for no portal at all
    bool offered;
  } cases[] = {{"standard", true}, {"absent", false}, {nullptr, false}};
  for (const auto& c : cases) {
    testing::PrivateBuses buses;
    if (c.portal) buses.startMock({"--bind", c.portal}, "mock_portal.py");
    EXPECT_EQ(PortalGlobalShortcuts::offered(buses.session(), 2000), c.offered)
        << (c.portal ? c.portal : "no portal");
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, PortalGlobalShortcutsTest,
                         ::testing::Values(PortalCase{"standard", true, false, true},
                                           PortalCase{"kde", true, false, false},
                                           PortalCase{"taken", false, true, true},
                                           PortalCase{"decline", false, false, true},
                                           PortalCase{"fail", false, false, false}),
                         [](const auto& info) { return std::string(info.param.bind); });

}  // namespace
}  // namespace tavrin
