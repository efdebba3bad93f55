// The main window's life with the user and the window system: the application-wide event
// filter (keys, mouse presses on tab bars, context menus, the first paint), focus tracking
// between the debug windows, status texts, files dropped, exported or saved, and the close and
// quit sequences.
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTabBar>
#include <QThread>
#include <QTimer>

#include "app/CMainWindow.h"
#include "app/snapshothost.h"
#include "app/CMainWindow_session_priv.h"
#include "core/itrace.h"
#include "core/log.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/corehost.h"
#include "device/devsession.h"
#include "gui/framework/CDockWindow.h"
#include "gui/framework/CTimer.h"
#include "gui/framework/CToolTip.h"
#include "gui/widgets/CComboBox.h"
#include "gui/widgets/CMessageBox.h"
#include "gui/widgets/CStatusBar.h"
#include "gui/widgets/colors.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "gui/windows/source/CSourceWindow.h"
#include "project/CProject.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/projscript.h"
#include "symbols/symdb.h"

namespace {

enum : int { ID_FILE_OPEN = ACTION_ID("File.Open") };
// An exported file from this size on is not opened in the source window.
enum : qint64 { MAX_EXPORT_RELOAD_SIZE = 0x500000 };
// Window flags that mark pop-ups, tool windows and dialogs.
enum : int { FLAGS_POPUP = 0x9, FLAGS_DIALOG = 0x3 };

// The debug window of a widget: a window among its children, else the nearest one above it
// below the top level.
CWindow* _WindowOf(QWidget* pWidget) {
  if (pWidget == nullptr) return nullptr;
  CWindow* pWindow = CWindow::FindChildWindow(pWidget);
  return pWindow != nullptr ? pWindow : CWindow::GetWindowOfWidget(pWidget);
}

// A key event reaches the filter for the window system's window and for every widget it
// propagates to; only its first widget, the focus widget, is handled.
bool _IsFirstKeyDelivery(QObject* pSource) {
  if (!pSource->isWidgetType()) return false;
  const QWidget* pFocus = QApplication::focusWidget();
  const QWidget* pWidget = static_cast<const QWidget*>(pSource);
  return pFocus == nullptr || pFocus == pWidget || !pWidget->isAncestorOf(pFocus);
}

QPoint _LastMenuPos(-1, -1); // global position of the last handled context menu
U64 _RightPresses = 0;       // right-button press deliveries seen so far
U64 _LastMenuPresses = 0;    // _RightPresses when the last menu was handled

// A context-menu event the filter let go on to a widget: the widget may show a menu of its own
// (a custom context menu) without accepting the event, which then goes on up to the main window.
U64 _MenusShown = 0; // menus shown so far
struct ROUTED_MENU_EVENT {
  QPoint Pos;        // global position of the event
  U64 MenusShown;    // _MenusShown when it went on to its first widget
  bool Open = false; // it has not yet reached the main window; a right press starts anew
} _Routed;

} // namespace

//
// The event filter
//

bool CMainWindow::eventFilter(QObject* pWatched, QEvent* pEvent) {
  if (pEvent->type() == QEvent::Show && qobject_cast<QMenu*>(pWatched) != nullptr) _MenusShown++;
  switch (pEvent->type()) {
  case QEvent::MouseButtonPress:
    if (static_cast<QMouseEvent*>(pEvent)->button() == Qt::RightButton) {
      _Routed.Open = false;
      _RightPresses++;
    }
    _OnMousePress(pWatched, static_cast<QMouseEvent*>(pEvent));
    break;
  case QEvent::KeyPress:
    if (_IsFirstKeyDelivery(pWatched))
      return OnKeyPressed(pWatched, static_cast<QKeyEvent*>(pEvent));
    return false;
  case QEvent::Leave:
    CToolTip::GetInstance()->Hide();
    break;
  case QEvent::Paint:
    _OnPaintEvent(pWatched);
    break;
  case QEvent::ContextMenu:
    if (_RouteContextMenu(pWatched, static_cast<QContextMenuEvent*>(pEvent))) return true;
    break;
  default:
    break;
  }
  _HandleLayoutEvent(pWatched, pEvent);
  return CWindow::eventFilter(pWatched, pEvent);
}

void CMainWindow::_OnMousePress(QObject* pWatched, QMouseEvent* pEvent) {
  const QPoint Pos = pEvent->position().toPoint();
  if (QTabBar* pBar = qobject_cast<QTabBar*>(pWatched))
    OnTabBarClicked(pBar, Pos, (int)pEvent->button());
  else if (pWatched == this)
    OnWindowClicked(this, Pos, (int)pEvent->button());
}

// The first paint of the main window starts the start-up; a dock tab bar without a current tab
// gets its first one.
void CMainWindow::_OnPaintEvent(QObject* pWatched) {
  if (pWatched == this && !_WindowShownStarted) {
    _WindowShownStarted = true;
    m_WindowShownTimer->start();
  }
  QTabBar* pBar = qobject_cast<QTabBar*>(pWatched);
  if (pBar != nullptr && pBar->currentIndex() < 0 && pBar->count() > 0) {
    pBar->setCurrentIndex(0);
    pBar->updateGeometry();
  }
}

// Menus of the main window, of floating debug windows and of windows inside dialogs are the
// main window's; every other goes on to its widget. An event that a widget answered with a
// menu of its own ends when it reaches the main window, so one click opens one menu.
bool CMainWindow::_RouteContextMenu(QObject* pWatched, QContextMenuEvent* pEvent) {
  if (!pWatched->isWidgetType()) return false;
  QWidget* pWidget = static_cast<QWidget*>(pWatched);
  CWindow* pWindow = CWindow::GetWindowOfWidget(pWidget);
  const bool InDialog = pWidget->window() != nullptr && pWidget->window() != this &&
                        qobject_cast<QDockWidget*>(pWidget->window()) == nullptr;
  const QPoint Pos = pEvent->globalPos();
  if (pWatched == this || (pWindow != nullptr && (pWindow->IsFloating() || InDialog))) {
    const bool Answered = _Routed.Open && _Routed.Pos == Pos && _Routed.MenusShown != _MenusShown;
    _Routed.Open = false;
    if (!Answered) OnContextMenuEvent(pEvent);
    return true;
  }
  // Qt hands the event on to each parent in turn; the first widget notes the count.
  if (!_Routed.Open || _Routed.Pos != Pos) _Routed = ROUTED_MENU_EVENT{Pos, _MenusShown, true};
  pEvent->setAccepted(false);
  return false;
}

void CMainWindow::OnContextMenuEvent(QContextMenuEvent* pEvent) {
  if (pEvent == nullptr) return;
  const QPoint Pos = pEvent->globalPos();
  // One click, one menu: a mouse menu event at the place of the last one without a right press
  // since is that click's event again; a new click at the same place opens its menu.
  if (pEvent->reason() == QContextMenuEvent::Mouse && Pos == _LastMenuPos &&
      _RightPresses == _LastMenuPresses)
    return;
  _LastMenuPos = Pos;
  _LastMenuPresses = _RightPresses;
  CWindow* pWindow = nullptr;
  for (QWidget* p = QApplication::widgetAt(Pos); p != nullptr && !p->isWindow();
       p = p->parentWidget()) {
    if ((pWindow = qobject_cast<CWindow*>(p)) != nullptr) break;
  }
  if (pWindow == nullptr) return;
  const QPoint MenuPos = pWindow->GetContextMenuPos(pEvent);
  if (!MenuPos.isNull()) pWindow->ShowContextMenu(MenuPos);
}

//
// Keys
//

bool CMainWindow::OnKeyPressed(QObject* pSource, QKeyEvent* pEvent) {
  (void)pSource;
  if (pEvent == nullptr) return false;
  CToolTip::GetInstance()->Hide();
  if (pEvent->key() == Qt::Key_Escape) return OnEscapeKeyPressed();
  if (pEvent->key() == Qt::Key_F6 && QApplication::activeWindow() == this) {
    FocusNextWindow(!(pEvent->modifiers() & Qt::ShiftModifier));
    return true;
  }
  const QString KeyText =
      QKeySequence(pEvent->keyCombination()).toString(QKeySequence::PortableText);
  if (KeyText.isEmpty()) return false;
  for (const GUI_ACTION& Row : ACTION_FindByShortcut(KeyText)) {
    if (Row.pAction == nullptr || !_IsActionInFocusedWindow(this, Row.pAction)) continue;
    ACTION_Trigger(Row.Id);
    return ACTION_GetResultValue(Row.Id) >= 0;
  }
  return false;
}

// Text inputs, modal widgets, pop-ups and dialogs keep their Escape; a window's cancellable
// operation comes next; else the source window takes the focus.
bool CMainWindow::OnEscapeKeyPressed() {
  CToolTip::GetInstance()->Hide();
  if (ComboBoxPopupClosed) {
    ComboBoxPopupClosed = false;
    return true;
  }
  const QWidget* pFocus = QApplication::focusWidget();
  if (pFocus != nullptr && pFocus->inputMethodQuery(Qt::ImMaximumTextLength).toInt() > 0)
    return false;
  if (QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr)
    return false;
  for (const QWidget* pTop : QApplication::topLevelWidgets()) {
    if (!pTop->isVisible() || qobject_cast<const QDockWidget*>(pTop) != nullptr) continue;
    const int Flags = (int)pTop->windowFlags();
    if ((Flags & FLAGS_POPUP) == FLAGS_POPUP || (Flags & FLAGS_DIALOG) == FLAGS_DIALOG)
      return false;
  }
  for (CWindow* pWindow : m_Windows) {
    if (pWindow == nullptr || !pWindow->HasFocus() || !pWindow->IsEscapeKeyOpActive()) continue;
    pWindow->CancelOperation();
    return true;
  }
  if (!isActiveWindow()) activateWindow();
  if (CSourceWindow* pSource = qobject_cast<CSourceWindow*>(m_SourceWindow)) pSource->SetFocus();
  return true;
}

//
// Focus
//

void CMainWindow::OnFocusChanged(QWidget* pOld, QWidget* pNew) {
  CWindow::OnFocusChanged(pOld, pNew);
  CToolTip::GetInstance()->Hide();
  CWindow* pNewWindow = _WindowOf(pNew);
  CWindow* pOldWindow = _WindowOf(pOld);
  if (pOldWindow != this) {
    m_LastFocusWidget = pOld;
    m_LastFocusWindow = pOldWindow;
  }
  if (pOld == nullptr && pNew != nullptr) OnFocusChanged(true);
  if (pNewWindow != nullptr && (pNewWindow == m_SourceWindow || pNewWindow == m_DisassemblyWindow))
    _SetActiveCodeWindow(pNewWindow);
  _OnMemoryWindowFocus(pNew);
  _OnWatchWindowFocus(pNew);
  _OnSmartViewWindowFocus(pNew);
  _EmitBacktraceForFocus(pOldWindow, pNewWindow);
}

// The application was activated: a project script or program file changed elsewhere is
// offered again.
void CMainWindow::OnFocusChanged(bool HasFocus) {
  CWindow::OnFocusChanged(HasFocus);
  if (!HasFocus) return;
  if (PROJSCRIPT_ReloadIfChanged() == 1) CProject::GetInstance()->ForgetReports();
  _CheckProgramFileChanged();
  UpdateActions();
}

void CMainWindow::OnWindowStatusTextChanged() {
  CWindow* pSender = qobject_cast<CWindow*>(sender());
  if (pSender == nullptr) return;
  const bool Active = isActiveWindow();
  if (!((!Active || pSender->HasFocus()) && (Active || pSender == m_LastStatusWindow))) {
    // The source window's text stands in for a shown window without one of its own, so a
    // navigation from that window to the source moves the line and column shown.
    CWindow* pShown = m_LastStatusWindow;
    if (pSender == m_SourceWindow && pShown != nullptr && pShown != pSender &&
        pShown->GetStatusText().isEmpty() && m_StatusBar != nullptr)
      m_StatusBar->SetActiveWindowStatus(pSender->GetStatusText());
    return;
  }
  m_LastStatusWindow = pSender;
  QString Text = pSender->GetStatusText();
  if (Text.isEmpty() && m_SourceWindow != nullptr) Text = m_SourceWindow->GetStatusText();
  if (m_StatusBar != nullptr) m_StatusBar->SetActiveWindowStatus(Text);
}

//
// Dock tab bars and clicks
//

void CMainWindow::OnTabBarClicked(QTabBar* pTabBar, QPoint Pos, int Button) {
  (void)Button;
  m_ClickedDock = nullptr;
  if (pTabBar == nullptr) return;
  const int Index = pTabBar->tabAt(Pos);
  if (Index < 0) return;
  m_PrevDockTabIndex = m_DockTabIndex = Index;
  const QString Title = pTabBar->tabText(Index);
  for (CDockWindow* pDock : m_Docks) {
    if (pDock != nullptr && pDock->windowTitle() == Title) m_ClickedDock = pDock;
  }
  if (m_ClickedDock != nullptr) m_ClickedDock->setFocus();
}

void CMainWindow::OnWindowClicked(QObject* pSource, QPoint Pos, int Button) {
  if (QTabBar* pBar = qobject_cast<QTabBar*>(pSource)) return OnTabBarClicked(pBar, Pos, Button);
  if (Button == (int)Qt::RightButton) OnTabBarUpdateTimerTimeout();
}

//
// Windows closed, files exported, saved and dropped
//

// Windows hidden all at once (Window.CloseAll, the per-user file's layout, which then makes
// the instances it names) stay listed.
void CMainWindow::OnWindowClosed(CWindow* pWindow) {
  CWindow::OnWindowClosed(pWindow);
  if (m_HidingAll) return;
  if (m_RegisterWindows.contains(pWindow)) RemoveRegisterWindow(pWindow);
  if (m_MemoryWindows.contains(pWindow)) RemoveMemoryWindow(pWindow);
  if (m_WatchWindows.contains(pWindow)) RemoveWatchWindow(pWindow);
  if (m_SmartViewWindows.contains(pWindow)) RemoveSmartViewWindow(pWindow);
}

// Only the window's own path is reopened, and only below the size limit. A window's file is
// shown only when the user exported it through the window's Export entry: a script's or a
// typed command's export opens no tab and leaves the focus where it is.
void CMainWindow::OnFileExported(QString FilePath) {
  CSourceWindow* pSource = qobject_cast<CSourceWindow*>(m_SourceWindow);
  if (pSource == nullptr || FilePath.isEmpty()) return;
  const CWindow* pSender = qobject_cast<const CWindow*>(sender());
  if (pSender != nullptr && !pSender->IsExportByUser()) return;
  pSource->Close(FilePath);
  const QFileInfo Info(FilePath);
  if (Info.isFile() && Info.size() < MAX_EXPORT_RELOAD_SIZE)
    return pSource->Open(FilePath, DOC_OPEN_FIRST_TAB);
  LOG_Warning(
      QStringLiteral("Exported file %1 too big for being auotmatically loaded into source viewer")
          .arg(FilePath));
}

void CMainWindow::OnDocSaved(QString FilePath) {
  const QString Project = CProject::GetInstance()->GetFilePath();
  if (Project.isEmpty() || FilePath != Project) return;
  if (AskReloadProject() == ANSWER_YES) ACTION_Execute(ID_FILE_OPEN, Project);
}

void CMainWindow::OnDragEnter(QDragEnterEvent* pEvent) {
  if (pEvent == nullptr) return;
  if (acceptDrops() && pEvent->mimeData() != nullptr && pEvent->mimeData()->hasUrls())
    pEvent->acceptProposedAction();
}

// Dropped URLs are outside input: only the first is taken, and only when it is a local file.
void CMainWindow::OnDragDrop(QDropEvent* pEvent) {
  if (pEvent == nullptr || pEvent->mimeData() == nullptr) return;
  const QList<QUrl> Urls = pEvent->mimeData()->urls();
  if (Urls.isEmpty() || !Urls.first().isLocalFile()) return;
  OpenFile(Urls.first().toLocalFile());
}

//
// Close and quit
//

void CMainWindow::closeEvent(QCloseEvent* pEvent) {
  OnWindowClosed(pEvent);
}

// A running session is stopped first and the window closes after the disconnect. Without
// one, the project and the documents are asked for, then everything is saved.
void CMainWindow::OnWindowClosed(QCloseEvent* pEvent) {
  if (MAINWIN_IsConnected()) return _StopSessionBeforeClose(pEvent);
  if (_AskSaveProjectChanges() == ANSWER_CANCEL) return pEvent->ignore();
  CSourceWindow* pSource = qobject_cast<CSourceWindow*>(m_SourceWindow);
  if (pSource != nullptr && pSource->HasDocumentWithUnsavedChanges() &&
      pSource->NotifyUserCloseAll() == ANSWER_CANCEL)
    return pEvent->ignore();
  CMessageBox::ClearTimeouts();
  _SaveSessionOnClose();
  DEVSESSION_SetAppExiting(true);
  QWidget::closeEvent(pEvent);
  QApplication::closeAllWindows();
  pEvent->accept();
}

// A close that a project script asks for (File.Exit from a hook) has nobody to answer the
// question: it is taken as Yes.
void CMainWindow::_StopSessionBeforeClose(QCloseEvent* pEvent) {
  pEvent->ignore();
  const bool FromScript = PROJSCRIPT_GetCallLevel() > 0;
  if (!FromScript && AskStopDebugging() != ANSWER_YES) return;
  m_AfterDisconnect = AFTER_DISCONNECT_CLOSE;
  OnActionDebugStopTriggered();
}

// The jobs still queued are dropped under the queue's lock; the device thread is then asked
// to end until it has, for at most the device's end wait: a thread held in a probe call that
// never returns must not keep the program from ending.
void CMainWindow::_StopDeviceThread() {
  CDevice* pDevice = CDevice::GetIfCreated();
  if (pDevice != nullptr) pDevice->DropPendingJobs();
  LOG_FileOnly("Waiting for scheduler to terminate...");
  QElapsedTimer Waited;
  Waited.start();
  while (pDevice != nullptr && pDevice->isRunning()) {
    if (Waited.hasExpired(CDevice::END_WAIT_MS)) {
      LOG_Warning(QStringLiteral("The device thread did not end within %1 ms; exiting without it")
                      .arg(CDevice::END_WAIT_MS));
      return;
    }
    pDevice->disconnect();
    pDevice->RequestStop();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QThread::yieldCurrentThread();
  }
  LOG_FileOnly("Scheduler terminated.");
}

void CMainWindow::OnAppAboutToQuit() {
  for (QTimer* pTimer : findChildren<QTimer*>())
    pTimer->stop();
  _StopDeviceThread();
  UninstallSnapshotHost();
  SaveAppearancePreferences();
  SYSVAR_SavePreferences();
  SYSVAR_Reset();
  ELF_Close();
  Core::DeinitPlugin();
  ITRACE_Exit();
  LOG_Close();
}
