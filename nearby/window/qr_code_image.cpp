/*
 * Encodes a text with libqrencode and paints each dark module as a square block on a white image.
 */
#include "nearby/window/qr_code_image.h"

#include <qrencode.h>

#include <memory>

namespace tavrin {

QImage qrCodeImage(const std::string& text, int scale) {
  const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M), QRcode_free);
  if (!code || scale < 1) return {};
  constexpr int kQuiet = 4;
  const int modules = code->width;
  // The margin counts on both sides: 21 modules at scale 4 give (21 + 2 * 4) * 4 = 116 pixels.
  const int side = (modules + 2 * kQuiet) * scale;
  QImage image(side, side, QImage::Format_Grayscale8);
  image.fill(Qt::white);
  for (int y = 0; y < modules; ++y) {
    for (int x = 0; x < modules; ++x) {
      // Bit 0 of each byte: the module is dark.
      if (!(code->data[y * modules + x] & 1)) continue;
      for (int dy = 0; dy < scale; ++dy) {
        uchar* line = image.scanLine((y + kQuiet) * scale + dy);
        for (int dx = 0; dx < scale; ++dx) line[(x + kQuiet) * scale + dx] = 0;
      }
    }
  }
  return image;
}

}  // namespace tavrin
