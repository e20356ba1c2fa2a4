#include "platform/qt/qt_overlay.h"

#include <QApplication>
#include <QBitmap>
#include <QDBusConnection>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "platform/qt/layer_shell_overlay.h"
#include "platform/qt/notification_overlay.h"
#include "platform/qt/x11_compositing.h"

namespace tavrin {
namespace {

QColor toQColor(const Color& c) {
  return QColor::fromRgbF(c.red, c.green, c.blue, c.alpha);
}

// The primary screen's full area: the reference for flipping y.
QRect primaryGeometry() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry() : QRect(0, 0, 1440, 900);
}

class QtOverlayWindow : public OverlayWindow {
 public:
  explicit QtOverlayWindow(const OverlayLayout& layout) : widget_(layout) {}
  void orderFrontRegardless() override {
    widget_.show();
    widget_.raise();
  }
  void orderOut() override { widget_.hide(); }

 private:
  OverlayWidget widget_;
};

}  // namespace

QFont overlayFont(double size, bool semibold) {
  QFont font = QApplication::font();
  font.setPixelSize(static_cast<int>(std::lround(size)));
  font.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
  return font;
}

QRect toScreenCoordinates(const Rect& rect, const QRect& primary) {
  const double bottom = primary.y() + primary.height();
  return QRect(static_cast<int>(std::lround(rect.x)),
               static_cast<int>(std::lround(bottom - rect.y - rect.height)),
               static_cast<int>(std::lround(rect.width)),
               static_cast<int>(std::lround(rect.height)));
}

OverlayWidget::OverlayWidget(const OverlayLayout& layout)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput |
                           Qt::X11BypassWindowManagerHint),
      layout_(layout) {
  // Bypassing the window manager puts it above every window and on every virtual desktop.
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setWindowTitle("Tavrin mode");
  setGeometry(toScreenCoordinates(layout.contentRect, primaryGeometry()));
  if (!compositorRunning()) {
    // Without a compositor a translucent window is drawn opaque: cut the corners instead.
    QBitmap shape(size());
    shape.fill(Qt::color0);
    QPainter painter(&shape);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::color1);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(rect(), layout.cornerRadius, layout.cornerRadius);
    painter.end();
    setMask(shape);
  }
}

void OverlayWidget::showEvent(QShowEvent*) {
  // On Wayland the window's mask is its input region, and Qt 6.4 does not make one of its own
  // for a window that is transparent for input: one pixel of a transparent corner is as
  // close to none as a mask can say (an empty one means the whole window).
  if (QGuiApplication::platformName() == "wayland" && windowHandle())
    windowHandle()->setMask(QRegion(0, 0, 1, 1));
}

void OverlayWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintOverlay(painter, layout_, rect());
}

void paintOverlay(QPainter& painter, const OverlayLayout& layout, const QRect& area) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(area, Qt::transparent);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  QPainterPath path;
  path.addRoundedRect(QRectF(area), layout.cornerRadius, layout.cornerRadius);
  painter.fillPath(path, toQColor(layout.layerColor));
  painter.setPen(toQColor(layout.label.textColor));
  painter.setFont(overlayFont(layout.label.fontSize, layout.label.semibold));
  const Rect& f = layout.label.frame;
  // The label's frame is given bottom-up inside the view; flip it.
  const QRectF label(f.x, area.height() - f.y - f.height, f.width, f.height);
  painter.drawText(label, layout.label.centered ? Qt::AlignCenter : Qt::AlignLeft,
                   QString::fromStdString(layout.label.text));
}

QImage overlayPicture(const OverlayLayout& layout, int scale) {
  const QSize size(static_cast<int>(std::lround(layout.contentRect.width)),
                   static_cast<int>(std::lround(layout.contentRect.height)));
  QImage picture(size * scale, QImage::Format_ARGB32_Premultiplied);
  picture.setDevicePixelRatio(scale);  // drawn in points, in as many pixels as the screen has
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  paintOverlay(painter, layout, QRect(QPoint(0, 0), size));
  return picture;
}

std::optional<Rect> QtOverlays::mainScreenVisibleFrame() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return std::nullopt;
  const QRect available = screen->availableGeometry();
  const QRect full = screen->geometry();
  const double bottom = full.y() + full.height();
  return Rect{static_cast<double>(available.x()), bottom - available.y() - available.height(),
              static_cast<double>(available.width()), static_cast<double>(available.height())};
}

Size QtOverlays::measureLabel(const std::string& text, double fontSize, bool semibold) {
  const QFontMetricsF metrics(overlayFont(fontSize, semibold));
  return {std::ceil(metrics.horizontalAdvance(QString::fromStdString(text))),
          std::ceil(metrics.height())};
}

QtOverlays::QtOverlays() {
  // Asked now, so that the answer is in by the first switch.
  if (QGuiApplication::platformName() == "wayland")
    notifications_ = std::make_unique<NotificationOverlays>(QDBusConnection::sessionBus());
}
QtOverlays::~QtOverlays() = default;

std::unique_ptr<OverlayWindow> QtOverlays::makeWindow(const OverlayLayout& layout) {
  if (!layerShellLooked_) {
    layerShellLooked_ = true;
    if (QGuiApplication::platformName() == "wayland") layerShell_ = LayerShell::connect();
  }
  if (layerShell_) {
    // Placed by the compositor: only the distance from the bottom of the usable area counts.
    const Rect visible = mainScreenVisibleFrame().value_or(Rect{});
    const int margin = static_cast<int>(std::lround(layout.contentRect.y - visible.y));
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int scale =
        screen ? std::max(1, static_cast<int>(std::ceil(screen->devicePixelRatio()))) : 1;
    return layerShell_->makeWindow(overlayPicture(layout, scale), std::max(margin, 0));
  }
  if (notifications_ && notifications_->available()) {
    // The banner shows the mode's icon (the application's, set before the switch shows).
    const QImage icon = QApplication::windowIcon().pixmap(48, 48).toImage();
    return notifications_->makeWindow(layout.label.text, icon);
  }
  return std::make_unique<QtOverlayWindow>(layout);
}

}  // namespace tavrin
