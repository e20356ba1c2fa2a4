// The screenshots a send window offers: each one's name and a small picture of it, oldest
// first. The pictures are read off the event loop, one at a time (a full-screen screenshot
// decodes to megabytes), and only their small copies are kept, so that a batch of hundreds
// opens at once and stays small.
#pragma once

#include <QListWidget>
#include <QThreadPool>
#include <string>
#include <vector>

namespace tavrin {

class ThumbnailList : public QListWidget {
  Q_OBJECT
 public:
  static constexpr int kSize = 64;  // pixels, the longer side

  explicit ThumbnailList(const std::vector<std::string>& paths, QWidget* parent = nullptr);
  ~ThumbnailList() override;

  // A picture is not decoded when it would take more memory than this (an 8K PNG is read
  // whole): its row shows the "no preview" mark instead.
  static constexpr qint64 kMaxDecodeBytes = 64 * 1024 * 1024;

  // How many pictures have been put in place so far.
  int thumbnailsShown() const { return shown_; }
  // How many rows show the "no preview" mark: not an image, unreadable, or too large.
  int noPreviews() const { return noPreviews_; }

 private:
  QThreadPool readers_;
  int shown_ = 0;
  int noPreviews_ = 0;
};

}  // namespace tavrin
