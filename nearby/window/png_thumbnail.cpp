/*
 * Reads PNGs through libpng into small pictures and writes small ones back with text chunks. Both
 * readers go through readPng, which checks the signature, makes the libpng structures and hands a
 * Reading to read; that takes the header, sizes the buffers and has readRows add up source rows
 * until a small row is complete. libpng reports errors by jumping, so read and write set the
 * landing place first, and their callers own the buffers and free them after either outcome.
 */
#include "nearby/window/png_thumbnail.h"

#include <png.h>
#include <unistd.h>

#include <QFile>
#include <QIODevice>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace tavrin {
namespace {

constexpr png_uint_32 kMaxSide = 1 << 16;
constexpr png_uint_32 kStopCheckRows = 32;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// What the reading needs, made before libpng may jump out of it: the reading itself holds
// nothing that a jump would have to clean up.
struct Reading {
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_uint_32 width = 0, height = 0, outWidth = 0, outHeight = 0;
  std::vector<png_byte> row;
  std::vector<png_uint_32> columnOf;  // source column → small column
  std::vector<png_uint_32> columns;   // source columns in each small column
  std::vector<std::uint64_t> sums;    // premultiplied RGBA of the small row being made
  QImage image;
  bool interlaced = false;
  std::map<std::string, std::string>* keys = nullptr;  // the text chunks before the picture
};

// Fills in the size and the text keys, then sets the conversions. An interlaced picture gets no
// conversions, since read turns it away right after. png_read_info stops at the image data, so a
// key further on is not seen.
void readHead(Reading& r) {
  png_read_info(r.png, r.info);
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(r.png, r.info, &r.width, &r.height, &depth, &colour, &interlace, nullptr, nullptr);
  r.interlaced = interlace != PNG_INTERLACE_NONE;
  if (r.keys) {
    png_textp text = nullptr;
    int count = 0;
    png_get_text(r.png, r.info, &text, &count);
    for (int i = 0; i < count; ++i) {
      (*r.keys)[text[i].key] = std::string(text[i].text ? text[i].text : "", text[i].text_length);
    }
  }
  if (r.interlaced) return;
  // Whatever it is, each row comes as 8-bit RGBA.
  png_set_expand(r.png);
  png_set_strip_16(r.png);
  png_set_gray_to_rgb(r.png);
  png_set_add_alpha(r.png, 0xff, PNG_FILLER_AFTER);
  png_read_update_info(r.png, r.info);
}

// Returns false when stopped.
bool readRows(Reading& r, const std::atomic<bool>& stop) {
  const png_uint_32 w = r.outWidth, h = r.outHeight;
  png_uint_32 outRow = 0, rowsIn = 0;
  // Turns the sums into one small row and clears them for the next. n is the number of source
  // pixels behind a small pixel, never zero: the copy is not larger than the source, so every
  // small column and row has at least one. Each colour was rounded down to at most its alpha and
  // stays so after the division, as the premultiplied format requires.
  const auto finishRow = [&] {
    auto* line = reinterpret_cast<QRgb*>(r.image.scanLine(static_cast<int>(outRow)));
    for (png_uint_32 x = 0; x < w; ++x) {
      const std::uint64_t n = std::uint64_t{r.columns[x]} * rowsIn;
      const std::uint64_t* s = &r.sums[x * 4];
      line[x] = qRgba(static_cast<int>(s[0] / n), static_cast<int>(s[1] / n),
                      static_cast<int>(s[2] / n), static_cast<int>(s[3] / n));
    }
    std::fill(r.sums.begin(), r.sums.end(), 0);
    rowsIn = 0;
  };
  for (png_uint_32 y = 0; y < r.height; ++y) {
    if (y % kStopCheckRows == 0 && stop.load(std::memory_order_relaxed)) return false;
    png_read_row(r.png, r.row.data(), nullptr);
    // With 1080 rows made into 72, rows 0 to 14 give 0 and row 15 gives 1, which completes the
    // first small row. As h is at most the height, the target grows by one at most and skips no
    // small row.
    const png_uint_32 target = static_cast<png_uint_32>(std::uint64_t{y} * h / r.height);
    if (target != outRow) {
      finishRow();
      outRow = target;
    }
    const png_byte* p = r.row.data();
    for (png_uint_32 x = 0; x < r.width; ++x, p += 4) {
      std::uint64_t* s = &r.sums[r.columnOf[x] * 4];
      const unsigned a = p[3];
      // Premultiplied, so that a transparent pixel's colour does not bleed into its neighbours.
      s[0] += p[0] * a / 255;
      s[1] += p[1] * a / 255;
      s[2] += p[2] * a / 255;
      s[3] += a;
    }
    ++rowsIn;
  }
  finishRow();
  return true;
}

// (Kept apart so that a jump from libpng lands where nothing needs cleaning up.)
// `size`: fitted into it; `refuseLarger`: one larger than `size` is not read at all.
PngThumbnailResult read(Reading& r, std::FILE* file, int size, bool refuseLarger,
                        const std::atomic<bool>& stop) {
  // A libpng error further down comes back here as a second return, and the caller then frees what
  // r holds. The jump runs no destructors, so buffers belong in Reading, not in locals here or in
  // readRows.
  if (setjmp(png_jmpbuf(r.png))) return PngThumbnailResult::broken;
  png_init_io(r.png, file);
  png_set_user_limits(r.png, kMaxSide, kMaxSide);
  readHead(r);
  if (r.interlaced) return PngThumbnailResult::notPng;
  if (refuseLarger && std::max(r.width, r.height) > static_cast<png_uint_32>(size))
    return PngThumbnailResult::broken;
  // readRows steps four bytes per pixel and its buffer has exactly that room, so a row libpng
  // would deliver at another length is turned away before the first one is read.
  if (png_get_rowbytes(r.png, r.info) != std::size_t{r.width} * 4)
    return PngThumbnailResult::broken;
  // Capped at 1, so a small picture is not enlarged. 1920×1080 into 128 gives 128 by 72; 4000×3
  // would round to a height of 0 and gets 1 instead.
  const double scale = std::min(1.0, double(size) / std::max(r.width, r.height));
  r.outWidth = std::max<png_uint_32>(1, static_cast<png_uint_32>(r.width * scale + 0.5));
  r.outHeight = std::max<png_uint_32>(1, static_cast<png_uint_32>(r.height * scale + 0.5));
  r.row.resize(std::size_t{r.width} * 4);
  r.columnOf.resize(r.width);
  r.columns.assign(r.outWidth, 0);
  // Shares can differ, so they are counted for the averages: 5 columns into 2 go to 0, 0, 0, 1, 1,
  // which counts 3 and 2.
  for (png_uint_32 x = 0; x < r.width; ++x) {
    r.columnOf[x] = static_cast<png_uint_32>(std::uint64_t{x} * r.outWidth / r.width);
    ++r.columns[r.columnOf[x]];
  }
  r.sums.assign(std::size_t{r.outWidth} * 4, 0);
  r.image = QImage(static_cast<int>(r.outWidth), static_cast<int>(r.outHeight),
                   QImage::Format_ARGB32_Premultiplied);
  if (r.image.isNull()) return PngThumbnailResult::broken;
  if (!readRows(r, stop)) return PngThumbnailResult::stopped;
  // Reads on past the last row, so damage in the rest of the PNG still gives broken.
  png_read_end(r.png, nullptr);
  return PngThumbnailResult::made;
}

PngThumbnailResult readPng(std::unique_ptr<std::FILE, FileCloser> file, int size, bool refuseLarger,
                           const std::atomic<bool>& stop, QImage& out,
                           std::map<std::string, std::string>* keys) {
  if (!file) return PngThumbnailResult::broken;
  png_byte signature[8];
  if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
      png_sig_cmp(signature, 0, sizeof signature) != 0) {
    return PngThumbnailResult::notPng;
  }
  Reading r;
  r.keys = keys;
  // Nothing printed: a broken file is the row's "no preview" mark.
  r.png = png_create_read_struct(
      PNG_LIBPNG_VER_STRING, nullptr, [](png_structp png, png_const_charp) { png_longjmp(png, 1); },
      [](png_structp, png_const_charp) {});
  if (!r.png) return PngThumbnailResult::broken;
  r.info = png_create_info_struct(r.png);
  if (!r.info) {
    png_destroy_read_struct(&r.png, nullptr, nullptr);
    return PngThumbnailResult::broken;
  }
  // The signature bytes are already consumed; without this libpng would look for them at the
  // current position.
  png_set_sig_bytes(r.png, sizeof signature);
  const PngThumbnailResult result = read(r, file.get(), size, refuseLarger, stop);
  png_destroy_read_struct(&r.png, &r.info, nullptr);
  if (result == PngThumbnailResult::made) out = std::move(r.image);
  return result;
}

// What libpng writes goes to the device; a failed write stops the writing.
struct Writing {
  png_structp png = nullptr;
  png_infop info = nullptr;
  QIODevice* out = nullptr;
  std::vector<png_byte> row;
  std::vector<png_text> texts;
};

// Returns false after a libpng error or a short write to the device, which the callback turns into
// the same jump. writePng fills row and texts beforehand, so nothing here needs a destructor.
bool write(Writing& w, const QImage& image) {
  if (setjmp(png_jmpbuf(w.png))) return false;
  png_set_write_fn(
      w.png, w.out,
      [](png_structp png, png_bytep data, png_size_t length) {
        auto* out = static_cast<QIODevice*>(png_get_io_ptr(png));
        if (out->write(reinterpret_cast<const char*>(data), static_cast<qint64>(length)) !=
            static_cast<qint64>(length)) {
          png_longjmp(png, 1);
        }
      },
      nullptr);
  png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(image.width()),
               static_cast<png_uint_32>(image.height()), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Has to come before png_write_info, so that the chunks precede the picture, where readHead
  // finds them.
  png_set_text(w.png, w.info, w.texts.data(), static_cast<int>(w.texts.size()));
  png_write_info(w.png, w.info);
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      png_byte* p = &w.row[static_cast<size_t>(x) * 4];
      p[0] = static_cast<png_byte>(qRed(line[x]));
      p[1] = static_cast<png_byte>(qGreen(line[x]));
      p[2] = static_cast<png_byte>(qBlue(line[x]));
      p[3] = static_cast<png_byte>(qAlpha(line[x]));
    }
    png_write_row(w.png, w.row.data());
  }
  png_write_end(w.png, nullptr);
  return true;
}

}  // namespace

PngThumbnailResult pngThumbnail(QFile& file, int size, const std::atomic<bool>& stop, QImage& out) {
  // Its own descriptor for stdio, so that the file stays the caller's to read again.
  const int own = ::dup(file.handle());
  // A duplicate shares its read position with the caller's descriptor, so this seek and the
  // reading move that one too; a caller that reads on has to seek first.
  if (own < 0 || ::lseek(own, 0, SEEK_SET) != 0) {
    if (own >= 0) ::close(own);
    return PngThumbnailResult::broken;
  }
  std::unique_ptr<std::FILE, FileCloser> stream(::fdopen(own, "rb"));
  if (!stream) ::close(own);
  return readPng(std::move(stream), size, false, stop, out, nullptr);
}

bool readSmallPng(const QString& path, int maxSide, QImage& image,
                  std::map<std::string, std::string>& keys) {
  const std::atomic<bool> never{false};
  QImage read;
  std::unique_ptr<std::FILE, FileCloser> file(
      std::fopen(QFile::encodeName(path).constData(), "rb"));
  if (readPng(std::move(file), maxSide, true, never, read, &keys) != PngThumbnailResult::made)
    return false;
  image = read.convertToFormat(QImage::Format_ARGB32);
  return true;
}

bool writePng(QIODevice& out, const QImage& picture,
              const std::vector<std::pair<std::string, std::string>>& keys) {
  // PNG stores colours not multiplied by alpha, so a premultiplied picture has to be converted
  // first.
  const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  if (image.isNull()) return false;
  Writing w;
  w.out = &out;
  w.row.resize(static_cast<size_t>(image.width()) * 4);
  for (const auto& [key, text] : keys) {
    png_text t{};
    t.compression = PNG_TEXT_COMPRESSION_NONE;
    // The entries point into the caller's strings, which must stay unchanged until write has
    // returned.
    t.key = const_cast<char*>(key.c_str());
    t.text = const_cast<char*>(text.c_str());
    t.text_length = text.size();
    w.texts.push_back(t);
  }
  w.png = png_create_write_struct(
      PNG_LIBPNG_VER_STRING, nullptr, [](png_structp png, png_const_charp) { png_longjmp(png, 1); },
      [](png_structp, png_const_charp) {});
  if (!w.png) return false;
  w.info = png_create_info_struct(w.png);
  const bool written = w.info && write(w, image);
  png_destroy_write_struct(&w.png, &w.info);
  return written;
}

}  // namespace tavrin
