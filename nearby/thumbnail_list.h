// The screenshots a send window offers: each one's name and a small picture of it, oldest
// first. The pictures are read off the event loop by two readers (a full-screen screenshot decodes to
// megabytes), those of the rows in view first, then the rows near them; only their small
// copies are kept, and only so many of them: a row far from the view gives its picture back
// and gets it again when it comes near. So a batch of any size opens at once and stays small.
#pragma once

#include <QListWidget>
#include <QThreadPool>
#include <memory>
#include <string>
#include <vector>

namespace tavrin {

class ThumbnailList : public QListWidget {
  Q_OBJECT
 public:
  static constexpr int kSize = 64;  // pixels, the longer side
  // The most pictures kept at once (16 KB each), however many rows there are.
  static constexpr int kMaxPictures = 300;

  explicit ThumbnailList(const std::vector<std::string>& paths, QWidget* parent = nullptr);
  ~ThumbnailList() override;

  // A picture is not decoded when it would take more memory than this (an 8K PNG is read
  // whole): its row shows the "no preview" mark instead.
  static constexpr qint64 kMaxDecodeBytes = 64 * 1024 * 1024;

  // How many pictures have been put in place so far (made again after being given back: again).
  int thumbnailsShown() const { return shown_; }
  // How many rows show the "no preview" mark: not an image, unreadable, or too large.
  int noPreviews() const { return noPreviews_; }
  // How many rows hold a picture (or the mark) now.
  int picturesHeld() const { return held_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  enum class Row : unsigned char { waiting, reading, pictured, marked };
  // Starts reading the rows that need a picture most, while a reader is free.
  void readNext();
  // The rows in view, first and last.
  std::pair<int, int> inView() const;
  void place(int row, const QImage& image, bool noPreview);
  // Gives back the pictures of the rows farthest from the view, past the bound.
  void keepWithinBound();

  std::vector<QString> paths_;
  std::vector<Row> rows_;
  QIcon placeholder_;
  QThreadPool readers_;
  int reading_ = 0;
  int held_ = 0;
  int shown_ = 0;
  int noPreviews_ = 0;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tavrin
