/*
 * Checks the Qt main queue, the overlay window and the status icon on real Qt objects, reading
 * back geometry, window flags and pixels. Where the whole app is needed, a Platform is put
 * together from the test platform's parts with the Qt part under test in place of its double, and
 * an AppDelegate is driven through its dock menu. Queued work runs only while the event loop does,
 * so those tests spin it until the result shows or the time is up.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetricsF>
#include <QScreen>
#include <cmath>

#include "app/app_delegate.h"
#include "platform/qt/qt_application.h"
#include "platform/qt/qt_main_queue.h"
#include "platform/qt/qt_overlay.h"
#include "platform/test/test_platform.h"
#include "tests/qt/qt_wait.h"
#include "tests/temp_home.h"

namespace tavrin {
namespace {

using testing::spin;
using testing::spinUntil;

// Finds the overlay by its type among the top-level windows, passing over hidden ones; null when
// none is visible. The widget still belongs to its window.
OverlayWidget* shownOverlay() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* overlay = dynamic_cast<OverlayWidget*>(w); overlay && overlay->isVisible()) {
      return overlay;
    }
  }
  return nullptr;
}

TEST(QtMainQueue, RunsDueTasksInOrderAndNeverACancelledOne) {
  QObject context;
  int refreshes = 0;
  QtMainQueue queue(&context, [&] { ++refreshes; });
  std::vector<std::string> ran;
  // Queued in the reverse of the order they are due, so that running them as they were queued
  // would fail the test.
  queue.runAfter(0.06, [&] { ran.push_back("late"); });
  queue.runAfter(0.02, [&] { ran.push_back("early"); });
  queue.runSoon([&] { ran.push_back("soon"); });
  auto cancelled = std::make_shared<WorkItem>([&] { ran.push_back("cancelled"); });
  queue.runAfter(0.01, cancelled);
  cancelled->cancel();
  EXPECT_TRUE(ran.empty());  // nothing runs inside the call
  EXPECT_TRUE(spinUntil([&] { return ran.size() == 3; }));
  // A little longer, to catch a task that runs when it should not after the third.
  spin(30);
  EXPECT_EQ(ran, (std::vector<std::string>{"soon", "early", "late"}));
  // Three tasks ran but four were queued: the count expected includes the cancelled one.
  EXPECT_EQ(refreshes, 4);
}

TEST(QtOverlay, IsAFloatingUnfocusableClickThroughWindowAtTheBottomOfTheUsableArea) {
  QtOverlays overlays;
  // The measures come back below: 17 is the font's pixel size, 56 the height, 28 the space on each
  // side of the text and 90 the distance from the lower edge.
  const ModeOverlay mode{
      "Single mode: AirDrop pops up per shot", 17, Color{0.05, 0.58, 0.53, 0.94}, 16, 56, 28, 90};
  auto window = overlays.makeWindow(mode);
  window->show();
  OverlayWidget* widget = shownOverlay();
  ASSERT_TRUE(widget);
  // As wide as the text and 28 on each side, centred, its lower edge 90 above the usable
  // area's (panels excluded).
  QFont font = QApplication::font();
  font.setPixelSize(17);
  font.setWeight(QFont::DemiBold);
  // Rounded up to whole pixels so that the text is not cut: an advance of 300.2 counts as 301,
  // which makes the window 357 wide.
  const int text = static_cast<int>(
      std::ceil(QFontMetricsF(font).horizontalAdvance(QString::fromStdString(mode.text))));
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(widget->width(), text + 56);
  EXPECT_EQ(widget->height(), 56);
  EXPECT_NEAR(widget->geometry().center().x(), screen.center().x(), 1.0);
  // QRect::bottom() is the last row inside, one less than the edge, hence the + 1 on both sides.
  // For an area 760 high the edge is 760 and the overlay's is expected at 670.
  EXPECT_EQ(widget->geometry().bottom() + 1, screen.bottom() + 1 - 90);
  // A screen with a panel at the bottom: the overlay stays above it.
  EXPECT_EQ(overlayGeometry(mode, QRect(0, 0, 1280, 760)).bottom() + 1, 760 - 90);
  // A screen to the right of another: its own offset of 1280 counts, so the centre is at 2240. The
  // tolerance covers the rounding of odd widths.
  EXPECT_NEAR(overlayGeometry(mode, QRect(1280, 0, 1920, 1040)).center().x(), 1280 + 960, 1.0);
  const auto flags = widget->windowFlags();
  EXPECT_TRUE(flags & Qt::FramelessWindowHint);
  EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(flags & Qt::WindowDoesNotAcceptFocus);
  EXPECT_TRUE(widget->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(widget->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_FALSE(widget->isActiveWindow());

  const QImage image = widget->grab().toImage();
  // 20 is less than the 28 left free beside the text, and 28 is half the height.
  const QColor middle = image.pixelColor(20, 28);  // left of the text, inside the rounding
  EXPECT_NEAR(middle.redF(), 0.05, 0.02);
  EXPECT_NEAR(middle.greenF(), 0.58, 0.02);
  EXPECT_NEAR(middle.blueF(), 0.53, 0.02);
  EXPECT_LT(image.pixelColor(0, 0).alpha(), 40);  // the corner is cut away
  int lightest = 0;                               // white text in the middle
  // Where the strokes fall depends on the font, so a block of pixels is searched and one nearly
  // white pixel is enough.
  for (int x = 120; x < 180; ++x) {
    for (int y = 18; y < 38; ++y) lightest = std::max(lightest, image.pixelColor(x, y).lightness());
  }
  EXPECT_GT(lightest, 230);

  window->hide();
  EXPECT_FALSE(shownOverlay());
}

// Only the queue and the overlays are Qt's here; the queue's timer is what takes the overlay away.
TEST(QtOverlay, TheModeSwitchOverlayHidesAfterItsTime) {
  testing::TempHome home;
  testing::TestPlatform test(home.environment());
  QObject context;
  QtMainQueue queue(&context);
  QtOverlays overlays;
  Platform platform{test.system,       test.clock,   queue,          test.alerts,
                    test.application,  test.sharing, test.loginItem, test.hotKeys,
                    test.folderEvents, overlays,     test.texts};
  const auto controller = AppDelegate::create(platform);
  // What the overlay shows for each mode: its colour, and white text.
  const auto shows = [](OverlayWidget* widget, QColor colour) {
    const QImage image = widget->grab().toImage();
    const QColor left = image.pixelColor(20, widget->height() / 2);
    EXPECT_NEAR(left.redF(), colour.redF(), 0.02);
    EXPECT_NEAR(left.greenF(), colour.greenF(), 0.02);
    EXPECT_NEAR(left.blueF(), colour.blueF(), 0.02);
    int lightest = 0;
    // The middle third of the middle row, scaled to the widget because the two texts differ in
    // width.
    for (int x = widget->width() / 3; x < widget->width() * 2 / 3; ++x) {
      lightest = std::max(lightest, image.pixelColor(x, widget->height() / 2).lightness());
    }
    EXPECT_GT(lightest, 230);
  };
  // The menu is built anew for each switch, and its fourth item changes to the other mode. The app
  // starts in batch mode, so the first switch leads to single.
  const auto switchMode = [&] { controller->applicationDockMenu().items[3].choose(); };
  switchMode();
  ASSERT_TRUE(shownOverlay());
  EXPECT_EQ(shownOverlay()->overlay().text, "Single mode: AirDrop pops up per shot");
  shows(shownOverlay(), QColor::fromRgbF(0.05f, 0.58f, 0.53f));
  switchMode();
  OverlayWidget* widget = shownOverlay();
  ASSERT_TRUE(widget);
  EXPECT_EQ(widget->overlay().text, "Batch mode: click the icon to send all");
  shows(widget, QColor::fromRgbF(0.39f, 0.40f, 0.95f));
  // It goes by itself 1.4 s after it was shown (later on a busy machine, never earlier).
  QElapsedTimer shown;
  // Started a moment after the overlay appeared, so it can read slightly less than the full time;
  // the bound below leaves 10 ms for that.
  shown.start();
  EXPECT_TRUE(spinUntil([] { return shownOverlay() == nullptr; }, 10000));
  EXPECT_GE(shown.elapsed(), 1390);
}

TEST(QtApplication, TheStatusIconShowsTheModesImage) {
  testing::TempHome home;
  testing::TestPlatform test(home.environment());
  QtApplication application({TAVRIN_SOURCE_RESOURCES});
  Platform platform{test.system,       test.clock,    test.mainQueue, test.alerts,
                    application,       test.sharing,  test.loginItem, test.hotKeys,
                    test.folderEvents, test.overlays, test.texts};
  const auto controller = AppDelegate::create(platform);
  // Brought to one pixel format, so that the comparison is about the picture and not how it was
  // stored.
  const auto pixels = [](const QIcon& icon) {
    return icon.pixmap(32).toImage().convertToFormat(QImage::Format_ARGB32);
  };
  const QIcon single(QString(TAVRIN_SOURCE_RESOURCES) + "/sizes/icon-single-32.png");
  const QIcon multi(QString(TAVRIN_SOURCE_RESOURCES) + "/sizes/icon-multi-32.png");
  controller->applicationDidFinishLaunching();
  EXPECT_EQ(pixels(application.iconImage()), pixels(multi));
  EXPECT_EQ(application.toolTip(), "Tavrin — batch, last 5 minutes");
  controller->applicationDockMenu().items[3].choose();  // to single mode
  EXPECT_EQ(pixels(application.iconImage()), pixels(single));
  // rfind with position 0 tests for a prefix: the rest of the tip is left open.
  EXPECT_EQ(application.toolTip().toStdString().rfind("Tavrin — single", 0), 0u);

  // The delegate is set before the refresh, which needs it for the menu's contents.
  application.setDelegate(controller.get());
  application.refreshDockMenu();
  ASSERT_EQ(application.dockMenu().actions().size(), 7);
  // The label names the mode it leads to, and the app is in single mode by now.
  EXPECT_EQ(application.dockMenu().actions()[3]->text(), "Switch to batch (send a bunch at once)");
  EXPECT_FALSE(application.resourcePath("icon-missing", "png"));
}

TEST(QtApplication, TheStatusIconIsDrawnForEachPanelSizeAndTakesItsThemeName) {
  const QString resources = TAVRIN_SOURCE_RESOURCES;
  const QFileInfo file(resources + "/icon-multi.png");
  const QIcon icon = iconWithSizes(file, QPixmap(file.filePath()));
  EXPECT_TRUE(icon.name().isEmpty());  // no theme has it here
  for (const int size : {16, 22, 24, 32, 48}) {
    const QImage drawn(resources + "/sizes/icon-multi-" + QString::number(size) + ".png");
    // A file that failed to load would have an empty size and stop the test here, before its
    // pixels are compared.
    ASSERT_EQ(drawn.size(), QSize(size, size));
    // The picture drawn for the size, not the large one scaled down.
    EXPECT_EQ(icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied))
        << size;
  }
  // Larger than the sizes drawn above. QIcon does not enlarge a pixmap, so getting 128 shows that
  // the large picture is in the icon too.
  EXPECT_EQ(icon.pixmap(128).size(), QSize(128, 128));

  // Installed into an icon theme, the icon goes by its theme name.
  testing::TempHome home;
  // The smallest theme that will do: one folder, for icons of 22 pixels.
  home.write("icons/hicolor/index.theme",
             "[Icon Theme]\nName=Hicolor\nDirectories=22x22/apps\n\n[22x22/apps]\nSize=22\n"
             "Type=Fixed\n");
  const QString themed = QString::fromStdString(home.mkdir("icons/hicolor/22x22/apps"));
  // The file's name without its ending is the theme name expected below.
  ASSERT_TRUE(QFile::copy(resources + "/sizes/icon-multi-22.png", themed + "/tavrin-multi.png"));
  // The search paths and the theme name hold for the whole process, so they are kept here and put
  // back for the tests that follow.
  const QStringList searchPaths = QIcon::themeSearchPaths();
  const QString themeName = QIcon::themeName();
  QIcon::setThemeSearchPaths({QString::fromStdString(home.path("icons"))});
  QIcon::setThemeName("hicolor");
  // EXPECT and not ASSERT: a failure must not skip the two lines that restore the theme.
  EXPECT_EQ(iconWithSizes(file, QPixmap(file.filePath())).name(), "tavrin-multi");
  QIcon::setThemeSearchPaths(searchPaths);
  QIcon::setThemeName(themeName);
}

}  // namespace
}  // namespace tavrin
