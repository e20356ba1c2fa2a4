/*
 * Finds and stores small PNG pictures of files in a thumbnail folder that other programs may
 * share. A stamp of URI, modification time and size ties a picture to its file: the URI gives the
 * picture's path, and text keys inside the PNG show whether it still matches. read and write must
 * therefore be given stamps made the same way, by thumbnailStamp.
 */
#include "nearby/thumbnail_cache.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <charconv>
#include <map>

#include "nearby/png_thumbnail.h"

namespace tavrin {
namespace {

// A thumbnail file is small: a large one at 256 px is well under a megabyte.
constexpr qint64 kMaxThumbnailFileBytes = 4 * 1024 * 1024;

}  // namespace

std::optional<ThumbnailStamp> thumbnailStamp(const QString& path) {
  const QFileInfo info(path);
  // isFile() follows links, so a link to a regular file needs the second test to be refused.
  if (!info.isFile() || info.isSymLink()) return std::nullopt;
  // The encoded form matters, because its bytes are hashed into the file name: a space must be %20
  // here, or another name results.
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
  // The smaller picture is tried first; one that is missing, unreadable or stale only moves the
  // search on to the large one.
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
    // The whole text must be a number: "120" gives 120, while "120s" and an empty text give
    // nothing.
    const auto number = [](const std::optional<std::string>& text) {
      qint64 value = 0;
      if (!text) return std::optional<qint64>();
      const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
      if (error != std::errc() || end != text->data() + text->size())
        return std::optional<qint64>();
      return std::optional<qint64>(value);
    };
    // A missing key compares unequal to any value, so a picture without its URI or time is
    // rejected.
    if (key("Thumb::URI") != file.uri.toStdString() || number(key("Thumb::MTime")) != file.mtime)
      continue;
    // The size may be absent, but one that is present must be readable and equal.
    if (key("Thumb::Size") && number(key("Thumb::Size")) != file.size) continue;
    return picture;
  }
  return std::nullopt;
}

// Stores only the normal size and refuses a larger picture instead of scaling it.
bool ThumbnailCache::write(const ThumbnailStamp& file, const QImage& picture) const {
  if (picture.isNull() || picture.width() > kNormal || picture.height() > kNormal) return false;
  const QString path = pathFor(file, "normal");
  // The folders are the user's alone, as the standard asks.
  if (!QDir().mkpath(QFileInfo(path).path())) return false;
  // Set on each write, so folders that existed before get these permissions too.
  for (const QString& folder : {folder_, folder_ + "/normal"}) {
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  QSaveFile out(path);  // a temporary beside it, renamed over it once whole
  if (!out.open(QIODevice::WriteOnly)) return false;
  // Set before any content is written, so the picture is never readable by others under its final
  // name.
  out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (!writePng(out, picture,
                {{"Thumb::URI", file.uri.toStdString()},
                 {"Thumb::MTime", std::to_string(file.mtime)},
                 {"Thumb::Size", std::to_string(file.size)},
                 {"Software", "Tavrin"}})) {
    // Drops the temporary, so a thumbnail already at this path stays as it was.
    out.cancelWriting();
    return false;
  }
  return out.commit();
}

}  // namespace tavrin
