// The send window under real events: it sends only what the user chose, shows what it will
// send, and asks its questions in Tavrin's look.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QStyleFactory>
#include <filesystem>
#include <fstream>

#include "nearby/window/device_window.h"
#include "nearby/window/thumbnail_list.h"
#include "tests/qt/qt_wait.h"
#include "tests/temp_home.h"

namespace tavrin {
namespace {

using testing::spin;
using testing::spinUntil;
using testing::TempHome;

// A name that holds a line separator, an override or isolates of its own is one row, and
// Tavrin's words after it read as they are: the name is shown isolated, its controls as spaces.
TEST(DeviceWindow, EachNameIsOneRowAndLeavesTheWordsAroundItAlone) {
  DeviceWindow window(
      {"/nonexistent/a.png"}, [](const NearbyDevice&) {}, [] {});
  window.setDevices({{"a", "Pixel 8 (Pixel) \u2014 LocalSend\u2028Galaxy S24", "LocalSend"},
                     {"b", "\u202EDevil Phone", "LocalSend"},
                     {"c", "x\u2066y\u2069\u2029z", "Bluetooth"}});
  auto* list = window.findChild<QListWidget*>("devices");
  ASSERT_EQ(list->count(), 3);
  const std::string rows[] = {
      "\u2068Pixel 8 (Pixel) \u2014 LocalSend Galaxy S24\u2069 \u2014 LocalSend",
      "\u2068Devil Phone\u2069 \u2014 LocalSend",
      "\u2068x y  z\u2069 \u2014 Bluetooth",
  };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list->item(i)->text().toStdString(), rows[i]) << i;
}

TEST(DeviceWindow, AStrayKeyNeverSendsAndPeersNamesAreNotMarkup) {
  std::vector<std::string> sentTo;
  DeviceWindow window(
      {"/nonexistent/a.png"}, [&](const NearbyDevice& device) { sentTo.push_back(device.id); },
      [] {});
  const std::string evil = "<h1 style='color:red'>Evil</h1><img src='/etc/x.png'>";
  window.setDevices({{"phone", "Pixel", "KDE Connect"}, {"evil", evil, "Bluetooth"}});
  window.show();
  auto* list = window.findChild<QListWidget*>("devices");
  auto* send = window.findChild<QPushButton*>("send");
  auto* cancel = window.findChild<QPushButton*>("cancel");
  ASSERT_TRUE(list && send && cancel);
  EXPECT_TRUE(list->selectedItems().isEmpty()) << "no device is chosen for the user";
  EXPECT_FALSE(send->isEnabled());
  for (QPushButton* button : {send, cancel}) {
    EXPECT_FALSE(button->isDefault() || button->autoDefault()) << button->text().toStdString();
  }
  // Typing in the list (type-ahead) and Return anywhere choose and send nothing.
  list->setFocus();
  for (QWidget* target : {static_cast<QWidget*>(list), static_cast<QWidget*>(&window)}) {
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_P, Qt::NoModifier, "p");
    QApplication::sendEvent(target, &letter);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
  }
  spin(20);
  EXPECT_TRUE(list->selectedItems().isEmpty());
  EXPECT_FALSE(send->isEnabled());
  EXPECT_TRUE(sentTo.empty());

  list->setCurrentRow(1);  // the user picks a device
  window.setDevices({{"phone", "Pixel", "KDE Connect"}, {"evil", evil, "Bluetooth"}});
  EXPECT_EQ(list->selectedItems().value(0), list->item(1)) << "a refresh keeps the choice";
  ASSERT_TRUE(send->isEnabled());
  send->click();
  EXPECT_EQ(sentTo, std::vector<std::string>{"evil"});
  auto* status = window.findChild<QLabel*>("status");
  EXPECT_EQ(status->textFormat(), Qt::PlainText);
  EXPECT_TRUE(status->text().contains("<h1 style='color:red'>"));
}

// The code to compare stands on a line of its own, in large digits under the line that names the
// device, while the person decides; it goes once the files go up.
TEST(DeviceWindow, TheCodeToCompareIsLargeOnALineOfItsOwn) {
  DeviceWindow window(
      {"/nonexistent/a.png"}, [](const NearbyDevice&) {}, [] {});
  window.setDevices({{"phone", "Pixel <b>8</b>", "Quick Share"}});
  window.show();
  auto* code = window.findChild<QLabel*>("code");
  auto* caption = window.findChild<QLabel*>("code caption");
  auto* status = window.findChild<QLabel*>("status");
  ASSERT_TRUE(code && caption && status);
  EXPECT_FALSE(code->isVisible()) << "a code before there is one";
  window.showProgress({0, 1, 0, "Waiting for Pixel <b>8</b> to accept…", "4679",
                       "Check that Pixel <b>8</b> shows this code:"});
  EXPECT_TRUE(code->isVisible());
  EXPECT_EQ(code->text(), "4679");
  EXPECT_EQ(caption->text(), "Check that Pixel <b>8</b> shows this code:");
  EXPECT_EQ(caption->textFormat(), Qt::PlainText);
  EXPECT_GE(code->fontInfo().pixelSize(), 2 * status->fontInfo().pixelSize());
  EXPECT_GE(code->width(), code->sizeHint().width()) << "the code does not fit";
  EXPECT_EQ(status->text(), "Waiting for Pixel <b>8</b> to accept…");
  window.showProgress({0, 1, 0.5});
  EXPECT_FALSE(code->isVisible()) << "the code stayed while the files go up";
}

TEST(DeviceWindow, ADeviceThatAppearsAfterItOpensIsChosenWithSpaceAsOneThatWasThere) {
  for (const bool later : {false, true}) {
    std::vector<std::string> sentTo;
    DeviceWindow window(
        {"/nonexistent/a.png"}, [&](const NearbyDevice& device) { sentTo.push_back(device.id); },
        [] {});
    const std::vector<NearbyDevice> phone{{"phone", "Pixel 8", "LocalSend"}};
    if (!later) window.setDevices(phone);
    window.show();
    auto* list = window.findChild<QListWidget*>("devices");
    ASSERT_TRUE(list);
    list->setFocus();
    if (later) window.setDevices(phone);
    window.setDevices(phone);  // heard from again
    EXPECT_TRUE(list->selectedItems().isEmpty())
        << "nothing chosen before the key, later=" << later;
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(list, &space);
    EXPECT_EQ(list->selectedItems().value(0), list->item(0)) << "later=" << later;
    EXPECT_TRUE(window.findChild<QPushButton*>("send")->isEnabled()) << "later=" << later;
    EXPECT_TRUE(sentTo.empty()) << "choosing is not sending";
  }
}

// The style of a desktop whose dialog buttons carry icons (as the X11 desktops' themes give).
class IconButtonsStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 1;
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

TEST(DeviceWindow, ItsQuestionsLookLikeTavrinsAlertsAndOpenOverIt) {
  DeviceWindow window(
      {"/nonexistent/a.png"}, [](const NearbyDevice&) {}, [] {});
  const QString before = QApplication::style()->name();
  QApplication::setStyle(new IconButtonsStyle);
  struct Restore {
    QString name;
    ~Restore() { QApplication::setStyle(QStyleFactory::create(name)); }
  } restore{before};
  window.offerAddByAddress([](const std::string&, auto) {});
  window.show();
  window.move(40, 500);  // low on the screen: the question must still fit
  testing::spin(50);
  window.findChild<QPushButton*>("add by address")->click();
  window.askForPin({"Pixel 8", false}, [](std::optional<std::string>) {});
  QInputDialog* pin = nullptr;
  ASSERT_TRUE(testing::spinUntil([&] {
    for (auto* d : window.findChildren<QInputDialog*>())
      if (d->isVisible() && d->windowTitle().contains("PIN")) pin = d;
    return pin != nullptr;
  }));
  const QRect screen = window.screen()->availableGeometry();
  for (QInputDialog* ask : window.findChildren<QInputDialog*>()) {
    if (!ask->isVisible()) continue;
    SCOPED_TRACE(ask->windowTitle().toStdString());
    const auto buttons = ask->findChildren<QAbstractButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    for (QAbstractButton* button : buttons) {
      EXPECT_TRUE(button->icon().isNull()) << button->text().toStdString();
      EXPECT_FALSE(button->text().contains('&')) << button->text().toStdString();
    }
    EXPECT_TRUE(screen.contains(ask->frameGeometry())) << "not whole on the screen";
    // (Each centre is rounded to a whole pixel.)
    EXPECT_LE(std::abs(ask->frameGeometry().center().x() - window.frameGeometry().center().x()), 2);
  }
}

TEST(DeviceWindow, ShowsWhatItWillSendOldestFirstWithASmallPictureOfEach) {
  TempHome home;
  std::vector<std::string> paths;
  const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
  for (int i = 0; i < 3; ++i) {
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(colours[i]);
    paths.push_back(home.path("Screenshot " + std::to_string(i) + ".png"));
    ASSERT_TRUE(image.save(QString::fromStdString(paths.back())));
  }
  DeviceWindow window(
      paths, [](const NearbyDevice&) {}, [] {});
  auto* files = window.findChild<ThumbnailList*>("files");
  ASSERT_TRUE(files);
  ASSERT_EQ(files->count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(files->item(i)->text().toStdString(), "Screenshot " + std::to_string(i) + ".png");
  }
  ASSERT_TRUE(spinUntil([&] { return files->thumbnailsShown() == 3; }, 10000));
  for (int i = 0; i < 3; ++i) {
    const QImage shown = files->item(i)->icon().pixmap(ThumbnailList::kSize).toImage();
    EXPECT_LE(shown.width(), ThumbnailList::kSize);
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), colours[i]) << i;
  }
}

// A huge PNG is read row by row, never whole, so it gets its picture; another format that
// would be whole in memory does not, nor does a FIFO (which would hold a worker) or a link
// (to a picture that is not the screenshot).
TEST(DeviceWindow, WhatCannotBeShownGetsAVisibleMarkAndAHugePngIsStillShown) {
  TempHome home;
  const std::vector<std::string> paths{
      home.write("Not a picture.png", "plain text"),
      home.path("Screenshot 8K.bmp"),
      home.path("A FIFO.png"),
      home.path("A link.png"),
      home.path("Screenshot 8K.png"),
  };
  ASSERT_EQ(::mkfifo(paths[2].c_str(), 0600), 0);
  // 7680 × 4320 would take 132 MB decoded (one bit per pixel on disk: small to make).
  QImage huge(7680, 4320, QImage::Format_Mono);
  huge.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  huge.fill(1);
  ASSERT_TRUE(huge.save(QString::fromStdString(paths[1]), "bmp"));
  ASSERT_TRUE(huge.save(QString::fromStdString(paths[4]), "png"));
  std::filesystem::create_symlink(paths[4], paths[3]);
  DeviceWindow window(
      paths, [](const NearbyDevice&) {}, [] {});
  auto* files = window.findChild<ThumbnailList*>("files");
  ASSERT_TRUE(spinUntil([&] { return files->picturesMade() == 5; }, 20000));
  EXPECT_EQ(files->noPreviews(), 4);
  for (int i = 0; i < 4; ++i) {
    const QImage mark = files->item(i)->icon().pixmap(ThumbnailList::kSize).toImage();
    // Not blank: the mark's grey is there.
    EXPECT_EQ(mark.pixelColor(mark.width() / 2, mark.height() / 2 - 6).alpha(), 255) << i;
    EXPECT_EQ(files->item(i)->toolTip(), "No preview");
  }
  EXPECT_EQ(files->thumbnailsShown(), 1);
  const QImage shown = files->item(4)->icon().pixmap(ThumbnailList::kSize).toImage();
  EXPECT_EQ(shown.pixelColor(32, 32), QColor(Qt::white));
}

// Send (the window stays, showing the progress) and Cancel each stop the pictures' work: the
// cores are the send's, and nothing is written to the cache for a window that is done.
TEST(DeviceWindow, SendOrCancelStopsThePicturesWork) {
  TempHome home;
  QImage image(1920, 1080, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  std::vector<std::string> paths;
  for (int i = 0; i < 300; ++i) {
    paths.push_back(home.path("Screenshot " + std::to_string(i) + ".png"));
    if (i == 0) {
      ASSERT_TRUE(image.save(QString::fromStdString(paths.back())));
    } else {
      std::filesystem::copy_file(paths.front(), paths.back());
    }
  }
  for (const bool send : {true, false}) {
    SCOPED_TRACE(send ? "Send" : "Cancel");
    DeviceWindow window(
        paths, [](const NearbyDevice&) {}, [] {});
    window.setDevices({{"phone", "Pixel", "KDE Connect"}});
    window.show();
    auto* files = window.findChild<ThumbnailList*>("files");
    ASSERT_TRUE(spinUntil([&] { return files->picturesMade() >= 1; }, 10000));
    if (send) {
      window.findChild<QListWidget*>("devices")->setCurrentRow(0);
      window.findChild<QPushButton*>("send")->click();
    } else {
      window.findChild<QPushButton*>("cancel")->click();
    }
    spin(300);  // what was in flight when it stopped has come back, or never will
    const int made = files->picturesMade();
    spin(500);
    EXPECT_EQ(files->picturesMade(), made);
    EXPECT_LT(made, 300);
  }
}

TEST(DeviceWindow, ABatchOfHundredsOpensAtOnceAndFillsIn) {
  TempHome home;
  QImage image(800, 600, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  std::vector<std::string> paths;
  for (int i = 0; i < 500; ++i) {
    paths.push_back(home.path("Screenshot " + std::to_string(i) + ".png"));
    if (i == 0) {
      ASSERT_TRUE(image.save(QString::fromStdString(paths.back())));
    } else {
      std::filesystem::copy_file(paths.front(), paths.back());
    }
  }
  DeviceWindow window(
      paths, [](const NearbyDevice&) {}, [] {});
  auto* files = window.findChild<ThumbnailList*>("files");
  EXPECT_EQ(files->count(), 500);  // every name at once; the pictures follow
  window.show();
  // Three whole rows in view, each as tall as its picture, before and after the pictures.
  const auto rowsFit = [&] {
    const QRect row = files->visualItemRect(files->item(0));
    return row.height() >= ThumbnailList::kSize &&
           files->viewport()->rect().contains(files->visualItemRect(files->item(2))) &&
           !files->viewport()->rect().intersects(files->visualItemRect(files->item(3)));
  };
  EXPECT_TRUE(rowsFit());
  // The rows in view get their pictures first; then the rows near them, up to the bound.
  const auto pictured = [&](int row) {
    return files->item(row)->icon().pixmap(ThumbnailList::kSize).toImage().pixelColor(32, 32) ==
           QColor(Qt::darkCyan);
  };
  ASSERT_TRUE(spinUntil([&] { return pictured(0) && pictured(1) && pictured(2); }, 20000));
  EXPECT_LT(files->thumbnailsShown(), 500) << "the rows in view waited for all of them";
  ASSERT_TRUE(
      spinUntil([&] { return files->picturesHeld() == ThumbnailList::kMaxPictures; }, 60000));
  EXPECT_FALSE(pictured(499)) << "past the bound, far from the view";
  EXPECT_TRUE(rowsFit());
  // Scrolled to the end: the rows there get theirs, and the far ones give theirs back.
  files->scrollToBottom();
  ASSERT_TRUE(spinUntil([&] { return pictured(497) && pictured(498) && pictured(499); }, 20000));
  spin(500);
  EXPECT_LE(files->picturesHeld(), ThumbnailList::kMaxPictures);
  EXPECT_FALSE(pictured(0));
}

}  // namespace
}  // namespace tavrin
