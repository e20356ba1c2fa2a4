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

  // How many pictures have been put in place so far.
  int thumbnailsShown() const { return shown_; }

 private:
  QThreadPool readers_;
  int shown_ = 0;
};

}  // namespace tavrin
