// The dialog base: forced result codes, exported-file reports, the placement rule.
#include "gui/widgets/CDialog.h"

#include <QApplication>
#include <QCursor>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QStyle>

#include "gui/widgets/winhelpers.h"

CDialog::CDialog(QWidget* pParent, Qt::WindowFlags Flags) : QDialog(pParent, Flags) {
  // The main window shows exported files; connected only when it offers the slot.
  QWidget* pMain = GetMainWindowWidget();
  // The slot is looked up by its signature at run time, so any widget can serve as main window;
  // without the check, connect would fail with a warning on one that lacks it.
  if (pMain != nullptr && pMain->metaObject()->indexOfSlot("OnFileExported(QString)") >= 0) {
    connect(this, SIGNAL(FileExported(QString)), pMain, SLOT(OnFileExported(QString)));
  }
}

void CDialog::ConfigureUser(CUserFile*) {}

QString CDialog::GetUserConfigStr(CUserFile*) {
  return QString();
}

int CDialog::GetResult() {
  // An override wins over QDialog's own code: after Escape this answers 2, while result() holds
  // what close() left there.
  return _ResultOverride != -1 ? _ResultOverride : result();
}

QDialogButtonBox* CDialog::GetButtonBox(QWidget* pDialog) {
  return pDialog ? pDialog->findChild<QDialogButtonBox*>() : nullptr;
}

void CDialog::keyPressEvent(QKeyEvent* pEvent) {
  if (pEvent->key() == Qt::Key_Escape) {
    close();
    _ResultOverride = 2;
    return;
  }
  if (!pEvent->isAccepted()) QDialog::keyPressEvent(pEvent);
}

QPoint GetDialogCenterPos(QWidget* pDialog) {
  if (pDialog == nullptr) return QPoint();
  QPoint Ref = QCursor::pos();
  if (QWidget* pActive = QApplication::activeWindow()) {
    const QRect R = pActive->rect();
    // The midpoint is taken in the window's own coordinates and then mapped to the screen, where
    // the dialog is placed.
    Ref = pActive->mapToGlobal(QPoint((R.left() + R.right()) / 2, (R.top() + R.bottom()) / 2));
  }
  const int TitleHeight = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
  // With the reference at (500, 400), a 300 x 200 dialog and a 30 pixel title bar, the corner is
  // (350, 270).
  return Ref - QPoint(pDialog->width() / 2, pDialog->height() / 2 + TitleHeight);
}
