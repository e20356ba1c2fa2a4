// One row's picture, made on a worker: from the desktop's thumbnail cache when it holds a valid
// one, else read from the file (a PNG row by row, never whole; another format at most one
// whole picture) and written to the cache when the file did not change meanwhile.
#pragma once

#include <QImage>
#include <QString>
#include <atomic>

#include "nearby/window/thumbnail_cache.h"

namespace tavrin {

struct MadeThumbnail {
  QImage picture;          // kNormal at most a side; null: no preview
  bool fromCache = false;  // read from the cache, not from the file
  bool stopped = false;    // `stop` was set: nothing made
};

// A picture that would take more than this whole (an 8K TIFF) is not read: "no preview".
// (A PNG is never whole in memory, whatever its size.)
inline constexpr qint64 kMaxWholeDecodeBytes = 64 * 1024 * 1024;

MadeThumbnail makeThumbnail(const QString& path, const ThumbnailCache& cache,
                            const std::atomic<bool>& stop);

}  // namespace tavrin
