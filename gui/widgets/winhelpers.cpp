// Window helpers.
#include "gui/widgets/winhelpers.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QKeySequence>
#include <QMenu>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>
#include <QWidgetAction>
#include <QWidget>

#include "core/sysvar.h"
#include "gui/framework/CWindow.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/winhelpers_priv.h"

namespace {

const int _TOOLBAR_HEIGHT = 26; // pixels
// Qt counts the angle in eighths of a degree, so 120 is 15 degrees.
const int _WHEEL_NOTCH = 120;   // angle delta of one notch
const U32 _SAVE_NOTHING = 0xFFFFFFFF;

// A part of a notch collected over one target counts towards the next notch of another.
I32 g_WheelSum = 0; // the wheel accumulator shared by every caller

// Runs after a file dialog has closed, cancelled or not. The window is used only then, so it must
// survive the dialog's event loop.
void _Reactivate(QWidget* pReactivate, QWidget* pParent) {
  if (pReactivate != nullptr && pReactivate != pParent) pReactivate->activateWindow();
}

} // namespace

// GetMainWindowWidget
QWidget* GetMainWindowWidget() {
  for (QWidget* pWidget : QApplication::topLevelWidgets()) {
    if (pWidget->objectName() == QLatin1String("MainWindow")) return pWidget;
  }
  return nullptr;
}

// InitDialogAppearance
void InitDialogAppearance(QWidget* pWidget) {
  if (pWidget == nullptr) return;
  // CustomizeWindowHint drops the default window buttons, leaving the title and close button.
  // Changing the flags hides a visible widget, so call this before it is shown.
  pWidget->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint);
  SetFontRecursive(pWidget, GetAppFont(FONT_APP));
  // Replaces any style sheet set on the widget. The declaration has no selector, so it reaches the
  // tables among the descendants. darker(120) divides the colour's brightness by 1.2, for example
  // 180 becomes 150.
  pWidget->setStyleSheet(QStringLiteral("gridline-color:") +
                         GetAppColor(COLOR_TABLE_GRID_LINES).darker(120).name());
}

// SetFontRecursive
void SetFontRecursive(QWidget* pWidget, const QFont& Font) {
  if (pWidget == nullptr) return;
  pWidget->setFont(Font);
  // The search is recursive, so one pass covers all levels. Widgets created later are not visited.
  for (QWidget* pChild : pWidget->findChildren<QWidget*>())
    pChild->setFont(Font);
}

// CenterOnParent
void CenterOnParent(QWidget* pWidget) {
  if (pWidget == nullptr || pWidget->parentWidget() == nullptr) return;
  // The frame geometry includes the title bar and, for a parent that is a window, is in screen
  // coordinates. A parent frame at 100,100 of 800x600 has its centre at 499,399; a 200x100 widget
  // then moves to 399,349. The widget needs its final size before the call.
  const QPoint Centre = pWidget->parentWidget()->frameGeometry().center();
  pWidget->move(Centre - QPoint(pWidget->width() / 2, pWidget->height() / 2));
}

// FindParentWindow
CWindow* FindParentWindow(QWidget* pWidget) {
  return CWindow::FindWindow(pWidget);
}

// CenterWidgetOnWidget
void CenterWidgetOnWidget(QWidget* pWidget, QWidget* pOther) {
  if (pWidget == nullptr || pOther == nullptr) return;
  // Uses the geometry without the window frame, in the coordinates of pOther's parent. Both
  // widgets must therefore share a coordinate system, as two windows or two siblings do.
  const QPoint Centre = pOther->geometry().center();
  pWidget->move(Centre - QPoint(pWidget->width() / 2, pWidget->height() / 2));
}

// FindParentDialog
QDialog* FindParentDialog(QWidget* pWidget) {
  // parentWidget also leads from a window to its owner, so a widget in a window owned by a dialog
  // finds that dialog.
  for (QWidget* p = pWidget; p != nullptr; p = p->parentWidget()) {
    if (QDialog* pDialog = qobject_cast<QDialog*>(p)) return pDialog;
  }
  return nullptr;
}

// SetupToolBar
void SetupToolBar(QToolBar* pToolBar) {
  if (pToolBar == nullptr) return;
  pToolBar->setFixedHeight(_TOOLBAR_HEIGHT);
  // Handles just the actions present now, with the menus they have now, so call it once the
  // toolbar is filled.
  for (QAction* pAction : pToolBar->actions()) {
    if (pAction->menu() == nullptr) continue;
    // An action can be shown by a widget that is not a tool button; the cast gives null then and
    // the action is skipped.
    if (QToolButton* pButton = qobject_cast<QToolButton*>(pToolBar->widgetForAction(pAction))) {
      pButton->setPopupMode(QToolButton::InstantPopup);
    }
  }
}

// ShowOpenFileDialog
QString ShowOpenFileDialog(QWidget* pReactivate, QWidget* pParent, const QString& sCaption,
                           const QString& sFolder, const QString& sFilter) {
  const QString Path = QFileDialog::getOpenFileName(pParent, sCaption, sFolder, sFilter);
  _Reactivate(pReactivate, pParent);
  return Path;
}

// ShowSaveFileDialog
QString ShowSaveFileDialog(QWidget* pReactivate, QWidget* pParent, const QString& sCaption,
                           const QString& sFolder, const QString& sFilter, bool NoOverwritePrompt) {
  const QFileDialog::Options Options =
      NoOverwritePrompt ? QFileDialog::DontConfirmOverwrite : QFileDialog::Options();
  const QString Path =
      QFileDialog::getSaveFileName(pParent, sCaption, sFolder, sFilter, nullptr, Options);
  _Reactivate(pReactivate, pParent);
  return Path;
}

// KeyEventToText
QString KeyEventToText(int Key, Qt::KeyboardModifiers Modifiers) {
  // Portable text does not depend on the platform or the language. The modifiers are prepended in
  // reverse, so Ctrl ends up first: F5 with Ctrl and Shift gives "Ctrl+Shift+F5". Other modifiers,
  // such as Meta, are left out.
  QString Text = QKeySequence(Key).toString(QKeySequence::PortableText);
  if (Modifiers & Qt::AltModifier) Text.prepend(QStringLiteral("Alt+"));
  if (Modifiers & Qt::ShiftModifier) Text.prepend(QStringLiteral("Shift+"));
  if (Modifiers & Qt::ControlModifier) Text.prepend(QStringLiteral("Ctrl+"));
  return Text;
}

// AccumulateWheelEvent
void AccumulateWheelEvent(const QWheelEvent* pEvent, QObject* pTarget) {
  if (pEvent == nullptr || pTarget == nullptr) return;
  // The vertical axis wins; a horizontal delta counts only when the vertical one is 0.
  const bool Vertical = pEvent->angleDelta().y() != 0;
  const int Delta = Vertical ? pEvent->angleDelta().y() : pEvent->angleDelta().x();
  int Sent = Delta;
  if (Delta < _WHEEL_NOTCH) {
    g_WheelSum += Delta;
    // Three deltas of 50 give sums of 50, 100 and 150. The first two return here, the third sends
    // +1, and the 30 beyond the notch are dropped with the reset. Turning the wheel back reduces
    // the sum.
    if (g_WheelSum > -_WHEEL_NOTCH && g_WheelSum < _WHEEL_NOTCH) return;
    Sent = g_WheelSum > 0 ? 1 : -1;
    g_WheelSum = 0;
  }
  // A whole notch goes on as it came; an accumulated one carries no pixel delta.
  const QPoint Pixels = Sent == Delta ? pEvent->pixelDelta() : QPoint();
  QWheelEvent Event(pEvent->position(), pEvent->globalPosition(), Pixels,
                    Vertical ? QPoint(0, Sent) : QPoint(Sent, 0), pEvent->buttons(),
                    pEvent->modifiers(), pEvent->phase(), pEvent->inverted());
  // The event lives on the stack, which works because sendEvent delivers it before returning.
  QCoreApplication::sendEvent(pTarget, &Event);
}

I32 WINHELPERS_GetWheelSum() {
  return g_WheelSum;
}
void WINHELPERS_SetWheelSum(I32 Sum) {
  g_WheelSum = Sum;
}

// RectToText
QString RectToText(const QRect& Rect) {
  // QRect's right and bottom are the last pixels inside: a 1920x1080 screen at the origin reads
  // "0,0,1919,1079", and an empty default rectangle reads "0,0,-1,-1".
  return QStringLiteral("%1,%2,%3,%4")
      .arg(Rect.left())
      .arg(Rect.top())
      .arg(Rect.right())
      .arg(Rect.bottom());
}

// LogDesktopScreenInfo
QString LogDesktopScreenInfo() {
  const QList<QScreen*> Screens = QGuiApplication::screens();
  QScreen* pPrimary = QGuiApplication::primaryScreen();
  QString Text = QStringLiteral("Desktop Screen Info:\n");
  // The index is -1 when there is no primary screen.
  Text += QStringLiteral("PrimaryScreen:\t\t%1\n").arg(Screens.indexOf(pPrimary));
  // The list of siblings includes the screen itself, so a virtual desktop needs more than one
  // entry.
  const bool Virtual = pPrimary != nullptr && pPrimary->virtualSiblings().size() > 1;
  Text += QStringLiteral("VirtualDesktop:\t\t%1\n").arg(Virtual ? 1 : 0);
  const QRect Available = pPrimary ? pPrimary->availableGeometry() : QRect();
  const QRect Geometry = pPrimary ? pPrimary->geometry() : QRect();
  Text += QStringLiteral("AvailableGeometry:\t") + RectToText(Available) + QLatin1Char('\n');
  Text += QStringLiteral("ScreenGeometry:\t\t") + RectToText(Geometry) + QLatin1Char('\n');
  Text += QStringLiteral("Screens:\n");
  for (QScreen* pScreen : Screens) {
    Text += QStringLiteral("AvailableGeometry:\t") + RectToText(pScreen->availableGeometry()) +
            QLatin1Char('\n');
    Text +=
        QStringLiteral("ScreenGeometry:\t\t") + RectToText(pScreen->geometry()) + QLatin1Char('\n');
  }
  return Text;
}

// IsSessionInfoSaveDisabled
bool WINHELPERS_SessionSaveDisabled(bool HasValue, U32 Value, U32 Flags) {
  // The comparison with all ones matters when Flags is 0, where the bit test cannot succeed. With
  // a value of 5, Flags 4 is disabled and Flags 2 is not.
  return !HasValue || Value == _SAVE_NOTHING || (Value & Flags) != 0;
}

bool IsSessionInfoSaveDisabled(U32 Flags) {
  // Presence is looked up separately so that a missing preference, which disables saving, differs
  // from a stored 0, which does not.
  const bool HasValue = SYSVAR_GetEntry(PREF_SESSION_SAVE_FLAGS) != nullptr;
  return WINHELPERS_SessionSaveDisabled(HasValue, (U32)SYSVAR_GetInt(PREF_SESSION_SAVE_FLAGS),
                                        Flags);
}

// AddMenuSeparator, InsertMenuSeparator: a titled separator widget, or a plain separator when
// the title is empty (a separator with an empty title is never built).
namespace {

// The menu is passed as the parent because adding an action to a widget does not transfer
// ownership.
QAction* _CreateSeparatorAction(QWidget* pMenu, const QString& sTitle) {
  if (sTitle.isEmpty()) {
    QAction* pAction = new QAction(pMenu);
    pAction->setSeparator(true);
    return pAction;
  }
  CMenuSeparator* pSeparator = new CMenuSeparator(pMenu);
  pSeparator->SetTitle(sTitle);
  return pSeparator->CreateWidgetAction(pMenu);
}

} // namespace

void AddMenuSeparator(QWidget* pMenu, const QString& sTitle) {
  if (pMenu == nullptr) return;
  pMenu->addAction(_CreateSeparatorAction(pMenu, sTitle));
}

void InsertMenuSeparator(QWidget* pMenu, QAction* pBefore, const QString& sTitle) {
  if (pMenu == nullptr) return;
  // With a null pBefore, or one that is not in the menu, Qt appends the action.
  pMenu->insertAction(pBefore, _CreateSeparatorAction(pMenu, sTitle));
}
