// The desktop's shared thumbnail cache (freedesktop's Thumbnail Managing Standard): file
// managers and screenshot tools keep small pictures of files in ~/.cache/thumbnails, named by
// the MD5 of the file's URI. One is used only when its URI and modification time are the
// file's; one Tavrin makes is written there the same way, so each reads what the other made.
#pragma once

#include <QImage>
#include <QString>
#include <optional>

namespace tavrin {

// A file as the cache knows it.
struct ThumbnailStamp {
  QString uri;       // file:///…, percent-encoded
  qint64 mtime = 0;  // seconds since 1970
  qint64 size = 0;
  bool operator==(const ThumbnailStamp&) const = default;
};

// The stamp of a regular file now; nothing for anything else.
std::optional<ThumbnailStamp> thumbnailStamp(const QString& path);

class ThumbnailCache {
 public:
  static constexpr int kNormal = 128;  // normal/: the longer side at most this
  static constexpr int kLarge = 256;   // large/

  // The cache under `folder` ($XDG_CACHE_HOME/thumbnails when empty).
  explicit ThumbnailCache(QString folder = {});
  const QString& folder() const { return folder_; }

  // The cached picture of the file (normal, else large), or nothing when there is none that is
  // valid: another file's, older than the file, damaged, or larger than a thumbnail can be.
  std::optional<QImage> read(const ThumbnailStamp& file) const;
  // Writes `picture` (at most kNormal a side) as the file's normal thumbnail: whole or not at
  // all, readable by the user alone. Returns whether it was written.
  bool write(const ThumbnailStamp& file, const QImage& picture) const;

  QString pathFor(const ThumbnailStamp& file, const char* size) const;

 private:
  QString folder_;
};

}  // namespace tavrin
