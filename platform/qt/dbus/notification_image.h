// A picture in a desktop notification (org.freedesktop.Notifications' image-data hint).
#pragma once

#include <QDBusArgument>
#include <QImage>

namespace tavrin {

// The picture as the image-data hint: (iiibiiay), width, height, row stride, alpha, bits per
// sample, channels, RGBA bytes.
inline QDBusArgument imageData(const QImage& icon) {
  const QImage rgba = icon.convertToFormat(QImage::Format_RGBA8888);
  QDBusArgument image;
  image.beginStructure();
  image << rgba.width() << rgba.height() << static_cast<int>(rgba.bytesPerLine()) << true << 8 << 4
        << QByteArray(reinterpret_cast<const char*>(rgba.constBits()),
                      static_cast<int>(rgba.sizeInBytes()));
  image.endStructure();
  return image;
}

}  // namespace tavrin
