/*
 * Checks the Qt alerts and the filling of a QMenu from a Menu. runModal() does not return until
 * the box is answered, so a timer ticking inside its event loop finds the box, copies what it
 * shows and clicks a button; the expectations come afterwards. The menu test builds a Menu with a
 * submenu, reads back the resulting actions and triggers one, whose effect arrives only when the
 * event loop runs.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include "platform/qt/qt_alerts.h"
#include "platform/qt/qt_menu.h"
#include "tests/qt/qt_wait.h"

namespace tavrin {
namespace {

using testing::spinUntil;

// Plain copies taken while the box is open, so that the expectations need none of its widgets.
struct SeenAlert {
  QString windowTitle, text, informative;
  QStringList buttons;
  Qt::TextFormat informativeFormat = Qt::AutoText;
  Qt::WindowFlags flags;
  int width = 0;
  int titleLines = 0;
};

TEST(QtAlerts, ShowTitleMessageAndButtonsInOrderAndReportThePressedOne) {
  auto seen = std::make_shared<SeenAlert>();
  QTimer poll;
  // Position from the left of the button to click; the timer's handler reads it by reference, so
  // it can be changed between two alerts.
  int press = 1;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // The box is not up yet: the timer goes on and looks again at the next tick.
    if (!box) return;
    poll.stop();
    seen->windowTitle = box->windowTitle();
    seen->text = box->text();
    seen->informative = box->informativeText();
    // The labels are found by the object names QMessageBox gives them inside Qt.
    seen->informativeFormat = box->findChild<QLabel*>("qt_msgbox_informativelabel")->textFormat();
    seen->flags = box->windowFlags();
    seen->width = box->width();
    const auto* title = box->findChild<QLabel*>("qt_msgbox_label");
    // Whole lines by integer division: with a spacing of 20, a height of 20 gives 1 and a wrapped
    // title of 40 gives 2.
    seen->titleLines = title->height() / title->fontMetrics().lineSpacing();
    QList<QAbstractButton*> buttons = box->buttons();
    // Sorted by place on the screen, as buttons() does not promise the order the user sees.
    std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) {
      return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
    });
    for (auto* b : buttons) seen->buttons << b->text();
    buttons.at(press)->click();
  });
  // Started before runModal(), which blocks from then on.
  poll.start(20);
  QtAlerts alerts;
  const int response = alerts.runModal({"Single mode is on",
                                        "Folder <b>/x</b>\nsecond line",
                                        {"Switch to batch", "Stay in single"}});
  EXPECT_EQ(response, 1);
  EXPECT_EQ(seen->windowTitle, "Tavrin");
  EXPECT_EQ(seen->text, "Single mode is on");
  EXPECT_EQ(seen->informative, "Folder <b>/x</b>\nsecond line");
  EXPECT_EQ(seen->informativeFormat, Qt::PlainText);  // shown as written, never as markup
  EXPECT_EQ(seen->buttons, (QStringList{"Switch to batch", "Stay in single"}));
  EXPECT_FALSE(seen->flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(seen->flags & Qt::WindowCloseButtonHint);
  EXPECT_GE(seen->width, 380);
  EXPECT_EQ(seen->titleLines, 1) << "the short title stays on one line";

  // The same handler answers the second alert, this time by its first and only button.
  press = 0;
  poll.start(20);
  EXPECT_EQ(alerts.runModal({"Tavrin is running", "text", {"OK"}}), 0);
}

TEST(QtMenu, BuildsTitlesStatesSubmenusAndRunsTheChosenItem) {
  long chosenTag = -1;
  auto submenu = std::make_shared<Menu>();
  for (long tag : {5, 10}) {
    MenuItem entry;
    entry.title = "Last " + std::to_string(tag) + " minutes";
    entry.value = tag;
    // Of the two entries only the one for 10 is ticked.
    entry.checked = tag == 10;
    entry.action = [&](const MenuItem& item) { chosenTag = item.value; };
    submenu->items.push_back(entry);
  }
  Menu menu;
  MenuItem range;
  range.title = "Batch time range (now 10 minutes)";
  range.submenu = submenu;
  menu.items = {range, MenuItem::separatorItem()};
  MenuItem login;
  login.title = "Start at login";
  login.toggle = true;  // off: a box without a tick
  login.enabled = false;
  MenuItem quit;
  quit.title = "Quit Tavrin";
  quit.actionName = "menuQuit";
  menu.items.push_back(login);
  menu.items.push_back(quit);

  QMenu target;
  // Has to be gone after the fill: the four actions expected below are the range, the separator,
  // the login item and Quit.
  target.addAction("stale");
  int refreshes = 0;
  fillQMenu(target, menu, [&] { ++refreshes; });
  const auto actions = target.actions();
  ASSERT_EQ(actions.size(), 4);
  EXPECT_EQ(actions[0]->text(), "Batch time range (now 10 minutes)");
  ASSERT_TRUE(actions[0]->menu());
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_TRUE(actions[2]->isCheckable() && !actions[2]->isChecked());
  EXPECT_FALSE(actions[2]->isEnabled());
  EXPECT_TRUE(actions[3]->isEnabled());
  EXPECT_FALSE(actions[3]->isCheckable());
  EXPECT_EQ(actions[3]->text(), "Quit Tavrin");
  EXPECT_EQ(actions[3]->objectName(), "menuQuit");  // the same in every language
  const auto entries = actions[0]->menu()->actions();
  ASSERT_EQ(entries.size(), 2);
  EXPECT_FALSE(entries[0]->isChecked());
  EXPECT_TRUE(entries[1]->isChecked());

  entries[1]->trigger();
  EXPECT_EQ(chosenTag, -1);  // runs once the menu has closed
  // The action was put off to the event loop, so the loop has to run before the tag changes from
  // -1 to 10.
  EXPECT_TRUE(spinUntil([&] { return chosenTag == 10; }));
  EXPECT_EQ(refreshes, 1);
}

}  // namespace
}  // namespace tavrin
