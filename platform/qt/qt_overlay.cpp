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

#include "platform/qt/current_session.h"
#include "platform/qt/layer_shell_overlay.h"
#include "platform/qt/notification_overlay.h"
#include "platform/qt/x11_compositing.h"

namespace tavrin {
namespace {

QColor toQColor(const Color& c) {
  return QColor::fromRgbF(c.red, c.green, c.blue, c.alpha);
}

// The primary screen's usable area (without panels and docks).
QRect primaryAvailableGeometry() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1440, 900);
}

// The overlay's semibold face at `size` points.
QFont overlayFont(double size) {
  QFont font = QApplication::font();
  font.setPixelSize(static_cast<int>(std::lround(size)));
  font.setWeight(QFont::DemiBold);
  return font;
}

class QtOverlayWindow : public OverlayWindow {
 public:
  explicit QtOverlayWindow(const ModeOverlay& overlay) : widget_(overlay) {}
  void show() override {
    widget_.show();
    widget_.raise();
  }
  void hide() override { widget_.hide(); }

 private:
  OverlayWidget widget_;
};

}  // namespace

QSize overlaySize(const ModeOverlay& overlay) {
  const QFontMetricsF metrics(overlayFont(overlay.fontSize));
  const double text = std::ceil(metrics.horizontalAdvance(QString::fromStdString(overlay.text)));
  return QSize(static_cast<int>(std::lround(text + 2 * overlay.padding)),
               static_cast<int>(std::lround(overlay.height)));
}

QRect overlayGeometry(const ModeOverlay& overlay, const QRect& available) {
  const QSize size = overlaySize(overlay);
  const double x = available.x() + available.width() * 0.5 - size.width() * 0.5;
  const double y = available.y() + available.height() - overlay.bottomGap - size.height();
  return QRect(QPoint(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))), size);
}

OverlayWidget::OverlayWidget(const ModeOverlay& overlay)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput |
                           Qt::X11BypassWindowManagerHint),
      overlay_(overlay) {
  // Bypassing the window manager puts it above every window and on every virtual desktop.
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setWindowTitle("Tavrin mode");
  setGeometry(overlayGeometry(overlay, primaryAvailableGeometry()));
  if (!compositorRunning()) {
    // Without a compositor a translucent window is drawn opaque: cut the corners instead.
    QBitmap shape(size());
    shape.fill(Qt::color0);
    QPainter painter(&shape);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::color1);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(rect(), overlay.cornerRadius, overlay.cornerRadius);
    painter.end();
    setMask(shape);
  }
}

void OverlayWidget::showEvent(QShowEvent*) {
  // On Wayland the window's mask is its input region, and Qt 6.4 does not make one of its own
  // for a window that is transparent for input: one pixel of a transparent corner is as
  // close to none as a mask can say (an empty one means the whole window).
  if (currentSession().onWayland() && windowHandle()) windowHandle()->setMask(QRegion(0, 0, 1, 1));
}

void OverlayWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintOverlay(painter, overlay_, rect());
}

void paintOverlay(QPainter& painter, const ModeOverlay& overlay, const QRect& area) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(area, Qt::transparent);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  QPainterPath path;
  path.addRoundedRect(QRectF(area), overlay.cornerRadius, overlay.cornerRadius);
  painter.fillPath(path, toQColor(overlay.background));
  painter.setPen(Qt::white);
  painter.setFont(overlayFont(overlay.fontSize));
  painter.drawText(QRectF(area), Qt::AlignCenter, QString::fromStdString(overlay.text));
}

QImage overlayPicture(const ModeOverlay& overlay, int scale) {
  const QSize size = overlaySize(overlay);
  QImage picture(size * scale, QImage::Format_ARGB32_Premultiplied);
  picture.setDevicePixelRatio(scale);  // drawn in points, in as many pixels as the screen has
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  paintOverlay(painter, overlay, QRect(QPoint(0, 0), size));
  return picture;
}

QtOverlays::QtOverlays() {
  // Asked now, so that the answer is in by the first switch.
  if (currentSession().onWayland())
    notifications_ = std::make_unique<NotificationOverlays>(QDBusConnection::sessionBus());
}
QtOverlays::~QtOverlays() = default;

std::unique_ptr<OverlayWindow> QtOverlays::makeWindow(const ModeOverlay& overlay) {
  if (!layerShellLooked_) {
    layerShellLooked_ = true;
    layerShell_ = LayerShell::connect();
  }
  if (layerShell_) {
    // Placed by the compositor, centred above the bottom of the usable area.
    const int margin = static_cast<int>(std::lround(overlay.bottomGap));
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int scale =
        screen ? std::max(1, static_cast<int>(std::ceil(screen->devicePixelRatio()))) : 1;
    return layerShell_->makeWindow(overlayPicture(overlay, scale), std::max(margin, 0));
  }
  if (notifications_ && notifications_->available()) {
    // The banner shows the mode's icon (the application's, set before the switch shows).
    const QImage icon = QApplication::windowIcon().pixmap(48, 48).toImage();
    return notifications_->makeWindow(overlay.text, icon);
  }
  return std::make_unique<QtOverlayWindow>(overlay);
}

}  // namespace tavrin
