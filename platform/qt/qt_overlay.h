// The mode overlay: a frameless, rounded, translucent window that never takes focus or clicks.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QWidget>
#include <memory>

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
  void showEvent(QShowEvent* event) override;

 private:
  OverlayLayout layout_;
};

class LayerShell;
class NotificationOverlays;

// The overlay above everything: a layer-shell surface where the Wayland compositor offers one;
// on a Wayland compositor without one, the desktop's transient notification; a frameless
// window otherwise (X11, or no notification service).
class QtOverlays : public Overlays {
 public:
  QtOverlays();
  ~QtOverlays() override;
  std::optional<Rect> mainScreenVisibleFrame() override;
  Size measureLabel(const std::string& text, double fontSize, bool semibold) override;
  std::unique_ptr<OverlayWindow> makeWindow(const OverlayLayout& layout) override;

 private:
  bool layerShellLooked_ = false;
  std::unique_ptr<LayerShell> layerShell_;
  std::unique_ptr<NotificationOverlays> notifications_;
};

// Top-left screen coordinates of a rectangle given bottom-left, on a desktop whose primary
// screen spans `primary` (top-left coordinates).
QRect toScreenCoordinates(const Rect& rect, const QRect& primary);

QFont overlayFont(double size, bool semibold);
// Draws the overlay's rounded plate and label over `area`.
void paintOverlay(QPainter& painter, const OverlayLayout& layout, const QRect& area);
// The overlay drawn at its size, transparent around its rounded corners, with `scale` pixels
// per point.
QImage overlayPicture(const OverlayLayout& layout, int scale);

}  // namespace tavrin
