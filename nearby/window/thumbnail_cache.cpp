/*
 * Looks up and stores small pictures of files in a shared folder, through the PNG functions that
 * carry text keys. A stamp of URI, modification time and size ties a picture to one state of a
 * file: the URI's MD5 names the entry, and the keys inside decide whether it still applies.
 * Reading tries both sizes and skips what does not match; writing fills a temporary file and
 * renames it into place, so readers see the old entry or the complete new one.
 */
#include "nearby/window/thumbnail_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QUrl>
#include <cerrno>
#include <charconv>
#include <map>

#include "nearby/window/png_thumbnail.h"

namespace tavrin {
namespace {

// A thumbnail file is small: a large one at 256 px is well under a megabyte.
constexpr qint64 kMaxThumbnailFileBytes = 4 * 1024 * 1024;

// Closes the descriptor on every return path of write. Copying is ruled out because two owners
// would close the same number twice.
struct Descriptor {
  explicit Descriptor(int fd) : fd(fd) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  bool valid() const { return fd >= 0; }
  int fd;
};

}  // namespace

std::optional<ThumbnailStamp> thumbnailStamp(const QString& path) {
  const QFileInfo info(path);
  // isFile follows links, so a link to a regular file passes the first test and needs the second
  // to be refused.
  if (!info.isFile() || info.isSymLink()) return std::nullopt;
  return ThumbnailStamp{QString::fromUtf8(QUrl::fromLocalFile(info.absoluteFilePath()).toEncoded()),
                        info.lastModified().toSecsSinceEpoch(), info.size()};
}

ThumbnailCache::ThumbnailCache(QString folder) : folder_(std::move(folder)) {
  if (folder_.isEmpty()) {
    folder_ =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/thumbnails";
  }
}

QString ThumbnailCache::pathFor(const ThumbnailStamp& file, const char* size) const {
  const QByteArray md5 = QCryptographicHash::hash(file.uri.toUtf8(), QCryptographicHash::Md5);
  return folder_ + "/" + size + "/" + QString::fromLatin1(md5.toHex()) + ".png";
}

std::optional<QImage> ThumbnailCache::read(const ThumbnailStamp& file) const {
  for (const auto& [size, side] : {std::pair{"normal", kNormal}, std::pair{"large", kLarge}}) {
    const QString path = pathFor(file, size);
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxThumbnailFileBytes) continue;
    QImage picture;
    std::map<std::string, std::string> keys;
    if (!readSmallPng(path, side, picture, keys)) continue;
    const auto key = [&](const char* name) {
      const auto it = keys.find(name);
      return it == keys.end() ? std::optional<std::string>() : it->second;
    };
    // Takes the text only when all of it is a number that fits: "12" gives 12, while "12a",
    // "12.5", an empty text or an overflow gives nothing.
    const auto number = [](const std::optional<std::string>& text) {
      qint64 value = 0;
      if (!text) return std::optional<qint64>();
      const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
      if (error != std::errc() || end != text->data() + text->size())
        return std::optional<qint64>();
      return std::optional<qint64>(value);
    };
    // A missing or unreadable key compares as nothing, which differs from any value, so the entry
    // is refused and the next size gets its turn.
    if (key("Thumb::URI") != file.uri.toStdString() || number(key("Thumb::MTime")) != file.mtime)
      continue;
    // The size key may be absent, but one that is there has to parse and match.
    if (key("Thumb::Size") && number(key("Thumb::Size")) != file.size) continue;
    return picture;
  }
  return std::nullopt;
}

bool ThumbnailCache::write(const ThumbnailStamp& file, const QImage& picture) const {
  if (picture.isNull() || picture.width() > kNormal || picture.height() > kNormal) return false;
  const QString path = pathFor(file, "normal");
  if (!QDir().mkpath(QFileInfo(path).path())) return false;
  // Every step from the cache's folder on its descriptors, none through a link: a link planted
  // at the entry or at its folder would otherwise have a file of the user's written over. (The
  // cache's folder itself may be a link the user made.)
  const Descriptor cache(
      ::open(QFile::encodeName(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!cache.valid()) return false;
  const Descriptor normal(
      ::openat(cache.fd, "normal", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!normal.valid()) return false;
  // The folders are the user's alone, as the standard asks.
  ::fchmod(cache.fd, 0700);
  ::fchmod(normal.fd, 0700);
  const QByteArray entry = QFile::encodeName(QFileInfo(path).fileName());
  QByteArray temporary;
  int fd = -1;
  // O_EXCL makes the open fail when the name is taken, and only then is another random name tried,
  // up to 16 in all. The file lies in the entry's own folder, so the rename stays within one file
  // system.
  for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
    temporary = "." + entry + "." +
                QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
    fd = ::openat(normal.fd, temporary.constData(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  QFile out;
  // Once opened, QFile owns the descriptor and closes it; after a failure it is still this
  // function's to close.
  const bool opened = out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
  if (!opened) ::close(fd);
  // The order counts: flush hands Qt's buffered bytes to the system, fsync then puts them on disk,
  // and only after both may the rename make the file visible under the entry's name.
  const bool written = opened &&
                       writePng(out, picture,
                                {{"Thumb::URI", file.uri.toStdString()},
                                 {"Thumb::MTime", std::to_string(file.mtime)},
                                 {"Thumb::Size", std::to_string(file.size)},
                                 {"Software", "Tavrin"}}) &&
                       out.flush() && ::fsync(fd) == 0;
  out.close();
  // A rename replaces whatever held the entry's name, a link too, and never its target.
  if (!written || ::renameat(normal.fd, temporary.constData(), normal.fd, entry.constData()) != 0) {
    ::unlinkat(normal.fd, temporary.constData(), 0);
    return false;
  }
  return true;
}

}  // namespace tavrin
