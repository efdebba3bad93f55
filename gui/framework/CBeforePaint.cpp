#include "gui/framework/CBeforePaint.h"

#include <QEvent>

#include <utility>

CBeforePaint::CBeforePaint(QWidget* pOwner, std::function<void()> pfRun)
    : QObject(pOwner), _pOwner(pOwner), _pfRun(std::move(pfRun)) {}

// A window repaints its widgets in its update request; the filter stays on the window, and
// moves when the owner comes to lie in another one (a dock made floating).
void CBeforePaint::Arm() {
  QWidget* pWindow = _pOwner->window();
  if (pWindow != _pWindow) {
    if (_pWindow != nullptr) _pWindow->removeEventFilter(this);
    _pWindow = pWindow;
    pWindow->installEventFilter(this);
  }
  _Armed = true;
}

bool CBeforePaint::eventFilter(QObject* pWatched, QEvent* pEvent) {
  if (_Armed && pWatched == _pWindow && pEvent->type() == QEvent::UpdateRequest) {
    _Armed = false;
    _pfRun();
  }
  return false;
}
