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
  // Placed as the overlay says, on the primary screen.
  explicit OverlayWidget(const ModeOverlay& overlay);
  const ModeOverlay& overlay() const { return overlay_; }
  // Whether the rounded shape comes from a mask (no compositor to blend the corners).
  bool shapedByMask() const { return !mask().isEmpty(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  ModeOverlay overlay_;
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
  std::unique_ptr<OverlayWindow> makeWindow(const ModeOverlay& overlay) override;

 private:
  bool layerShellLooked_ = false;
  std::unique_ptr<LayerShell> layerShell_;
  std::unique_ptr<NotificationOverlays> notifications_;
};

// The overlay's size: its text's width and the padding on each side, by its height.
QSize overlaySize(const ModeOverlay& overlay);
// Where the overlay goes on a screen whose usable area is `available`: centred, its lower
// edge the overlay's bottom gap above the area's.
QRect overlayGeometry(const ModeOverlay& overlay, const QRect& available);
// Draws the overlay's rounded plate and text over `area`.
void paintOverlay(QPainter& painter, const ModeOverlay& overlay, const QRect& area);
// The overlay drawn at its size, transparent around its rounded corners, with `scale` pixels
// per point.
QImage overlayPicture(const ModeOverlay& overlay, int scale);

}  // namespace tavrin
