#include "platform/qt/qt_overlay.h"

#include <QApplication>
#include <QBitmap>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <cmath>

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
                           Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint),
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

void OverlayWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(rect(), Qt::transparent);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), layout_.cornerRadius, layout_.cornerRadius);
  painter.fillPath(path, toQColor(layout_.layerColor));
  painter.setPen(toQColor(layout_.label.textColor));
  painter.setFont(overlayFont(layout_.label.fontSize, layout_.label.semibold));
  const Rect& f = layout_.label.frame;
  // The label's frame is given bottom-up inside the view; flip it.
  const QRectF label(f.x, height() - f.y - f.height, f.width, f.height);
  painter.drawText(label, layout_.label.centered ? Qt::AlignCenter : Qt::AlignLeft,
                   QString::fromStdString(layout_.label.text));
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

std::unique_ptr<OverlayWindow> QtOverlays::makeWindow(const OverlayLayout& layout) {
  return std::make_unique<QtOverlayWindow>(layout);
}

}  // namespace tavrin
