// The floor of the application's start: Qt's own main window in the arrangement of the
// demonstration project's start (bench/qt_floor.h), shown, and left as the application leaves
// when TAVIO_QUIT_WHEN_READY is set, once it is ready: the window closed and the event loop left,
// here as soon as the first paint of the window is done. bench_app_start runs it beside the
// application and gdb. It links Qt Widgets only.
#include <QApplication>
#include <QEvent>
#include <QTimer>

#include "bench/qt_floor.h"

namespace {

// Closes the window and leaves the event loop once its first paint is done.
class CQuitAfterPaint : public QObject {
public:
  explicit CQuitAfterPaint(QWidget* pWindow) : m_pWindow(pWindow) {
    pWindow->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* pEvent) override {
    if (pEvent->type() == QEvent::Paint && !m_Done) {
      m_Done = true;
      // Posted: the paint of the whole window ends before it runs.
      QTimer::singleShot(0, m_pWindow, [this] {
        m_pWindow->close();
        QCoreApplication::exit(0);
      });
    }
    return false;
  }

private:
  QWidget* m_pWindow;
  bool m_Done = false;
};

} // namespace

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  CQtFloorWindow Main(QTFLOOR_aStartDocks, QTFLOOR_START_WIDTH, QTFLOOR_START_HEIGHT);
  CQuitAfterPaint Quit(&Main);
  Main.show();
  return QApplication::exec();
}
