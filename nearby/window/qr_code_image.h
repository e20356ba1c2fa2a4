// A QR code as a picture, for a phone's camera to read off the screen.
#pragma once

#include <QImage>
#include <string>

namespace tavrin {

// `text` as a QR code (error correction M), black on white with the standard quiet zone of 4
// modules, each module `scale` pixels; a null image when it does not fit in one.
QImage qrCodeImage(const std::string& text, int scale);

}  // namespace tavrin
