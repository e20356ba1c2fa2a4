#include "platform/qt/sharing/thumbnail_list.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPixmap>
#include <QPointer>

namespace tavrin {

ThumbnailList::ThumbnailList(const std::vector<std::string>& paths, QWidget* parent)
    : QListWidget(parent) {
  setObjectName("files");
  setIconSize(QSize(kSize, kSize));
  setSelectionMode(QAbstractItemView::NoSelection);
  setFocusPolicy(Qt::NoFocus);
  setUniformItemSizes(true);
  readers_.setMaxThreadCount(2);
  for (size_t i = 0; i < paths.size(); ++i) {
    const QString path = QString::fromStdString(paths[i]);
    addItem(new QListWidgetItem(QFileInfo(path).fileName()));
    QPointer<ThumbnailList> self(this);
    readers_.start([self, path, row = static_cast<int>(i)] {
      QImageReader reader(path);
      reader.setAutoTransform(true);
      const QSize full = reader.size();
      // JPEG reads at the small size directly; other formats are read whole, then scaled, and
      // only the small copy is kept.
      if (full.isValid() && reader.format() == "jpeg") {
        reader.setScaledSize(full.scaled(kSize, kSize, Qt::KeepAspectRatio));
      }
      QImage image = reader.read();
      if (image.isNull()) return;
      // (A one-colour screenshot may come as a one-bit image, which smooth scaling dithers.)
      image = image.convertToFormat(QImage::Format_ARGB32);
      if (image.width() > kSize || image.height() > kSize) {
        image = image.scaled(kSize, kSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      }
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
