// The mode overlay: a frameless, rounded, translucent window that never takes focus or clicks.
#pragma once

#include <QRect>
#include <QWidget>

#include "platform/platform.h"

namespace tavrin {

class OverlayWidget : public QWidget {
 public:
  explicit OverlayWidget(const OverlayLayout& layout);
  const OverlayLayout& layout() const { return layout_; }
  // Whether the rounded shape comes from a mask (no compositor to blend the corners).
  bool shapedByMask() const { return !mask().isEmpty(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  OverlayLayout layout_;
};

class QtOverlays : public Overlays {
 public:
  std::optional<Rect> mainScreenVisibleFrame() override;
  Size measureLabel(const std::string& text, double fontSize, bool semibold) override;
  std::unique_ptr<OverlayWindow> makeWindow(const OverlayLayout& layout) override;
};

// Top-left screen coordinates of a rectangle given bottom-left, on a desktop whose primary
// screen spans `primary` (top-left coordinates).
QRect toScreenCoordinates(const Rect& rect, const QRect& primary);

QFont overlayFont(double size, bool semibold);

}  // namespace tavrin
