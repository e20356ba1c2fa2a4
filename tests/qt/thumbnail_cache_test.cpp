// The desktop's thumbnail cache as the send window uses it: a valid entry is taken instead of
// reading the file, anything else is ignored (and replaced), and what Tavrin makes is written
// as the standard asks, so that file managers take it too.
#include "nearby/window/thumbnail_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <filesystem>

#include "nearby/window/png_thumbnail.h"
#include "nearby/window/thumbnail_list.h"
#include "tests/qt/qt_wait.h"
#include "tests/temp_home.h"

namespace tavrin {
namespace {

using testing::spinUntil;
using testing::TempHome;

class ThumbnailCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QImage red(1920, 1080, QImage::Format_RGB32);
    red.fill(Qt::red);
    // A name that needs escaping in its URI, as screenshots' names do.
    shot = QString::fromStdString(home.path("Shots/Screenshot from 2027-01-01 10:00:00 ü.png"));
    QDir().mkpath(QFileInfo(shot).path());
    ASSERT_TRUE(red.save(shot));
    stamp = *thumbnailStamp(shot);
  }
  // What a file manager would have written for the file: a magenta picture with these keys.
  void cacheAs(const QString& uri, qint64 mtime, const char* size = "normal", int side = 128) {
    const QString path = cache.pathFor(ThumbnailStamp{uri, 0, 0}, size);
    QDir().mkpath(QFileInfo(path).path());
    QImage magenta(side, side * 9 / 16, QImage::Format_RGB32);
    magenta.fill(Qt::magenta);
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_TRUE(
        writePng(out, magenta,
                 {{"Thumb::URI", uri.toStdString()}, {"Thumb::MTime", std::to_string(mtime)}}));
  }
  // The colour that the send window shows for the file, once it is made.
  QColor shown() {
    ThumbnailList list({shot.toStdString()}, nullptr, cache);
    EXPECT_TRUE(spinUntil([&] { return list.picturesMade() == 1; }, 10000));
    fromCache = list.fromCache();
    return list.item(0)->icon().pixmap(ThumbnailList::kSize).toImage().pixelColor(32, 32);
  }

  TempHome home;
  ThumbnailCache cache{QString::fromStdString(home.path(".cache/thumbnails"))};
  QString shot;
  ThumbnailStamp stamp;
  int fromCache = 0;
};

TEST_F(ThumbnailCacheTest, TheUriIsTheFilesEscapedAndTheNameItsMd5) {
  EXPECT_EQ(stamp.uri, QString::fromUtf8(QUrl::fromLocalFile(shot).toEncoded()));
  EXPECT_TRUE(stamp.uri.endsWith("Screenshot%20from%202027-01-01%2010:00:00%20%C3%BC.png"))
      << stamp.uri.toStdString();
  // (The standard's own example.)
  EXPECT_EQ(cache.pathFor({"file:///home/jens/photos/me.png", 0, 0}, "normal"),
            cache.folder() + "/normal/c6ee772d9e49320e97ec29a7eb5b1697.png");
}

TEST_F(ThumbnailCacheTest, AValidEntryIsUsedInsteadOfReadingTheFile) {
  for (const char* size : {"normal", "large"}) {
    SCOPED_TRACE(size);
    QDir(cache.folder()).removeRecursively();
    cacheAs(stamp.uri, stamp.mtime, size, size[0] == 'n' ? 128 : 256);
    EXPECT_EQ(shown(), QColor(Qt::magenta));
    EXPECT_EQ(fromCache, 1);
  }
}

// Each of these is not the file's thumbnail: the file is read, and its own replaces it.
TEST_F(ThumbnailCacheTest, AnEntryThatIsNotTheFilesIsIgnoredAndReplaced) {
  const QString entry = cache.pathFor(stamp, "normal");
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"older than the file", [&] { cacheAs(stamp.uri, stamp.mtime - 60); }},
      {"another file's", [&] { cacheAs(stamp.uri + "x", stamp.mtime); }},
      {"damaged",
       [&] {
         cacheAs(stamp.uri, stamp.mtime);
         QFile f(entry);
         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
         f.resize(f.size() / 2);
       }},
      {"larger than a thumbnail", [&] { cacheAs(stamp.uri, stamp.mtime, "normal", 1024); }},
      {"not a picture",
       [&] {
         QDir().mkpath(QFileInfo(entry).path());
         QFile f(entry);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write("Thumb::URI");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(cache.folder()).removeRecursively();
    c.make();
    EXPECT_EQ(shown(), QColor(Qt::red));
    EXPECT_EQ(fromCache, 0);
    QImage picture;
    std::map<std::string, std::string> keys;
    ASSERT_TRUE(readSmallPng(entry, 128, picture, keys));
    EXPECT_EQ(keys["Thumb::URI"], stamp.uri.toStdString());
    EXPECT_EQ(keys["Thumb::MTime"], std::to_string(stamp.mtime));
  }
}

TEST_F(ThumbnailCacheTest, WhatTavrinMakesIsWrittenTheStandardsWay) {
  EXPECT_EQ(shown(), QColor(Qt::red));
  const QString entry = cache.pathFor(stamp, "normal");
  QImage picture;
  std::map<std::string, std::string> keys;
  ASSERT_TRUE(readSmallPng(entry, 128, picture, keys));
  EXPECT_EQ(keys["Thumb::URI"], stamp.uri.toStdString());
  EXPECT_EQ(keys["Thumb::MTime"], std::to_string(stamp.mtime));
  EXPECT_EQ(keys["Thumb::Size"], std::to_string(stamp.size));
  EXPECT_EQ(picture.size(), QSize(128, 72));
  EXPECT_EQ(picture.pixelColor(64, 36), QColor(Qt::red));
  // What other programs read: the keys as text chunks of their own (as ImageMagick shows them).
  EXPECT_EQ(QImage(entry).size(), QSize(128, 72));
  struct stat facts {};
  ASSERT_EQ(::stat(QFile::encodeName(entry).constData(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(QFile::encodeName(cache.folder() + "/normal").constData(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 0777, 0700u);
  EXPECT_EQ(QDir(cache.folder() + "/normal").entryList(QDir::Files | QDir::Hidden).size(), 1)
      << "a temporary file was left";
  // The next look takes it from there.
  EXPECT_EQ(shown(), QColor(Qt::red));
  EXPECT_EQ(fromCache, 1);
}

// A link planted at the entry, or at its folder, never has a file of the user's written over:
// the entry replaces the link, and a folder that is a link is not written in.
TEST_F(ThumbnailCacheTest, AnEntryIsNeverWrittenThroughALink) {
  const std::string mine = home.write("notes.txt", "my notes");
  ::chmod(mine.c_str(), 0644);
  const QString entry = cache.pathFor(stamp, "normal");
  QDir().mkpath(cache.folder() + "/normal");
  ASSERT_TRUE(QFile::link(QString::fromStdString(mine), entry));
  EXPECT_EQ(shown(), QColor(Qt::red));
  EXPECT_EQ(TempHome::read(mine), "my notes");
  struct stat facts {};
  ASSERT_EQ(::stat(mine.c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 0777, 0644u);
  EXPECT_FALSE(QFileInfo(entry).isSymLink()) << "the link was kept";
  std::map<std::string, std::string> keys;
  QImage picture;
  EXPECT_TRUE(readSmallPng(entry, 128, picture, keys));

  QDir(cache.folder()).removeRecursively();
  QDir().mkpath(cache.folder());
  const std::string elsewhere = home.path("elsewhere");
  std::filesystem::create_directories(elsewhere);
  ::chmod(elsewhere.c_str(), 0755);
  ASSERT_TRUE(QFile::link(QString::fromStdString(elsewhere), cache.folder() + "/normal"));
  EXPECT_EQ(shown(), QColor(Qt::red));
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere)) << "written into a linked folder";
  ASSERT_EQ(::stat(elsewhere.c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 0777, 0755u);
}

// Transparency counts in the average: a half-transparent edge does not turn the colour grey,
// and an odd size is fitted whole.
TEST(PngThumbnail, AveragesPremultipliedAndFitsAnyShape) {
  TempHome home;
  const struct {
    int width, height;
    QSize expected;
  } shapes[] = {{1920, 1080, {128, 72}}, {1, 5000, {1, 128}}, {100, 50, {100, 50}}};
  for (const auto& shape : shapes) {
    QImage image(shape.width, shape.height, QImage::Format_ARGB32);
    image.fill(QColor(0, 0, 255, 255));
    for (int x = 0; x < shape.width; x += 2) {
      for (int y = 0; y < shape.height; ++y) image.setPixelColor(x, y, QColor(255, 255, 255, 0));
    }
    const QString path = QString::fromStdString(home.path("shape.png"));
    ASSERT_TRUE(image.save(path));
    std::atomic<bool> stop{false};
    QImage small;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_EQ(pngThumbnail(file, 128, stop, small), PngThumbnailResult::made);
    EXPECT_EQ(small.size(), shape.expected);
    const QColor middle = small.pixelColor(small.width() / 2, small.height() / 2);
    if (shape.width == 1) continue;      // (every pixel transparent)
    if (small.width() == shape.width) {  // not scaled: each pixel as it was
      EXPECT_EQ(small.pixelColor(0, 0).alpha(), 0);
      EXPECT_EQ(small.pixelColor(1, 0), QColor(0, 0, 255));
      continue;
    }
    EXPECT_EQ(middle.red(), 0) << "the transparent pixels' white bled in";
    EXPECT_NEAR(middle.blue(), 255, 2);
    EXPECT_NEAR(middle.alpha(), 128, 12);  // 7 or 8 of each 15 columns
  }
}

}  // namespace
}  // namespace tavrin
