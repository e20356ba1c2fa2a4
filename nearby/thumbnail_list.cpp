#include "nearby/thumbnail_list.h"
#include "core/text_template.h"
#include "platform/linux/translation.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPointer>
#include <QScrollBar>
#include <QThread>
#include <algorithm>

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

// The small picture of the file, or nothing when it cannot be shown. Runs on a reader.
QImage readThumbnail(const QString& path) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  reader.setAllocationLimit(static_cast<int>(ThumbnailList::kMaxDecodeBytes / (1024 * 1024)));
  const QSize full = reader.size();
  const bool jpeg = reader.format() == "jpeg";
  // JPEG reads at the small size directly; other formats are read whole, then scaled, and only
  // the small copy is kept: one that would take too much memory whole is not read.
  if (full.isValid() && jpeg) {
    reader.setScaledSize(
        full.scaled(ThumbnailList::kSize, ThumbnailList::kSize, Qt::KeepAspectRatio));
  }
  const bool tooLarge = full.isValid() && !jpeg &&
                        qint64{full.width()} * full.height() * 4 > ThumbnailList::kMaxDecodeBytes;
  QImage image = tooLarge ? QImage() : reader.read();
  if (image.isNull()) return image;
  // (A one-colour screenshot may come as a one-bit image, which smooth scaling dithers; any
  // other is scaled as it is, with no full-size copy.)
  if (image.depth() < 8) image = image.convertToFormat(QImage::Format_ARGB32);
  if (image.width() > ThumbnailList::kSize || image.height() > ThumbnailList::kSize) {
    image = image.scaled(ThumbnailList::kSize, ThumbnailList::kSize, Qt::KeepAspectRatio,
                         Qt::SmoothTransformation);
  }
  return centredInSquare(image);
}

}  // namespace

ThumbnailList::ThumbnailList(const std::vector<std::string>& paths, QWidget* parent)
    : QListWidget(parent) {
  setObjectName("files");
  setIconSize(QSize(kSize, kSize));
  setSelectionMode(QAbstractItemView::NoSelection);
  setFocusPolicy(Qt::NoFocus);
  setUniformItemSizes(true);
  // Two readers: each holds one decoded screenshot (8 MB at full HD) while it reads.
  readers_.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 2));
  QPixmap empty(kSize, kSize);
  empty.fill(Qt::transparent);
  placeholder_ = QIcon(empty);  // one picture, shared by every row that waits
  paths_.reserve(paths.size());
  for (const auto& path : paths) {
    paths_.push_back(QString::fromStdString(path));
    addItem(new QListWidgetItem(placeholder_, QFileInfo(paths_.back()).fileName()));
  }
  rows_.assign(paths_.size(), Row::waiting);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    keepWithinBound();
    readNext();
  });
  readNext();
}

ThumbnailList::~ThumbnailList() {
  alive_.reset();
  readers_.clear();        // what has not started will not
  readers_.waitForDone();  // and what has (a reader each) finishes before the list goes
}

void ThumbnailList::showEvent(QShowEvent* event) {
  QListWidget::showEvent(event);
  readNext();
}

void ThumbnailList::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  readNext();
}

std::pair<int, int> ThumbnailList::inView() const {
  const int rows = static_cast<int>(rows_.size());
  const int height = std::max(1, sizeHintForRow(0));
  int first = indexAt(QPoint(1, 1)).row();
  int last = indexAt(QPoint(1, viewport()->height() - 2)).row();
  if (first < 0) first = 0;
  if (last < first) last = first + viewport()->height() / height;
  return {first, std::min(last, rows - 1)};
}

void ThumbnailList::readNext() {
  const int rows = static_cast<int>(rows_.size());
  while (reading_ < readers_.maxThreadCount()) {
    // The rows in view, then the nearest ones, while the bound leaves room.
    const auto [first, last] = inView();
    int next = -1;
    for (int r = first; r <= last && next < 0; ++r) {
      if (rows_[r] == Row::waiting) next = r;
    }
    for (int d = 1; next < 0 && held_ + reading_ < kMaxPictures && d <= kMaxPictures; ++d) {
      if (last + d < rows && rows_[last + d] == Row::waiting) {
        next = last + d;
      } else if (first - d >= 0 && rows_[first - d] == Row::waiting) {
        next = first - d;
      } else if (last + d >= rows && first - d < 0) {
        break;
      }
    }
    if (next < 0) return;
    rows_[next] = Row::reading;
    ++reading_;
    readers_.start([alive = std::weak_ptr<int>(alive_), self = QPointer<ThumbnailList>(this),
                    path = paths_[next], row = next] {
      if (alive.expired()) return;
      QImage image = readThumbnail(path);
      QMetaObject::invokeMethod(
          self,
          [self, row, image] {
            if (self) self->place(row, image, image.isNull());
          },
          Qt::QueuedConnection);
    });
  }
}

void ThumbnailList::place(int row, const QImage& image, bool noPreview) {
  --reading_;
  QListWidgetItem* item = this->item(row);
  if (item && rows_[row] == Row::reading) {
    if (noPreview) {
      static const QIcon mark(QPixmap::fromImage(noPreviewPicture()));  // one, shared
      item->setIcon(mark);
      item->setToolTip(QString::fromStdString(translated("No preview")));
      rows_[row] = Row::marked;
      ++noPreviews_;
    } else {
      item->setIcon(QPixmap::fromImage(image));
      rows_[row] = Row::pictured;
      ++held_;
      ++shown_;
    }
  }
  keepWithinBound();
  readNext();
}

void ThumbnailList::keepWithinBound() {
  if (held_ <= kMaxPictures) return;
  const auto [first, last] = inView();
  // From both ends inwards: the farthest from the view go first.
  int low = 0;
  int high = static_cast<int>(rows_.size()) - 1;
  while (held_ > kMaxPictures && low <= high) {
    const bool lowFarther = first - low > high - last;
    const int row = lowFarther ? low++ : high--;
    if (row >= first && row <= last) continue;
    if (rows_[row] != Row::pictured) continue;
    item(row)->setIcon(placeholder_);
    rows_[row] = Row::waiting;
    --held_;
  }
}

}  // namespace tavrin
