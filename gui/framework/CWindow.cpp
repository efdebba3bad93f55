// The window base: command announcements.
#include "gui/framework/CWindow.h"

#include <QAction>

void CWindow::_ConnectBefore(QAction* pAction) {
  connect(pAction, &QAction::triggered, this, &CWindow::OnActionTriggered);
}

void CWindow::_ConnectAfter(QAction* pAction) {
  connect(pAction, &QAction::triggered, this, &CWindow::OnActionPerformed);
}

void CWindow::OnActionTriggered() {
  emit ActionTriggered(qobject_cast<QAction*>(sender()));
}

void CWindow::OnActionPerformed() {
  emit ActionPerformed(qobject_cast<QAction*>(sender()));
}

void CWindow::SetFlag(WINDOW_FLAGS Flag, bool Enabled) {
  _Flags = Enabled ? (_Flags | Flag) : (_Flags & ~Flag);
  emit FlagChanged(Flag, Enabled);
}

void CWindow::SetActive(bool Active) {
  if (_Active == Active) return;
  _Active = Active;
  emit ActivationChanged(Active);
  update();
}

CWindow* CWindow::FindWindow(QWidget* pWidget) {
  for (QWidget* p = pWidget; p; p = p->parentWidget()) {
    if (CWindow* pWin = qobject_cast<CWindow*>(p)) return pWin;
  }
  return nullptr;
}
