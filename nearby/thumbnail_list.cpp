#include "nearby/thumbnail_list.h"
#include "core/text_template.h"
#include "platform/linux/translation.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPointer>

namespace tavrin {

namespace {

// Every picture is a square of the same size, centred: the rows are as tall before their
// picture arrives as after, whatever its shape.
QImage centredInSquare(const QImage& image) {
  QImage square(ThumbnailList::kSize, ThumbnailList::kSize, QImage::Format_ARGB32_Premultiplied);
  square.fill(Qt::transparent);
  QPainter painter(&square);
  painter.drawImage((square.width() - image.width()) / 2, (square.height() - image.height()) / 2,
                    image);
  return square;
}

// The mark of a row whose picture cannot be shown: a grey frame with a crossed-out picture.
QImage noPreviewPicture() {
  QImage mark(ThumbnailList::kSize, ThumbnailList::kSize, QImage::Format_ARGB32_Premultiplied);
  mark.fill(Qt::transparent);
  QPainter painter(&mark);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF frame(6.5, 10.5, ThumbnailList::kSize - 13, ThumbnailList::kSize - 21);
  painter.setPen(QPen(QColor(128, 128, 128), 2));
  painter.setBrush(QColor(232, 232, 232));
  painter.drawRoundedRect(frame, 4, 4);
  painter.drawLine(frame.topLeft() + QPointF(8, 8), frame.bottomRight() - QPointF(8, 8));
  painter.drawLine(frame.topRight() + QPointF(-8, 8), frame.bottomLeft() + QPointF(8, -8));
  return mark;
}

}  // namespace

ThumbnailList::ThumbnailList(const std::vector<std::string>& paths, QWidget* parent)
    : QListWidget(parent) {
  setObjectName("files");
  setIconSize(QSize(kSize, kSize));
  setSelectionMode(QAbstractItemView::NoSelection);
  setFocusPolicy(Qt::NoFocus);
  setUniformItemSizes(true);
  readers_.setMaxThreadCount(1);
  QPixmap empty(kSize, kSize);
  empty.fill(Qt::transparent);
  const QIcon placeholder(empty);  // one picture, shared by every row that waits
  for (size_t i = 0; i < paths.size(); ++i) {
    const QString path = QString::fromStdString(paths[i]);
    addItem(new QListWidgetItem(placeholder, QFileInfo(path).fileName()));
    QPointer<ThumbnailList> self(this);
    readers_.start([self, path, row = static_cast<int>(i)] {
      QImageReader reader(path);
      reader.setAutoTransform(true);
      reader.setAllocationLimit(static_cast<int>(kMaxDecodeBytes / (1024 * 1024)));
      const QSize full = reader.size();
      const bool jpeg = reader.format() == "jpeg";
      // JPEG reads at the small size directly; other formats are read whole, then scaled, and
      // only the small copy is kept: one that would take too much memory whole is not read.
      if (full.isValid() && jpeg) {
        reader.setScaledSize(full.scaled(kSize, kSize, Qt::KeepAspectRatio));
      }
      const bool tooLarge =
          full.isValid() && !jpeg && qint64{full.width()} * full.height() * 4 > kMaxDecodeBytes;
      QImage image = tooLarge ? QImage() : reader.read();
      if (image.isNull()) {
        QMetaObject::invokeMethod(
            self,
            [self, row] {
              if (!self) return;
              if (QListWidgetItem* item = self->item(row)) {
                item->setIcon(QPixmap::fromImage(noPreviewPicture()));
                item->setToolTip(QString::fromStdString(translated("No preview")));
                ++self->noPreviews_;
              }
            },
            Qt::QueuedConnection);
        return;
      }
      // (A one-colour screenshot may come as a one-bit image, which smooth scaling dithers;
      // any other is scaled as it is, with no full-size copy.)
      if (image.depth() < 8) image = image.convertToFormat(QImage::Format_ARGB32);
      if (image.width() > kSize || image.height() > kSize) {
        image = image.scaled(kSize, kSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      }
      image = centredInSquare(image);
      QMetaObject::invokeMethod(
          self,
          [self, row, image] {
            if (!self || image.isNull()) return;
            if (QListWidgetItem* item = self->item(row)) {
              item->setIcon(QPixmap::fromImage(image));
              ++self->shown_;
            }
          },
          Qt::QueuedConnection);
    });
  }
}

ThumbnailList::~ThumbnailList() {
  readers_.clear();        // what has not started will not
  readers_.waitForDone();  // and what has finishes before the list goes
}

}  // namespace tavrin
