// What the Qt backend must hold to under real events: an alert holds back everything that
// enters the controller, the status menu is left alone while open and leaks nothing, and
// Ctrl+Q quits from any window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "nearby/window/device_window.h"
#include "nearby/window/thumbnail_list.h"
#include "platform/qt/inotify_folder_events.h"
#include "platform/qt/modal_gate.h"
#include "platform/qt/qt_alerts.h"
#include "platform/qt/qt_application.h"
#include "platform/qt/qt_main_queue.h"
#include "platform/qt/shortcut_presses.h"
#include "tests/qt/qt_wait.h"
#include "tests/temp_home.h"

namespace tavrin {
namespace {

using testing::spin;
using testing::spinUntil;
using testing::TempHome;

// A controller that records what reaches it and serves a menu whose range title can change.
class RecordingDelegate : public ApplicationDelegate {
 public:
  std::vector<std::string>* log = nullptr;
  std::string rangeTitle = "Batch time range (now 5 minutes)";
  int menusAsked = 0;

  void applicationDidFinishLaunching() override {}
  bool applicationShouldHandleReopen(bool) override {
    log->push_back("reopen");
    return false;
  }
  Menu applicationDockMenu() override {
    ++menusAsked;
    auto range = std::make_shared<Menu>();
    MenuItem five;
    five.title = "5 minutes";
    five.action = [](const MenuItem&) {};
    range->items.push_back(five);
    MenuItem parent;
    parent.title = rangeTitle;
    parent.submenu = range;
    Menu menu;
    menu.items = {parent, MenuItem::separatorItem()};
    return menu;
  }
};

// Runs `steps` one after another (each on its own turn of the event loop, 60 ms apart) while
// the next alert is up, then presses its first button.
void whileTheAlertIsUp(std::vector<std::function<void()>> steps) {
  auto* poll = new QTimer;
  auto next = std::make_shared<size_t>(0);
  QObject::connect(poll, &QTimer::timeout, [poll, next, steps] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    if (*next < steps.size()) {
      steps[(*next)++]();
      return;
    }
    poll->stop();
    poll->deleteLater();
    box->buttons().front()->click();
  });
  poll->start(60);
}

TEST(ModalGate, AnOpenAlertHoldsBackTimersFolderEventsAndReopensUntilDismissed) {
  TempHome home;
  std::vector<std::string> log;
  RecordingDelegate delegate;
  delegate.log = &log;
  QtApplication application({});
  application.setDelegate(&delegate);
  QtMainQueue queue(&application);
  QtAlerts alerts;
  InotifyFolderEvents folders;
  const auto source = folders.openFolder(home.mkdir("Shots"), kFolderEventWrite);
  ASSERT_TRUE(source);
  source->setEventHandler([&](unsigned) { log.push_back("folder"); });
  source->resume();

  std::vector<std::string> seenWhileUp;
  bool anAlertWasUp = true;
  whileTheAlertIsUp({
      [&] { queue.runSoon([&] { log.push_back("task"); }); },
      [&] { std::ofstream(home.path("Shots/new.png")) << "png"; },
      [&] { application.reopen(); },
      [&] {
        // A task that waits, and itself shows an alert, after the first one is gone.
        queue.runSoon([&] {
          log.push_back("alerting task");
          anAlertWasUp = ModalGate::shared().modalOpen();
          whileTheAlertIsUp({});
          alerts.runModal({"Second", "", {"OK"}});
        });
      },
      [&] { seenWhileUp = log; },
  });
  alerts.runModal({"First", "", {"OK"}});
  EXPECT_EQ(seenWhileUp, std::vector<std::string>{}) << "nothing reached the controller";
  ASSERT_TRUE(spinUntil([&] { return log.size() >= 4 && !ModalGate::shared().modalOpen(); }));
  spin(100);
  EXPECT_EQ(log, (std::vector<std::string>{"task", "folder", "reopen", "alerting task"}));
  EXPECT_FALSE(anAlertWasUp) << "the second alert came only after the first had gone";
  EXPECT_EQ(ModalGate::shared().waiting(), 0u);
}

TEST(ModalGate, WhatWaitsForADroppedWatchIsDropped) {
  TempHome home;
  int events = 0;
  InotifyFolderEvents folders;
  auto source = folders.openFolder(home.mkdir("Shots"), kFolderEventWrite);
  ASSERT_TRUE(source);
  source->setEventHandler([&](unsigned) { ++events; });
  source->resume();
  QtAlerts alerts;
  whileTheAlertIsUp(
      {[&] { std::ofstream(home.path("Shots/a.png")) << "x"; }, [] {}, [&] { source->cancel(); }});
  alerts.runModal({"Up", "", {"OK"}});
  spin(150);
  EXPECT_EQ(events, 0);
}

TEST(QtDockMenu, IsRebuiltOnlyWhenItChangesNeverWhileShownAndFreesItsSubmenus) {
  std::vector<std::string> log;
  RecordingDelegate delegate;
  delegate.log = &log;
  QtApplication application({});
  application.setDelegate(&delegate);
  QMenu& menu = application.dockMenu();
  const auto firstTitle = [&] {
    return menu.actions().isEmpty() ? QString() : menu.actions().front()->text();
  };

  for (int i = 0; i < 300; ++i) {
    delegate.rangeTitle = "Batch time range (now " + std::to_string(i) + " minutes)";
    application.refreshDockMenu();
  }
  spin(50);  // the old submenus go with the event loop's next turn
  EXPECT_EQ(menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size(), 1);

  const QList<QAction*> built = menu.actions();
  application.refreshDockMenu();  // nothing changed
  EXPECT_EQ(menu.actions(), built);

  menu.popup(QPoint(10, 10));
  ASSERT_TRUE(spinUntil([&] { return menu.isVisible(); }));
  delegate.rangeTitle = "Batch time range (now 10 minutes)";
  QtMainQueue queue(&application, [&] { application.refreshDockMenu(); });
  bool ran = false;
  queue.runSoon([&] { ran = true; });  // as after a folder event
  ASSERT_TRUE(spinUntil([&] { return ran; }));
  spin(50);
  EXPECT_TRUE(menu.isVisible()) << "the open menu stays open";
  EXPECT_EQ(menu.actions(), built) << "and unchanged under the user";

  menu.hide();
  ASSERT_TRUE(spinUntil([&] { return firstTitle() == "Batch time range (now 10 minutes)"; }));

  // A host that draws the menu itself announces an opening and may never say it closed (as
  // Qt's DBusMenu export reports the host's AboutToShow): changes must still reach it.
  emit menu.aboutToShow();
  delegate.rangeTitle = "Batch time range (now 15 minutes)";
  application.refreshDockMenu();
  EXPECT_EQ(firstTitle(), "Batch time range (now 15 minutes)");
}

TEST(QtMainMenu, ControlQChoosesQuitFromAnyWindowEvenAnAlert) {
  QtApplication application({});
  int quits = 0;
  application.setQuitShortcut([&] { ++quits; });
  QtAlerts alerts;
  int quitsWhileUp = -1;
  whileTheAlertIsUp({[&] {
                       QWidget* target = QApplication::activeModalWidget();
                       QKeyEvent plainQ(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, "q");
                       QApplication::sendEvent(target, &plainQ);
                       QKeyEvent ctrlQ(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier);
                       QApplication::sendEvent(target, &ctrlQ);
                     },
                     [&] { quitsWhileUp = quits; }});
  alerts.runModal({"An alert", "", {"OK"}});
  EXPECT_EQ(quitsWhileUp, 1);
}

TEST(ShortcutPresses, AHeldKeyIsOnePressUntilItsReleaseOrALongPause) {
  ShortcutPresses presses(200);
  EXPECT_TRUE(presses.pressed());
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(presses.pressed()) << "auto-repeat " << i;
  presses.released();
  EXPECT_TRUE(presses.pressed());  // the next real press
  // A shortcut invoked without keys is never released: a later press still counts.
  spin(300);
  EXPECT_TRUE(presses.pressed());
}

TEST(ShortcutPresses, RepeatsThatWaitedForABusySwitchAreStillRepeats) {
  ShortcutPresses presses(200);
  EXPECT_TRUE(presses.pressed());
  spin(300);  // the switch kept the event loop busy
  presses.heardNow();
  EXPECT_FALSE(presses.pressed()) << "the repeat that waited meanwhile";
  presses.released();
  presses.heardNow();
  EXPECT_TRUE(presses.pressed()) << "after the release, a new press";
}

TEST(ShortcutPresses, ByTheEventsTimesARepeatTakenLateIsStillARepeat) {
  ShortcutPresses presses(200);
  EXPECT_TRUE(presses.pressed(10000));
  spin(300);  // the event loop was busy with the switch
  EXPECT_FALSE(presses.pressed(10025)) << "25 ms after the press, by the key's own clock";
  EXPECT_FALSE(presses.pressed(10050));
  EXPECT_TRUE(presses.pressed(10900)) << "a pause in the events themselves is a new press";
  presses.released();
  EXPECT_TRUE(presses.pressed(10925));
}

}  // namespace
}  // namespace tavrin
