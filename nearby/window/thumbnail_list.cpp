#include "nearby/window/thumbnail_list.h"
#include "core/text_template.h"
#include "nearby/window/thumbnail_maker.h"
#include "platform/linux/translation.h"

#include <malloc.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPointer>
#include <QScrollBar>
#include <QThread>
#include <QThreadPool>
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

// The workers, shared by every list: one a core. A worker left idle for a while ends, so an
// idle Tavrin holds no threads.
QThreadPool& workers() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;  // (left to the end of the process: work may be in flight)
    p->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    p->setExpiryTimeout(2000);
    return p;
  }();
  return *pool;
}

}  // namespace

ThumbnailList::ThumbnailList(const std::vector<std::string>& paths, QWidget* parent,
                             ThumbnailCache cache)
    : QListWidget(parent), cache_(std::move(cache)) {
  setObjectName("files");
  setIconSize(QSize(kSize, kSize));
  setSelectionMode(QAbstractItemView::NoSelection);
  setFocusPolicy(Qt::NoFocus);
  setUniformItemSizes(true);
  // Each worker holds at most one whole picture (a PNG: a row of it).
  workers_ = workers().maxThreadCount();
  QPixmap empty(kSize, kSize);
  empty.fill(Qt::transparent);
  placeholder_ = QIcon(empty);  // one picture, shared by every row that waits
  paths_.reserve(paths.size());
  for (const auto& path : paths) {
    paths_.push_back(QString::fromStdString(path));
    addItem(new QListWidgetItem(placeholder_, QFileInfo(paths_.back()).fileName()));
  }
  rows_.assign(paths_.size(), Row::waiting);
  madeOnce_.assign(paths_.size(), false);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    keepWithinBound();
    readNext();
  });
  readNext();
}

// Nothing is waited for: what is in flight sees the stop within a few rows and its result
// finds no list.
ThumbnailList::~ThumbnailList() {
  stop();
}

void ThumbnailList::stop() {
  stop_->store(true);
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
  while (reading_ < workers_ && !stop_->load()) {
    // The rows in view; then outwards from them, the nearest first: a row never made, or one
    // given back while the bound leaves room for it again.
    const auto [first, last] = inView();
    const auto wanted = [&](int r) {
      return rows_[r] == Row::waiting ||
             (rows_[r] == Row::givenBack && held_ + reading_ < kMaxPictures);
    };
    int next = -1;
    for (int r = first; r <= last && next < 0; ++r) {
      if (rows_[r] == Row::waiting || rows_[r] == Row::givenBack) next = r;
    }
    for (int d = 1; next < 0; ++d) {
      if (last + d < rows && wanted(last + d)) {
        next = last + d;
      } else if (first - d >= 0 && wanted(first - d)) {
        next = first - d;
      } else if (last + d >= rows && first - d < 0) {
        break;
      }
    }
    if (next < 0) return;
    rows_[next] = Row::reading;
    ++reading_;
    workers().start([stop = stop_, cache = cache_, self = QPointer<ThumbnailList>(this),
                     path = paths_[next], row = next] {
      if (stop->load()) return;
      const MadeThumbnail made = makeThumbnail(path, cache, *stop);
      if (made.stopped) return;
      // The shown size, from the cache's; centred, so every row is as tall.
      QImage shown = made.picture;
      if (!shown.isNull()) {
        if (shown.width() > kSize || shown.height() > kSize)
          shown = shown.scaled(kSize, kSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        shown = centredInSquare(shown);
      }
      // Delivered through the application, which outlives any list: the list may be gone.
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [self, row, shown, fromCache = made.fromCache] {
            if (self) self->place(row, shown, fromCache);
          },
          Qt::QueuedConnection);
    });
  }
}

void ThumbnailList::place(int row, const QImage& image, bool fromCache) {
  --reading_;
  QListWidgetItem* item = this->item(row);
  if (item && rows_[row] == Row::reading) {
    if (!madeOnce_[row]) {
      madeOnce_[row] = true;
      ++made_;
      fromCache_ += fromCache;
    }
    if (image.isNull()) {
      static const QIcon mark(QPixmap::fromImage(noPreviewPicture()));  // one, shared
      item->setIcon(mark);
      item->setToolTip(QString::fromStdString(translated("No preview")));
      rows_[row] = Row::marked;
      ++noPreviews_;
    } else {
      // A copy of this thread's own: the worker's would pin its thread's heap for as long as
      // the picture is shown, and what the work freed there could not go back.
      item->setIcon(QPixmap::fromImage(image.copy()));
      rows_[row] = Row::pictured;
      ++held_;
      ++shown_;
    }
  }
  keepWithinBound();
  readNext();
  // The work is done for now: what the workers' heaps hold free goes back to the system (each
  // worker thread has a heap of its own, which keeps what a picture's making freed).
  if (reading_ == 0) malloc_trim(0);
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
    rows_[row] = Row::givenBack;
    --held_;
  }
}

}  // namespace tavrin
