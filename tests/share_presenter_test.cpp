/*
 * Follows one send from the offer to its end. The fixture launches the controller, a click or a
 * menu choice hands files to a fake sharing service, and the test then lets that service succeed,
 * fail or be cancelled. What is checked is the sent records, the alerts and notices, whether the
 * controller is idle again, and whether a follow-up look is scheduled.
 */
#include "tests/controller_fixture.h"

namespace tavrin::testing {
namespace {

// The three shots exist before any launch and have different ages, so each offer lists a, b, c
// from oldest to newest.
class PresenterTest : public ControllerTest {
 protected:
  void SetUp() override {
    useShotsFolder();
    shot("a.png", 30);
    shot("b.png", 20);
    shot("c.png", 10);
  }
  // Offers a, b and c: a click in batch mode, the menu's batch send in single mode (the
  // presenter is the same; what follows the send differs).
  void sendTheBatch(SendMode mode) {
    if (mode == SendMode::single) {
      launchInSingleMode();
      // Item 0 of the menu is the batch send, which works in single mode too.
      choose(0);
    } else {
      launch();
      click();
    }
  }
};

TEST_F(PresenterTest, ASuccessRecordsEveryFileAndEndsIdle) {
  sendTheBatch(SendMode::multi);
  EXPECT_TRUE(sending());
  EXPECT_EQ(platform.sharing.lookups, 1);
  auto& service = platform.sharing.last();
  EXPECT_EQ(service.askedItems, paths({"a.png", "b.png", "c.png"}));
  // The files performed must be the same list the service was first asked about, and sent just
  // once.
  EXPECT_EQ(service.performed, Offers{service.askedItems});

  service.succeed();
  EXPECT_EQ(recorded(kSentRecords), paths({"a.png", "b.png", "c.png"}));
  EXPECT_FALSE(sending());
  EXPECT_EQ(platform.mainQueue.scheduledCount(), 0u);  // batch mode: no follow-up
  EXPECT_TRUE(platform.alerts.shown.empty());
}

TEST_F(PresenterTest, FilesTheDeviceDidNotTakeStayUnsent) {
  sendTheBatch(SendMode::multi);
  // The service reports only two of the three files as taken, so only those may be recorded.
  platform.sharing.last().succeedWith(paths({"c.png", "a.png"}));
  EXPECT_EQ(recorded(kSentRecords), paths({"a.png", "c.png"}));
  EXPECT_FALSE(sending());
  click();  // the one not taken is offered again
  EXPECT_EQ(offers().back(), paths({"b.png"}));
}

// A click, a click with its flag set and a menu choice all come while the first send is open. The
// lookup count stays at 1, so none of them reached the sharing service, and the first send still
// finishes normally.
TEST_F(PresenterTest, AnotherSendWhileOneIsOpenIsDropped) {
  sendTheBatch(SendMode::multi);
  click();
  click(true);
  choose(1);
  EXPECT_EQ(platform.sharing.lookups, 1);
  platform.sharing.last().succeed();
  EXPECT_EQ(recorded(kSentRecords), paths({"a.png", "b.png", "c.png"}));
}

// One way a send can end badly, with the mode it happens in and how the user should hear of it: by
// an alert, by a notice, or not at all.
struct FailureCase {
  SendMode mode;
  ShareFailure failure;
  bool alert;
  bool notice = false;  // told without an alert: single mode never loses one in silence
};

// Each case on a fresh controller, so that no case's follow-up offer takes another's failure.
class PresenterFailureTest : public PresenterTest,
                             public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PresenterFailureTest, FailuresAlertInBatchModeAreToldInSingleAndCancelsAreSilent) {
  const FailureCase& c = GetParam();
  sendTheBatch(c.mode);
  ASSERT_EQ(platform.sharing.services.size(), 1u);
  auto& service = platform.sharing.last();
  ASSERT_EQ(service.performed, Offers{paths({"a.png", "b.png", "c.png"})});
  bool sendingDuringAlert = false;
  // Runs while the alert is up, the only moment at which the state before the answer can be seen.
  // It is cleared after the failure because it refers to a local variable, while the platform
  // outlives this function.
  platform.alerts.whileShown = [&](const Alert&) { sendingDuringAlert = sending(); };
  service.fail(c.failure);
  platform.alerts.whileShown = nullptr;

  if (c.alert) {
    // A fatal check, since the lines below index the first alert.
    ASSERT_EQ(platform.alerts.shown.size(), 1u);
    EXPECT_EQ(platform.alerts.shown[0].title, "AirDrop failed");
    EXPECT_EQ(platform.alerts.shown[0].body, c.failure.reason);
    EXPECT_EQ(platform.alerts.shown[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_TRUE(sendingDuringAlert);  // idle only once the user pressed OK
  } else {
    EXPECT_TRUE(platform.alerts.shown.empty()) << c.failure.reason;
  }
  if (c.notice) {
    EXPECT_EQ(platform.alerts.notices,
              std::vector<std::string>{"AirDrop failed: " + c.failure.reason});
  } else {
    EXPECT_TRUE(platform.alerts.notices.empty());
  }
  EXPECT_FALSE(sending());
  // No file is recorded as sent after a failure or a cancel, so the files can be offered again.
  EXPECT_FALSE(settingExists(kSentRecords));
  // Single mode looks again 0.6 s later; batch mode schedules nothing.
  const auto due = platform.mainQueue.dueTimes();
  if (c.mode == SendMode::single) {
    ASSERT_EQ(due.size(), 1u);
    // The due time is a sum of doubles, so it is compared with a small tolerance.
    EXPECT_NEAR(due[0] - now(), 0.6, 1e-6);
  } else {
    EXPECT_TRUE(due.empty());
  }
}

// The third row shows that the status decides and not the text: a cancel stays silent even with a
// reason. The last two give the same failure in both modes, as an alert in batch and a notice in
// single.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresenterFailureTest,
    ::testing::Values(
        FailureCase{SendMode::multi, {Status(Reason::cancelled), ""}, false},
        FailureCase{SendMode::single, {Status(Reason::cancelled), ""}, false},
        FailureCase{SendMode::multi,
                    {Status(Reason::cancelled), "A reason of a cancel is no failure."},
                    false},
        FailureCase{SendMode::multi, {Status(Reason::failed), "The phone went away."}, true},
        FailureCase{
            SendMode::single, {Status(Reason::failed), "The phone went away."}, false, true}));

// Two ways to fail before a send begins: no service at all, then one that refuses the items. Both
// show an alert even in single mode, and unlike a failed send neither schedules a follow-up look.
TEST_F(PresenterTest, MissingOrRefusingServiceAlertsInEitherModeAndStaysIdle) {
  launchInSingleMode();
  platform.sharing.available = false;
  choose(0);
  platform.sharing.available = true;
  platform.sharing.acceptsItems = false;
  choose(0);

  ASSERT_EQ(platform.alerts.shown.size(), 2u);
  EXPECT_EQ(platform.alerts.shown[0].title, "Tavrin could not start");
  EXPECT_EQ(platform.alerts.shown[0].body, "AirDrop is not available on this Mac.");
  EXPECT_EQ(platform.alerts.shown[1].title, "Tavrin could not start");
  EXPECT_EQ(platform.alerts.shown[1].body,
            "AirDrop would not take these files. Make sure Wi-Fi and Bluetooth are on.");
  EXPECT_FALSE(sending());
  // The second attempt did get a service, so there is a last one to ask, but it was never told to
  // perform.
  EXPECT_TRUE(platform.sharing.last().performed.empty());
  EXPECT_EQ(platform.mainQueue.scheduledCount(), 0u);
}

// The cancel leaves a look due in 0.6 seconds. d.png gives that look something to offer, and 5
// seconds take the queue well past it, so the unchanged lookup count shows that the mode is
// checked when the look runs.
TEST_F(PresenterTest, FollowUpSeesAModeSwitchAndDoesNothing) {
  sendTheBatch(SendMode::single);
  platform.sharing.last().cancel();
  switchMode();  // to batch, before the follow-up look
  shot("d.png");
  platform.mainQueue.advance(5);
  EXPECT_EQ(platform.sharing.lookups, 1);
  EXPECT_EQ(platform.mainQueue.scheduledCount(), 0u);
}

TEST_F(PresenterTest, AServiceThatOutlivesTheControllerReportsToNobody) {
  sendTheBatch(SendMode::multi);
  // The fake sharing keeps the service, so this reference stays valid after the controller is
  // gone.
  auto& service = platform.sharing.last();
  controller.reset();
  service.succeed();  // the delegate is held weakly
  EXPECT_FALSE(settingExists(kSentRecords));
}

}  // namespace
}  // namespace tavrin::testing
