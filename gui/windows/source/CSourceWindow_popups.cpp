// The source window's popups: the Ctrl+Tab document switcher, made with the first document tab,
// and the font-size popup, made on the first Ctrl+wheel over the editor. One of each for the
// program's lifetime; both are children of the editor and go with it.
#include <QComboBox>
#include <QFrame>
#include <QListWidget>
#include <QTabBar>
#include <QPointer>
#include <QTabWidget>
#include <QWheelEvent>

#include "core/sysvar.h"
#include "gui/framework/CToolTip.h"
#include "gui/widgets/CDocTabWidget.h"
#include "gui/widgets/CFontSizeWidget.h"
#include "gui/widgets/colors.h"
#include "gui/windows/source/CSideBar.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/CSourceWindow.h"

namespace {

const int ICON_MARGIN = 5; // side-bar icons are this much smaller than a row

QPointer<CDocTabWidget> s_pDocTabWidget;
QPointer<CFontSizeWidget> s_pFontSizeWidget;

} // namespace

CDocTabWidget* CSourceWindow::GetDocTabWidget() {
  return s_pDocTabWidget;
}

CFontSizeWidget* CSourceWindow::GetFontSizeWidget() {
  return s_pFontSizeWidget;
}

// The editor, its canvas, the tab row and the header bar report moves for the header bar's
// hover check; the window hears of the mouse leaving it.
void CSourceWindow::_InitPopups() {
  for (QWidget* pWidget : {(QWidget*)m_pTextEditor, m_pTextEditor->GetCanvas(),
                           (QWidget*)m_pFrameTabBar, (QWidget*)GetTabBar(), (QWidget*)m_pHeaderBar,
                           (QWidget*)m_pComboBoxScope, (QWidget*)m_pComboBoxSymbols}) {
    pWidget->setMouseTracking(true);
    pWidget->installEventFilter(this);
  }
  installEventFilter(this);
}

// Made before the first document's DocumentOpened, so that the switcher lists it.
void CSourceWindow::_EnsureDocTabWidget() {
  if (s_pDocTabWidget != nullptr) return;
  CDocTabWidget* pSwitcher = new CDocTabWidget(m_pTextEditor);
  pSwitcher->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  pSwitcher->setWindowModality(Qt::NonModal);
  connect(this, &CSourceWindow::DocumentOpened, pSwitcher, &CDocTabWidget::OnDocumentOpened);
  connect(this, &CSourceWindow::DocumentClosed, pSwitcher, &CDocTabWidget::OnDocumentClosed);
  connect(this, &CSourceWindow::ActiveDocumentChanged, pSwitcher,
          &CDocTabWidget::OnActiveDocumentChanged);
  connect(pSwitcher, &CDocTabWidget::DocumentSelected, this,
          static_cast<void (CSourceWindow::*)(QString)>(&CSourceWindow::Open));
  s_pDocTabWidget = pSwitcher;
}

// The switcher at Row, shown and given the keys, so that releasing Ctrl chooses.
static void _ShowSwitcher(CDocTabWidget* pSwitcher, int Row) {
  pSwitcher->GetList()->setCurrentRow(Row);
  pSwitcher->show();
  pSwitcher->raise();
  pSwitcher->activateWindow();
  pSwitcher->GetList()->setFocus();
}

void CSourceWindow::OnActionShowNextDocumentTriggered() {
  const int Count = m_pTabWidget->count();
  if (SYSVAR_GetInt(PREF_DOC_TAB_CYCLE_WIDGET_ENABLED) != 0 && s_pDocTabWidget != nullptr &&
      Count > 0) {
    _ShowSwitcher(s_pDocTabWidget, std::min(1, Count - 1));
  } else if (Count > 1) {
    m_pTabWidget->setCurrentIndex((m_pTabWidget->currentIndex() + 1) % Count);
  }
}

void CSourceWindow::OnActionShowPrevDocumentTriggered() {
  const int Count = m_pTabWidget->count();
  if (SYSVAR_GetInt(PREF_DOC_TAB_CYCLE_WIDGET_ENABLED) != 0 && s_pDocTabWidget != nullptr &&
      Count > 0) {
    _ShowSwitcher(s_pDocTabWidget, Count - 1);
  } else if (Count > 1) {
    m_pTabWidget->setCurrentIndex((m_pTabWidget->currentIndex() + Count - 1) % Count);
  }
}

// The editor's events are its own, but for the wheel and the menu key; moves anywhere feed the
// header bar's check; a press on the tab bar may choose the tab its menu acts on.
bool CSourceWindow::eventFilter(QObject* pWatched, QEvent* pEvent) {
  const QEvent::Type Type = pEvent->type();
  if (Type == QEvent::MouseMove) OnMouseMoved(static_cast<QMouseEvent*>(pEvent));
  if (pWatched == this && Type == QEvent::Leave) m_LastMouseGlobalPos = QPoint(-1000000, -1000000);
  if (pWatched == GetTabBar() && Type == QEvent::MouseButtonPress) {
    const auto* pMouse = static_cast<QMouseEvent*>(pEvent);
    OnTabBarClicked(pMouse->position().toPoint(), pMouse->button());
  }
  const bool Mouse = Type == QEvent::MouseButtonPress || Type == QEvent::MouseButtonRelease ||
                     Type == QEvent::MouseButtonDblClick || Type == QEvent::MouseMove;
  if (Mouse && _IsEditorArea(pWatched)) {
    auto* pMouse = static_cast<QMouseEvent*>(pEvent);
    if (Type == QEvent::MouseButtonPress) OnMouseButtonClicked(pWatched, pMouse);
    if (Type == QEvent::MouseButtonRelease) OnMouseButtonReleased(pWatched, pMouse);
    if (Type == QEvent::MouseButtonDblClick) OnMouseButtonDoubleClicked(pWatched, pMouse);
    if (Type == QEvent::MouseMove) {
      HideTooltipWhenCursorOutsideEditor();
      QPoint Pos = pMouse->position().toPoint();
      if (pWatched == m_pTextEditor) Pos = m_pTextEditor->GetCanvas()->mapFrom(m_pTextEditor, Pos);
      if (m_DragPending && _StartDrag(Pos, pMouse->buttons())) m_DragPending = false;
      ShowTooltipDelayed(pMouse->globalPosition().toPoint());
    }
    if (_HoldPressForDrag(pWatched, pMouse)) return true;
  }
  if (pWatched == this && Type == QEvent::Leave) CToolTip::GetInstance()->Hide();
  if (pWatched == this) return CWindow::eventFilter(pWatched, pEvent);
  if (pWatched != m_pTextEditor) return false;
  if (Type == QEvent::Wheel)
    return OnMouseWheelScrolled(pWatched, static_cast<QWheelEvent*>(pEvent));
  if (Type == QEvent::ContextMenu)
    return _OnEditorContextMenuEvent(static_cast<QContextMenuEvent*>(pEvent));
  return false;
}

// Shows the font-size popup. The turn that shows it is taken here: passed on, the editor would
// scroll with Control held and hand a copy to its scroll bar, which the popup, shown by then,
// would count as a first size step. While the popup is shown it takes the turns itself.
bool CSourceWindow::OnMouseWheelScrolled(QObject*, QWheelEvent* pEvent) {
  if (pEvent == nullptr) return false;
  const QPoint Delta = pEvent->angleDelta();
  const bool Vertical = std::abs(Delta.y()) >= std::abs(Delta.x()) && Delta.y() != 0;
  if (!Vertical || !(pEvent->modifiers() & Qt::ControlModifier)) return false;
  if (s_pFontSizeWidget == nullptr) {
    s_pFontSizeWidget = new CFontSizeWidget(m_pTextEditor);
    connect(s_pFontSizeWidget, SIGNAL(FontSizeChanged(int)), this, SLOT(OnFontSizeChanged(int)));
  }
  if (!s_pFontSizeWidget->isHidden()) return false;
  s_pFontSizeWidget->show();
  pEvent->accept();
  return true;
}

void CSourceWindow::OnFontSizeChanged(int PointSize) {
  if (PointSize < 1) return;
  QFont Font = m_pTextEditor->GetCanvas()->font();
  Font.setPointSize(PointSize);
  SetAppFont(FONT_SRC_CODE, Font, false);
  SetFont(FONT_SRC_CODE, Font);
}

// The source code font: the editor recomputes its metrics, the side bar's rows follow.
void CSourceWindow::_ApplySrcCodeFont(QFont Font) {
  Font.setStyleStrategy(Font.pointSize() < 6 ? QFont::PreferAntialias : QFont::PreferDefault);
  m_pTextEditor->SetEditorFont(Font);
  m_pSideBar->RowHeight = std::max(m_pTextEditor->GetRowHeight(), 1);
  m_pSideBar->ScaleIcons(m_pSideBar->RowHeight - ICON_MARGIN);
  m_pSideBar->update();
}
