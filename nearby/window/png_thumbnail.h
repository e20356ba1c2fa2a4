// PNGs through libpng. A small copy of a PNG, made while it is read row by row: the whole
// picture is never in memory, whatever its size, so many can be read at once; each small
// pixel is the average of the pixels it stands for. And small PNGs with their text keys, as
// the desktop's thumbnail cache keeps them.
#pragma once

#include <QImage>
#include <QString>
#include <atomic>
#include <map>
#include <string>
#include <utility>
#include <vector>

class QFile;
class QIODevice;

namespace tavrin {

enum class PngThumbnailResult {
  made,
  notPng,   // or interlaced: another reader's work
  broken,   // a PNG that cannot be read
  stopped,  // `stop` was set meanwhile
};

// Fits the PNG in `file` (read from its start) into `size`×`size` (a smaller one keeps its
// size) as premultiplied ARGB, into `out`. Looks at `stop` every few rows.
PngThumbnailResult pngThumbnail(QFile& file, int size, const std::atomic<bool>& stop, QImage& out);

// A small PNG (at most `maxSide` a side; a larger one is not read) whole, with its text keys
// (those before the picture, where a thumbnail keeps them). Qt's own PNG reader and writer
// cannot carry keys such as "Thumb::URI".
bool readSmallPng(const QString& path, int maxSide, QImage& image,
                  std::map<std::string, std::string>& keys);
// `image` as an 8-bit RGBA PNG with `keys` as text chunks, to `out`.
bool writePng(QIODevice& out, const QImage& image,
              const std::vector<std::pair<std::string, std::string>>& keys);

}  // namespace tavrin
