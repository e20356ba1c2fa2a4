// A window that fills the screen (or, with --window, an ordinary window) and says what reaches
// it: "press X Y" for each mouse press, "key TEXT" for each key, on standard output. What an
// overlay must let through, or must not take from it, lands here.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QString>
#include <QWidget>
#include <cstdio>

namespace {

class Target : public QWidget {
 protected:
  void mousePressEvent(QMouseEvent* event) override {
    const QPointF at = event->globalPosition();
    std::printf("press %d %d\n", static_cast<int>(at.x()), static_cast<int>(at.y()));
    std::fflush(stdout);
  }
  void keyPressEvent(QKeyEvent* event) override {
    std::printf("key %s\n", event->text().toUtf8().constData());
    std::fflush(stdout);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Target target;
  target.setWindowTitle("click target");
  target.setStyleSheet("background: #202020");
  if (argc > 1 && QString(argv[1]) == "--window") {
    target.resize(500, 300);
    target.show();
  } else {
    target.showFullScreen();
  }
  std::printf("shown\n");
  std::fflush(stdout);
  return app.exec();
}
