// The perspective: the window mode, the dock layouts of the normal, maximized and full-screen
// modes, the normal frame geometry, the four tool bars and the list windows' header layouts,
// kept in the settings store across runs; the layouts of the modes kept current while the
// program runs; hiding a debug window; the dock tab bars.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QHeaderView>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QTabBar>
#include <QToolBar>
#include <QWindowStateChangeEvent>

#include <algorithm>

#include "app/CMainWindow.h"
#include "app/cmdframe.h"
#include "core/appsettings.h"
#include "core/log.h"
#include "core/strconv.h"
#include "gui/framework/CDockWindow.h"
#include "gui/framework/CModelViewWindow.h"
#include "gui/framework/CTimer.h"
#include "gui/widgets/CTreeView.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdbody.h"

namespace {

// Window-state codes of the layout code: Qt's bits and the maximized-by-system value.
enum : int {
  MODE_NONE = -1,
  MODE_NORMAL = 0,
  MODE_MINIMIZED = 1,
  MODE_MAXIMIZED = 2,
  MODE_FULL_SCREEN = 4,
  MODE_MAXIMIZED_BY_SYSTEM = 32,
};

enum : int { PERSPECTIVE_EDIT = 0, PERSPECTIVE_DEBUG = 1 };

enum : int { ID_WINDOW_SHOW_FULL_SCREEN = ACTION_ID("Window.ShowFullScreen") };

const char _KEY_FULL_SCREEN[] = "WindowModeFullScreen";
const char _KEY_MAXIMIZED[] = "WindowModeMaximized";
const char _KEY_STATE[] = "WindowState";
const char _KEY_STATE_MAXIMIZED[] = "WindowStateMaximized";
const char _KEY_STATE_FULL_SCREEN[] = "WindowStateFullScreenMode";
const char _KEY_GEOMETRY[] = "WindowGeometry";
const char _GROUP_HEADERS[] = "TableHeaderState";
const char _PROPERTY_TAB_BAR_SET[] = "tavioTabBarSet"; // a dock tab bar set up once

// The four tool bars, their check actions, their keys and the values of a first run.
struct BAR_ROW {
  QToolBar* Ui_MainWindow::*pBar;
  const char* sAction;
  const char* sKey;
  bool Default;
};
const BAR_ROW _aBars[] = {
    {&Ui_MainWindow::toolBarFile, "actionToolbarShowFile", "ToolbarFileState", false},
    {&Ui_MainWindow::toolBarView, "actionToolbarShowViews", "ToolbarWindowState", false},
    {&Ui_MainWindow::toolBarDebug, "actionToolbarShowDebug", "ToolbarDebugState", true},
    {&Ui_MainWindow::toolBarBreakpoints, "actionToolbarShowBreakpoints", "ToolbarBreakpointState",
     false},
};

// "AppData" + the perspective's group.
QStringList _Group(int Perspective) {
  return {"AppData", "Perspectives", Perspective == PERSPECTIVE_EDIT ? "Edit" : "Debug"};
}

QByteArray _Bytes(const QStringList& Group, const char* sKey) {
  return AppSettings::Value(Group, sKey, QByteArray()).toByteArray();
}

// The mode a window state stands for; the maximized bit wins over the minimized one.
int _ModeOf(Qt::WindowStates State) {
  if (State & Qt::WindowFullScreen) return MODE_FULL_SCREEN;
  if (State & Qt::WindowMaximized) return MODE_MAXIMIZED;
  if (State & Qt::WindowMinimized) return MODE_MINIMIZED;
  return MODE_NORMAL;
}

// The maximized-by-system value counts as maximized when modes are compared.
int _Folded(int Mode) {
  return Mode == MODE_MAXIMIZED_BY_SYSTEM ? MODE_MAXIMIZED : Mode;
}

} // namespace

//
// The arrangement of a first run and the perspective in the settings store
//

void CMainWindow::_ShowDefaultLayout() {
  for (const BAR_ROW& Row : _aBars) {
    if (QToolBar* pBar = m_Ui.*Row.pBar) pBar->hide();
  }
  for (CDockWindow* pDock : m_Docks) {
    if (pDock != nullptr) pDock->hide();
  }
  if (m_Ui.toolBarDebug != nullptr) m_Ui.toolBarDebug->show();
  for (const QList<CWindow*>* pList : {&m_MemoryWindows, &m_RegisterWindows}) {
    CDockWindow* pDock = pList->isEmpty() ? nullptr : pList->first()->GetDock();
    if (pDock != nullptr) pDock->show();
  }
  for (const char* sDock : {"dockWidgetConsole", "dockWidgetFunctions"}) {
    if (CDockWindow* pDock = m_Ui.Dock(sDock)) pDock->show();
  }
}

void CMainWindow::_RestorePerspective() {
  QPointer<QWidget> pFocus = QApplication::focusWidget();
  _ShowDefaultLayout();
  const QStringList Group = _Group(PERSPECTIVE_DEBUG);
  m_RestoreFullScreen = AppSettings::Value(Group, _KEY_FULL_SCREEN, false).toBool();
  m_RestoreMaximized = AppSettings::Value(Group, _KEY_MAXIMIZED, false).toBool();
  m_DockState = _Bytes(Group, _KEY_STATE);
  m_DockStateMaximized = _Bytes(Group, _KEY_STATE_MAXIMIZED);
  m_DockStateFullScreen = _Bytes(Group, _KEY_STATE_FULL_SCREEN);
  m_WindowGeometry = _Bytes(Group, _KEY_GEOMETRY);
  m_RestoringState = m_IgnoreStateChange = true;
  const Qt::WindowStates State = QWidget::windowState();
  const Qt::WindowStates Normal = State & ~(Qt::WindowMaximized | Qt::WindowFullScreen);
  if (Normal != State) setWindowState(Normal);
  m_LastWindowState = MODE_NORMAL;
  if (!m_WindowGeometry.isEmpty()) restoreGeometry(m_WindowGeometry);
  if (!m_DockState.isEmpty()) restoreState(m_DockState, 0);
  m_RestoringState = m_IgnoreStateChange = false;
  RestoreWindowState(m_RestoreFullScreen, m_RestoreMaximized, true);
  for (const BAR_ROW& Row : _aBars) {
    const bool Show = AppSettings::Value(Group, Row.sKey, Row.Default).toBool();
    if (QToolBar* pBar = m_Ui.*Row.pBar) pBar->setVisible(Show);
    if (QAction* pAction = m_Ui.Action(Row.sAction)) pAction->setChecked(Show);
  }
  if (pFocus != nullptr && pFocus->isVisible()) pFocus->setFocus();
  m_Perspective = PERSPECTIVE_DEBUG;
}

void CMainWindow::_SavePerspective() {
  const QStringList Group = _Group(m_Perspective);
  switch (_ModeOf(QWidget::windowState())) {
  case MODE_FULL_SCREEN:
    m_DockStateFullScreen = saveState(0);
    break;
  case MODE_MAXIMIZED:
    m_DockStateMaximized = saveState(0);
    break;
  default:
    m_DockState = saveState(0);
    m_WindowGeometry = saveGeometry();
    break;
  }
  AppSettings::SetValue(Group, _KEY_FULL_SCREEN,
                        bool(QWidget::windowState() & Qt::WindowFullScreen));
  AppSettings::SetValue(Group, _KEY_MAXIMIZED, bool(QWidget::windowState() & Qt::WindowMaximized));
  AppSettings::SetValue(Group, _KEY_STATE, m_DockState);
  AppSettings::SetValue(Group, _KEY_STATE_MAXIMIZED, m_DockStateMaximized);
  AppSettings::SetValue(Group, _KEY_STATE_FULL_SCREEN, m_DockStateFullScreen);
  AppSettings::SetValue(Group, _KEY_GEOMETRY, m_WindowGeometry);
  for (const BAR_ROW& Row : _aBars) {
    const QToolBar* pBar = m_Ui.*Row.pBar;
    AppSettings::SetValue(Group, Row.sKey, pBar != nullptr && pBar->isVisible());
  }
  _SaveTableHeaderStates(m_Perspective);
}

void CMainWindow::_SaveTableHeaderStates(int Perspective) {
  const QStringList Group = _Group(Perspective) << _GROUP_HEADERS;
  for (CWindow* pWindow : m_Windows) {
    CModelViewWindow* pView = qobject_cast<CModelViewWindow*>(pWindow);
    if (pView != nullptr) AppSettings::SetValue(Group, pView->GetName(), pView->SaveHeaderState());
  }
}

void CMainWindow::_RestoreTableHeaderStates() {
  for (CWindow* pWindow : m_Windows)
    _RestoreTableHeaderState(pWindow);
}

// A window not made yet keeps its saved state in the store until it is made.
void CMainWindow::_RestoreTableHeaderState(CWindow* pWindow) {
  CModelViewWindow* pView = qobject_cast<CModelViewWindow*>(pWindow);
  if (pView == nullptr) return;
  const QStringList Group = _Group(PERSPECTIVE_DEBUG) << _GROUP_HEADERS;
  const QByteArray State = AppSettings::Value(Group, pView->GetName(), QByteArray()).toByteArray();
  if (!State.isEmpty()) pView->RestoreHeaderState(State);
}

//
// The layouts of the three modes while the program runs
//

void CMainWindow::_SaveLayoutOfMode(int Mode) {
  switch (Mode) {
  case MODE_NORMAL:
    m_DockState = saveState(0);
    m_WindowGeometry = saveGeometry();
    break;
  case MODE_MAXIMIZED:
  case MODE_MAXIMIZED_BY_SYSTEM:
    m_DockStateMaximized = saveState(0);
    break;
  case MODE_FULL_SCREEN:
    m_DockStateFullScreen = saveState(0);
    break;
  default: // minimized: nothing to keep
    break;
  }
}

void CMainWindow::SaveWindowState() {
  const int Mode = _ModeOf(QWidget::windowState());
  const int Last = m_LastWindowState;
  if (Mode == Last) {
    _SaveLayoutOfMode(Mode);
  } else if (Last == MODE_MAXIMIZED && Mode == MODE_NORMAL) {
    // The system took the window out of maximized display while the user keeps it maximized.
    m_LastWindowState = MODE_MAXIMIZED_BY_SYSTEM;
    m_IgnoreStateChange = true;
    if (!m_DockStateMaximized.isEmpty()) restoreState(m_DockStateMaximized, 0);
    m_IgnoreStateChange = false;
    _SaveLayoutOfMode(MODE_MAXIMIZED);
  } else if (Last == MODE_MAXIMIZED_BY_SYSTEM && Mode == MODE_MAXIMIZED) {
    m_LastWindowState = MODE_MAXIMIZED;
    m_IgnoreStateChange = true;
    if (!(QWidget::windowState() & Qt::WindowMaximized))
      setWindowState((QWidget::windowState() & ~Qt::WindowFullScreen) | Qt::WindowMaximized);
    if (!m_DockStateMaximized.isEmpty()) restoreState(m_DockStateMaximized, 0);
    m_IgnoreStateChange = false;
    _SaveLayoutOfMode(MODE_MAXIMIZED);
  } else {
    LOG_FileOnly(QString("CMainWindow::SaveWindowState(): Unhandled GreenMax state: "
                         "m_LastWindowState=0x%1, WindowState=0x%2")
                     .arg(Last, 0, 16)
                     .arg(Mode, 0, 16));
    m_LastWindowState = Mode;
    _SaveLayoutOfMode(Mode);
  }
}

void CMainWindow::RestoreWindowState(bool SetFullScreen, bool SetMaximized, bool RestoreGeometry) {
  m_RestoringState = m_IgnoreStateChange = true;
  // A dock layout holds the tool bars' visibility too, but that is one setting for all modes
  // with its check marks: it stays as it is.
  QList<bool> aBarShown;
  for (const BAR_ROW& Row : _aBars)
    aBarShown << (m_Ui.*Row.pBar != nullptr && !(m_Ui.*Row.pBar)->isHidden());
  const Qt::WindowStates State = QWidget::windowState();
  if (SetFullScreen) {
    if (!(State & Qt::WindowFullScreen))
      setWindowState((State & ~Qt::WindowMaximized) | Qt::WindowFullScreen);
    m_LastWindowState = MODE_FULL_SCREEN;
    if (!m_DockStateFullScreen.isEmpty() && isVisible()) restoreState(m_DockStateFullScreen, 0);
  } else if (SetMaximized) {
    if (!(State & Qt::WindowMaximized) && m_LastWindowState != MODE_MAXIMIZED_BY_SYSTEM)
      setWindowState((State & ~Qt::WindowFullScreen) | Qt::WindowMaximized);
    if (m_LastWindowState != MODE_MAXIMIZED_BY_SYSTEM) m_LastWindowState = MODE_MAXIMIZED;
    if (!m_DockStateMaximized.isEmpty()) restoreState(m_DockStateMaximized, 0);
  } else {
    const Qt::WindowStates Normal = State & ~(Qt::WindowMaximized | Qt::WindowFullScreen);
    if (Normal != State) setWindowState(Normal);
    m_LastWindowState = MODE_NORMAL;
    if (RestoreGeometry && !m_WindowGeometry.isEmpty()) restoreGeometry(m_WindowGeometry);
    if (!m_DockState.isEmpty()) restoreState(m_DockState, 0);
  }
  for (int i = 0; i < (int)std::size(_aBars); i++) {
    if (QToolBar* pBar = m_Ui.*_aBars[i].pBar) pBar->setVisible(aBarShown[i]);
  }
  m_RestoringState = m_IgnoreStateChange = false;
}

// The main window is looked up at each run: a body outlives the window it was made by.
void CMainWindow::_RegisterWindowModeBody() {
  CMDBODY_Register(ID_WINDOW_SHOW_FULL_SCREEN, [](I32 Id) {
    CMainWindow* pMain = CMainWindow::GetIfCreated();
    if (pMain == nullptr) return CMDBODY_SetNotAvailable(Id);
    pMain->_RunShowFullScreen(Id);
  });
}

// The layout of the mode being left is kept, the stored one of the mode entered applied;
// leaving full screen gives the normal mode with its geometry. The mode entered becomes the
// call's argument ("1" full screen, "0" not).
void CMainWindow::_RunShowFullScreen(int Id) {
  if (!ACTION_CheckArgCount(Id, 0)) return;
  const QStringList Args = ACTION_GetArgs(Id);
  bool On = !(QWidget::windowState() & Qt::WindowFullScreen);
  if (!Args.isEmpty()) {
    bool Ok = false;
    On = StrConv::StrToBool(Args.first().trimmed(), &Ok);
    if (!Ok) return CMDFRAME_SetError(Id, MSG_INVALID_PARAM);
  }
  SaveWindowState();
  RestoreWindowState(On, false, true);
  ACTION_SetArgs(Id, {On ? QStringLiteral("1") : QStringLiteral("0")});
  UpdateActions();
}

void CMainWindow::EnsureFullyVisible() {
  if (QWidget::windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized))
    return;
  const QScreen* pScreen = QGuiApplication::primaryScreen();
  if (pScreen == nullptr) return;
  const QRect Area = pScreen->availableGeometry();
  const QRect Frame = frameGeometry();
  if (Area.contains(Frame)) return;
  // The frame's extra over the client area stays as it is.
  const QSize Extra = Frame.size() - size();
  const int Width = std::min(Frame.width(), Area.width());
  const int Height = std::min(Frame.height(), Area.height());
  resize(std::max(Width - Extra.width(), 1), std::max(Height - Extra.height(), 1));
  const int x = std::max(Area.left(), std::min(Area.left() + Area.width() - Width, Frame.left()));
  const int y = std::max(Area.top(), std::min(Area.top() + Area.height() - Height, Frame.top()));
  move(x, y);
}

void CMainWindow::OnWindowStateRestoreTimeout() {
  const Qt::WindowStates State = QWidget::windowState();
  RestoreWindowState(State & Qt::WindowFullScreen, State & Qt::WindowMaximized, false);
}

void CMainWindow::OnWindowStateSaveTimeout() {
  SaveWindowState();
}

bool CMainWindow::_HandleLayoutEvent(QObject* pWatched, QEvent* pEvent) {
  if (pWatched == this && pEvent->type() == QEvent::Resize) {
    _OnMainWindowResize(static_cast<QResizeEvent*>(pEvent));
  } else if (pEvent->type() == QEvent::MouseButtonRelease) {
    if (m_DockTabIndex != m_PrevDockTabIndex && m_TabBarUpdateTimer != nullptr)
      m_TabBarUpdateTimer->start();
  } else if (pWatched == this && pEvent->type() == QEvent::WindowStateChange) {
    const int Mode = _ModeOf(QWidget::windowState());
    if (_Folded(Mode) != _Folded(m_LastWindowState) && !m_IgnoreStateChange) {
      m_LastWindowState = Mode;
      OnTabBarUpdateTimerTimeout();
      if (m_StateRestoreTimer != nullptr) m_StateRestoreTimer->start();
    }
  }
  return false;
}

namespace {

const Qt::DockWidgetArea _aColumnAreas[2] = {Qt::LeftDockWidgetArea, Qt::RightDockWidgetArea};

// A shown, docked dock of the side column: the column's width is its width; null when the
// column shows none.
QDockWidget* _ColumnDock(QMainWindow* pMain, Qt::DockWidgetArea Area) {
  for (CDockWindow* pDock : GetDocksInArea(Area, pMain)) {
    if (!pDock->isHidden() && !pDock->isFloating() && pDock->x() >= 0) return pDock;
  }
  return nullptr;
}

} // namespace

// Qt's layout takes the width a narrower window loses from the side columns once the centre
// is at its least, and gives all the width a wider one gains to the centre: the columns would
// stay narrow. Their shares are measured before the first narrowing (the event comes before
// the layout runs) and given back as the window widens.
void CMainWindow::_OnMainWindowResize(const QResizeEvent* pEvent) {
  const int Old = pEvent->oldSize().width(), New = pEvent->size().width();
  if (Old <= 0 || New == Old || m_RestoringState) return;
  if (New < Old) {
    if (m_SharesWidth != 0) return; // narrowing further: the first shares stay
    for (int i = 0; i < 2; i++) {
      const QDockWidget* pDock = _ColumnDock(this, _aColumnAreas[i]);
      m_aColumnShares[i] = pDock != nullptr ? (double)pDock->width() / Old : 0.0;
    }
    m_SharesWidth = Old;
    return;
  }
  if (m_SharesWidth == 0) return;
  // The layout gives the docks their new widths after this event.
  QTimer::singleShot(0, this, [this] { _GiveColumnsTheirShares(); });
}

void CMainWindow::_GiveColumnsTheirShares() {
  if (m_SharesWidth == 0) return;
  const int Width = width();
  QList<QDockWidget*> Docks;
  QList<int> Widths;
  for (int i = 0; i < 2; i++) {
    QDockWidget* pDock = _ColumnDock(this, _aColumnAreas[i]);
    const int Share = (int)(m_aColumnShares[i] * std::min(Width, m_SharesWidth) + 0.5);
    if (pDock == nullptr || pDock->width() >= Share) continue;
    Docks << pDock;
    Widths << Share;
  }
  if (!Docks.isEmpty()) resizeDocks(Docks, Widths, Qt::Horizontal);
  if (Width >= m_SharesWidth) m_SharesWidth = 0; // as wide as before: given back in full
}

//
// A dock's first place
//

namespace {

// Docks an area shows apart before a further one joins the last as a tab.
const int _PLACES_PER_AREA = 2;

// The frame of the dock, or of its shown tab sibling when its page is hidden.
QRect _FrameOnScreen(QDockWidget* pDock) {
  if (pDock->x() >= 0) return pDock->frameGeometry();
  QDockWidget* pShown = GetVisibleTabSibling(pDock);
  return pShown != nullptr ? pShown->frameGeometry() : QRect();
}

// The width the visible columns of a table window ask for: every section as it is, the
// stretched last one at least its text's width; 0 without a table.
int _TableColumnsWidth(CWindow* pWindow) {
  auto* pTable = qobject_cast<CModelViewWindow*>(pWindow);
  CTreeView* pView = pTable != nullptr ? pTable->GetTreeView() : nullptr;
  QHeaderView* pHeader = pView != nullptr ? pView->header() : nullptr;
  if (pHeader == nullptr) return 0;
  int Last = -1;
  for (int v = 0; v < pHeader->count(); v++) {
    const int i = pHeader->logicalIndex(v);
    if (!pHeader->isSectionHidden(i)) Last = i;
  }
  int Width = 0;
  for (int i = 0; i < pHeader->count(); i++) {
    if (pHeader->isSectionHidden(i)) continue;
    Width += i == Last && pHeader->stretchLastSection()
                 ? std::max(pHeader->sectionSizeHint(i), pHeader->defaultSectionSize())
                 : pHeader->sectionSize(i);
  }
  return Width;
}

} // namespace

// A table of a single-instance window shown for the first time goes to the bottom area, where
// its columns have room: a side column beside the source is too narrow for them. The windows
// of which the user adds further instances keep the area of their kind.
void CMainWindow::_MoveWideTableToBottom(CDockWindow* pDock) {
  const Qt::DockWidgetArea Area = dockWidgetArea(pDock);
  if (Area != Qt::LeftDockWidgetArea && Area != Qt::RightDockWidgetArea) return;
  auto* pTable = qobject_cast<CModelViewWindow*>(pDock->widget());
  if (pTable == nullptr || pTable->GetTreeView() == nullptr) return;
  for (const QList<CWindow*>* pList :
       {&m_RegisterWindows, &m_MemoryWindows, &m_WatchWindows, &m_SmartViewWindows}) {
    if (pList->contains(pTable)) return;
  }
  addDockWidget(Qt::BottomDockWidgetArea, pDock);
}

// A dock shown for the first time stays readable: an area shows at most two docks apart (above
// one another at the sides, side by side at the bottom) and a further one becomes a tab of the
// one seen least recently, so the docks the user opened last stay in view; a table at a side
// gets the width of its columns.
void CMainWindow::_PlaceFirstShownDock(CDockWindow* pDock) {
  const Qt::DockWidgetArea Area = dockWidgetArea(pDock);
  if (Area != Qt::LeftDockWidgetArea && Area != Qt::RightDockWidgetArea &&
      Area != Qt::BottomDockWidgetArea)
    return;
  QList<CDockWindow*> Places;
  for (CDockWindow* pOther : GetDocksInArea(Area, this)) {
    if (pOther == pDock || !pOther->WasShown()) continue;
    bool Grouped = false;
    for (QDockWidget* pTab : tabifiedDockWidgets(pOther))
      Grouped = Grouped || Places.contains(pTab);
    if (!Grouped) Places << pOther;
  }
  if (Places.size() >= _PLACES_PER_AREA) {
    // The place whose last shown dock came earliest; of equals the lowest at the sides, the
    // rightmost at the bottom.
    auto SeenAt = [this](CDockWindow* pPlace) {
      qint64 Order = pPlace->GetShownOrder();
      for (QDockWidget* pTab : tabifiedDockWidgets(pPlace)) {
        if (auto* pTabDock = qobject_cast<CDockWindow*>(pTab))
          Order = std::max(Order, pTabDock->GetShownOrder());
      }
      return Order;
    };
    auto After = [Area](CDockWindow* pA, CDockWindow* pB) {
      const QRect A = _FrameOnScreen(pA), B = _FrameOnScreen(pB);
      return Area == Qt::BottomDockWidgetArea ? A.left() > B.left() : A.top() > B.top();
    };
    CDockWindow* pLast = Places[0];
    for (CDockWindow* pOther : Places) {
      const qint64 Seen = SeenAt(pOther), LastSeen = SeenAt(pLast);
      if (Seen < LastSeen || (Seen == LastSeen && After(pOther, pLast))) pLast = pOther;
    }
    tabifyDockWidget(pLast, pDock);
    pDock->raise();
  }
  // The columns are measured once the layout gave the dock its size. Every table shown at a
  // side is widened, not only the new one: one shown since the start sized its columns from its
  // rows after it was first laid out.
  QTimer::singleShot(0, this, [this] {
    for (Qt::DockWidgetArea Side : {Qt::LeftDockWidgetArea, Qt::RightDockWidgetArea}) {
      // Docks above one another share their column's width: the widest need counts.
      QMap<int, QPair<CDockWindow*, int>> Columns;
      for (CDockWindow* pSideDock : GetDocksInArea(Side, this)) {
        if (pSideDock->x() < 0) continue;
        const int Width = _WidthForColumns(pSideDock);
        auto& Column = Columns[pSideDock->x()];
        if (Width > Column.second) Column = {pSideDock, Width};
      }
      for (const auto& Column : Columns) {
        if (Column.first != nullptr) resizeDocks({Column.first}, {Column.second}, Qt::Horizontal);
      }
    }
  });
}

// The width at which a side dock's table shows every column, to at most a third of the main
// window; 0 when it needs no more than it has.
int CMainWindow::_WidthForColumns(CDockWindow* pDock) const {
  auto* pTable = qobject_cast<CModelViewWindow*>(pDock->widget());
  CTreeView* pView = pTable != nullptr ? pTable->GetTreeView() : nullptr;
  if (pView == nullptr || pDock->isHidden() || pDock->isFloating()) return 0;
  int Need = _TableColumnsWidth(pTable);
  if (Need <= 0) return 0;
  if (pView->verticalScrollBar() != nullptr && !pView->verticalScrollBar()->isVisible())
    Need += pView->verticalScrollBar()->sizeHint().width();
  const int Missing = Need - pView->viewport()->width();
  if (Missing <= 0) return 0;
  return std::min(pDock->width() + Missing, std::max(pDock->width(), width() / 3));
}

//
// Hiding a window; the dock tab bars
//

void CMainWindow::HideDebugWindow(CWindow* pWindow, bool FocusNext) {
  if (pWindow == nullptr) return;
  if (FocusNext && pWindow->HasFocus()) {
    // The remembered widget is used only while it still lives in a listed window; pointers are
    // compared, never followed, before that.
    QWidget* pBefore = nullptr;
    if (m_LastFocusWindow != nullptr && m_LastFocusWindow != pWindow &&
        m_Windows.contains(m_LastFocusWindow)) {
      const QList<QWidget*> Widgets = m_LastFocusWindow->findChildren<QWidget*>();
      if (m_LastFocusWidget == m_LastFocusWindow || Widgets.contains(m_LastFocusWidget))
        pBefore = m_LastFocusWidget;
    }
    if (pBefore != nullptr && pBefore->isVisible())
      pBefore->setFocus();
    else
      FocusNextWindow(true);
  }
  CDockWindow* pDock = pWindow->GetDock();
  if (pDock != nullptr && !pDock->isHidden()) {
    pDock->hide();
    emit WindowClosed(pWindow);
  }
  OnTabBarUpdateTimerTimeout();
}

void CMainWindow::OnTabBarUpdateTimerTimeout() {
  // Qt may make a dock tab bar movable itself, so a property marks the bars already set up.
  for (QTabBar* pBar : findChildren<QTabBar*>()) {
    if (pBar->property(_PROPERTY_TAB_BAR_SET).toBool()) continue;
    pBar->setProperty(_PROPERTY_TAB_BAR_SET, true);
    pBar->setMovable(true);
    // Qt names the index a tab came from first.
    connect(pBar, &QTabBar::tabMoved, this, [this](int From, int To) { OnTabMoved(To, From); });
    pBar->installEventFilter(this);
    pBar->setElideMode(Qt::ElideNone);
  }
  if (m_ClickedDock == nullptr) return;
  QList<QDockWidget*> Docks = tabifiedDockWidgets(m_ClickedDock);
  const int To = std::clamp(m_DockTabIndex, 0, (int)Docks.size());
  Docks.insert(To, m_ClickedDock);
  if (Docks.size() > 1 && m_PrevDockTabIndex != m_DockTabIndex && m_PrevDockTabIndex >= 0 &&
      m_PrevDockTabIndex < Docks.size() && m_DockTabIndex < Docks.size()) {
    for (int i = 1; i < Docks.size(); i++)
      tabifyDockWidget(Docks[i - 1], Docks[i]);
    Docks[To]->raise();
    m_PrevDockTabIndex = m_DockTabIndex;
    m_ClickedDock = nullptr;
  }
}
