// Holding a top-level window's repaints while a short task changes it.
#include "app/CPaintHold.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

CPaintHold::CPaintHold(QWidget* pWindow) : QObject(pWindow), _pWindow(pWindow) {
  _Limit.setSingleShot(true);
  connect(&_Limit, &QTimer::timeout, this, [this] { End(); });
  pWindow->installEventFilter(this);
}

void CPaintHold::Begin(int LimitMs) {
  if (LimitMs <= 0) return End();
  _Holding = true;
  _Limit.start(LimitMs);
}

void CPaintHold::End() {
  _Limit.stop();
  if (!_Holding) return;
  _Holding = false;
  if (!_Held) return;
  _Held = false;
  // The window's repaint manager posted the request it waits for; the held one is that request.
  QCoreApplication::postEvent(_pWindow, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

// A top-level widget paints what changed when it receives an update request.
bool CPaintHold::eventFilter(QObject* pWatched, QEvent* pEvent) {
  if (!_Holding || pWatched != _pWindow || pEvent->type() != QEvent::UpdateRequest) return false;
  _Held = true;
  return true;
}
