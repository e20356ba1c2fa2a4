// The screenshots a send window offers: each one's name and a small picture of it, oldest
// first. The pictures are made off the event loop by as many workers as the machine has cores,
// those of the rows in view first, then the rows near them, then the rest; each comes from the
// desktop's thumbnail cache when it has it, and goes there when it did not. Only small copies
// are kept, and only so many of them: a row far from the view gives its picture back and gets
// it again when it comes near. So a batch of any size opens at once and stays small, and
// closing the window stops the work at once.
#pragma once

#include <QListWidget>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "nearby/window/thumbnail_cache.h"

namespace tavrin {

class ThumbnailList : public QListWidget {
  Q_OBJECT
 public:
  static constexpr int kSize = 64;  // pixels, the longer side
  // The most pictures kept at once (16 KB each), however many rows there are.
  static constexpr int kMaxPictures = 300;

  // `cache`: the desktop's unless told (tests give their own).
  explicit ThumbnailList(const std::vector<std::string>& paths, QWidget* parent = nullptr,
                         ThumbnailCache cache = ThumbnailCache());
  ~ThumbnailList() override;

  // How many pictures have been put in place so far (made again after being given back: again).
  int thumbnailsShown() const { return shown_; }
  // How many rows show the "no preview" mark: not an image, unreadable, or too large.
  int noPreviews() const { return noPreviews_; }
  // How many rows hold a picture (or the mark) now.
  int picturesHeld() const { return held_; }
  // How many rows have had their picture made, once each; of them, from the cache.
  int picturesMade() const { return made_; }
  int fromCache() const { return fromCache_; }
  // Stops the work: what is being made is dropped, nothing more starts.
  void stop();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // A row given back had its picture once; it is made again only when it comes near the view.
  enum class Row : unsigned char { waiting, reading, pictured, marked, givenBack };
  // Starts reading the rows that need a picture most, while a reader is free.
  void readNext();
  // The rows in view, first and last.
  std::pair<int, int> inView() const;
  void place(int row, const QImage& image, bool fromCache);
  // Gives back the pictures of the rows farthest from the view, past the bound.
  void keepWithinBound();

  std::vector<QString> paths_;
  std::vector<Row> rows_;
  std::vector<bool> madeOnce_;
  QIcon placeholder_;
  ThumbnailCache cache_;
  int workers_ = 1;
  int reading_ = 0;
  int held_ = 0;
  int shown_ = 0;
  int noPreviews_ = 0;
  int made_ = 0;
  int fromCache_ = 0;
  // Shared with the work in flight, which outlives the list when it is closed meanwhile.
  std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace tavrin
