#include "tests/controller_fixture.h"

namespace tavrin::testing {
namespace {

class PresenterTest : public ControllerTest {
 protected:
  void SetUp() override {
    useShotsFolder();
    shot("a.png", 30);
    shot("b.png", 20);
    shot("c.png", 10);
    files = ScreenshotScan(state).recentShots(false, 5, false).files;
  }
  std::vector<ShotFile> files;
};

TEST_F(PresenterTest, ASuccessRecordsEveryFileAndEndsIdle) {
  controller->present(files);
  EXPECT_TRUE(controller->presenting);
  EXPECT_EQ(controller->pending, files);
  ASSERT_TRUE(controller->service);
  EXPECT_EQ(platform.sharing.lookups, 1);
  auto& service = platform.sharing.last();
  EXPECT_EQ(service.askedItems, urls({"a.png", "b.png", "c.png"}));
  EXPECT_EQ(service.performed, Offers{service.askedItems});

  service.succeed();
  EXPECT_EQ(recorded(kSentRecords), paths({"a.png", "b.png", "c.png"}));
  EXPECT_FALSE(controller->presenting);
  EXPECT_TRUE(controller->pending.empty());
  EXPECT_FALSE(controller->service);
  EXPECT_EQ(platform.mainQueue.scheduledCount(), 0u);  // batch mode: no follow-up
  EXPECT_TRUE(platform.alerts.shown.empty());
}

TEST_F(PresenterTest, FilesTheDeviceDidNotTakeStayUnsent) {
  controller->present(files);
  platform.sharing.last().succeedWith(urls({"c.png", "a.png"}));
  EXPECT_EQ(recorded(kSentRecords), paths({"a.png", "c.png"}));
  EXPECT_FALSE(controller->presenting);
}

TEST_F(PresenterTest, PresentWhilePresentingDropsTheNewList) {
  controller->present({files[0]});
  controller->present(files);
  EXPECT_EQ(platform.sharing.lookups, 1);
  EXPECT_EQ(controller->pending, std::vector<ShotFile>{files[0]});
  platform.sharing.last().succeed();
  EXPECT_EQ(recorded(kSentRecords), paths({"a.png"}));
}

struct FailureCase {
  SendMode mode;
  ShareFailure failure;
  bool alert;
};

// Each case on a fresh controller, so that no case's follow-up offer takes another's failure.
class PresenterFailureTest : public PresenterTest,
                             public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PresenterFailureTest, FailuresAlertOnlyInBatchModeAndCancellationIsSilent) {
  const FailureCase& c = GetParam();
  controller->mode = c.mode;
  controller->present(files);
  ASSERT_EQ(platform.sharing.services.size(), 1u);
  auto& service = platform.sharing.last();
  ASSERT_EQ(service.performed, Offers{urls({"a.png", "b.png", "c.png"})});
  bool presentingDuringAlert = false;
  platform.alerts.whileShown = [&](const Alert&) {
    presentingDuringAlert = controller->presenting;
  };
  service.fail(c.failure);
  platform.alerts.whileShown = nullptr;

  if (c.alert) {
    ASSERT_EQ(platform.alerts.shown.size(), 1u);
    EXPECT_EQ(platform.alerts.shown[0].messageText, "AirDrop failed");
    EXPECT_EQ(platform.alerts.shown[0].informativeText, c.failure.reason);
    EXPECT_EQ(platform.alerts.shown[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_TRUE(presentingDuringAlert);  // idle only once the user pressed OK
  } else {
    EXPECT_TRUE(platform.alerts.shown.empty()) << c.failure.reason;
  }
  EXPECT_FALSE(controller->presenting);
  EXPECT_FALSE(settingExists(kSentRecords));
  // Single mode looks again 0.6 s later; batch mode schedules nothing.
  const auto due = platform.mainQueue.dueTimes();
  if (c.mode == SendMode::single) {
    ASSERT_EQ(due.size(), 1u);
    EXPECT_NEAR(due[0] - now(), 0.6, 1e-6);
  } else {
    EXPECT_TRUE(due.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PresenterFailureTest,
    ::testing::Values(FailureCase{SendMode::multi, {true, ""}, false},
                      FailureCase{SendMode::single, {true, ""}, false},
                      FailureCase{
                          SendMode::multi, {true, "A reason of a cancel is no failure."}, false},
                      FailureCase{SendMode::multi, {false, "The phone went away."}, true},
                      FailureCase{SendMode::single, {false, "Not in single mode."}, false}));

TEST_F(PresenterTest, MissingOrRefusingServiceAlertsInEitherModeAndStaysIdle) {
  controller->mode = SendMode::single;
  platform.sharing.available = false;
  controller->present(files);
  platform.sharing.available = true;
  platform.sharing.acceptsItems = false;
  controller->present(files);

  ASSERT_EQ(platform.alerts.shown.size(), 2u);
  EXPECT_EQ(platform.alerts.shown[0].messageText, "Tavrin could not start");
  EXPECT_EQ(platform.alerts.shown[0].informativeText, "AirDrop is not available on this Mac.");
  EXPECT_EQ(platform.alerts.shown[1].messageText, "Tavrin could not start");
  EXPECT_EQ(platform.alerts.shown[1].informativeText,
            "AirDrop would not take these files. Make sure Wi-Fi and Bluetooth are on.");
  EXPECT_FALSE(controller->presenting);
  EXPECT_TRUE(controller->pending.empty());
  EXPECT_FALSE(controller->service);
  EXPECT_TRUE(platform.sharing.last().performed.empty());
  EXPECT_EQ(platform.mainQueue.scheduledCount(), 0u);
}

TEST_F(PresenterTest, FollowUpSeesAModeSwitchAndDoesNothing) {
  controller->mode = SendMode::single;
  controller->present({files[0]});
  platform.sharing.last().cancel();
  controller->mode = SendMode::multi;
  shot("d.png");
  platform.mainQueue.advance(0.6);
  EXPECT_EQ(platform.sharing.lookups, 1);
  EXPECT_EQ(platform.mainQueue.scheduledCount(), 0u);
}

TEST_F(PresenterTest, AServiceThatOutlivesTheControllerReportsToNobody) {
  controller->present(files);
  auto& service = platform.sharing.last();
  controller.reset();
  service.succeed();  // the delegate is held weakly
  EXPECT_FALSE(settingExists(kSentRecords));
}

}  // namespace
}  // namespace tavrin::testing
