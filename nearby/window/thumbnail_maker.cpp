#include "nearby/window/thumbnail_maker.h"

#include <QImageReader>

#include "nearby/open_shot.h"
#include "nearby/window/png_thumbnail.h"

namespace tavrin {
namespace {

constexpr int kSide = ThumbnailCache::kNormal;

// Anything but a PNG: JPEG reads at the small size directly, others whole, then scaled.
QImage readOtherFormat(QFile& file) {
  if (!file.seek(0)) return {};
  QImageReader reader(&file);
  reader.setAutoTransform(true);
  reader.setAllocationLimit(static_cast<int>(kMaxWholeDecodeBytes / (1024 * 1024)));
  const QSize full = reader.size();
  const bool jpeg = reader.format() == "jpeg";
  if (full.isValid() && jpeg) reader.setScaledSize(full.scaled(kSide, kSide, Qt::KeepAspectRatio));
  if (full.isValid() && !jpeg && qint64{full.width()} * full.height() * 4 > kMaxWholeDecodeBytes)
    return {};
  QImage image = reader.read();
  if (image.isNull()) return image;
  // (A one-colour picture may come as a one-bit image, which smooth scaling dithers.)
  if (image.depth() < 8) image = image.convertToFormat(QImage::Format_ARGB32);
  if (image.width() > kSide || image.height() > kSide) {
    image = image.scaled(kSide, kSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  return image;
}

}  // namespace

MadeThumbnail makeThumbnail(const QString& path, const ThumbnailCache& cache,
                            const std::atomic<bool>& stop) {
  MadeThumbnail made;
  const auto before = thumbnailStamp(path);
  if (!before) return made;
  if (auto cached = cache.read(*before)) {
    made.picture = std::move(*cached);
    made.fromCache = true;
    return made;
  }
  // Opened once, not through a link and never a FIFO (which would hold the worker), and read
  // only through that: the folder is anyone's to change meanwhile.
  const auto file = openShot(path.toStdString());
  if (!file) return made;
  switch (pngThumbnail(*file, kSide, stop, made.picture)) {
    case PngThumbnailResult::made:
      break;
    case PngThumbnailResult::stopped:
      made.stopped = true;
      return made;
    case PngThumbnailResult::broken:
      return made;
    case PngThumbnailResult::notPng:
      made.picture = readOtherFormat(*file);
      break;
  }
  if (stop.load()) {
    made.stopped = true;
    return made;
  }
  // A file that changed while it was read may show a mixture: it is shown, never cached.
  if (!made.picture.isNull() && thumbnailStamp(path) == before) cache.write(*before, made.picture);
  return made;
}

}  // namespace tavrin
