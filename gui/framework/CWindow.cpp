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
