// The Window commands the main window serves itself (Window.Show, Window.Close, Dock, Undock,
// Window.WaitForUpdateComplete), the front ends that end in Window.Show (the View menu, the
// new-window actions), and the window lookups and per-window services the commands share.
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QThread>
#include <QUrl>

#include "app/CMainWindow.h"
#include "app/CMainWindow_events_priv.h"
#include "core/log.h"
#include "core/strconv.h"
#include "device/CDevice.h"
#include "device/devsession.h"
#include "gui/framework/CDockWindow.h"
#include "gui/widgets/CMessageBox.h"
#include "gui/widgets/colors.h"
#include "gui/windows/symbols/CSymbolsWindow.h"
#include "gui/windows/symbols/windowcmd.h"
#include "gui/windows/timeline/CTimelineWindow.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdbody.h"

namespace {

enum : int {
  ID_TIMELINE_RESET = ACTION_ID("Timeline.Reset"),
  ANSWER_YES = 1, // a prompt answered Yes
  ID_WINDOW_SHOW = ACTION_ID("Window.Show"),
  ID_WINDOW_CLOSE = ACTION_ID("Window.Close"),
  ID_WINDOW_DOCK = ACTION_ID("actionWindowDock"),
  ID_WINDOW_UNDOCK = ACTION_ID("actionWindowUndock"),
  ID_WINDOW_WAIT_FOR_UPDATE = ACTION_ID("Window.WaitForUpdateComplete"),
};

// The View-menu entry and Window.Show text of the probe's web control panel.
const char _sControlPanel[] = "Yelkin Control Panel";

// The texts that name a multi-instance kind, in INSTANCE_KIND order.
const char* const _asKindTexts[] = {"Registers", "Memory", "Watched Data", "SmartView"};
static_assert(sizeof(_asKindTexts) / sizeof(_asKindTexts[0]) == 4, "one text per kind");

enum : int { NUM_FONT_IDS = 11 };

// The probe library's control-panel address, bounded by its buffer; opened only as a web URL.
void _OpenProbeControlPanel() {
  CDevice* pDevice = CDevice::GetIfCreated();
  if (pDevice == nullptr) return;
  const QUrl Url(pDevice->GetWebServerURL().trimmed(), QUrl::StrictMode);
  if (!Url.isValid() || (Url.scheme() != "http" && Url.scheme() != "https")) return;
  QDesktopServices::openUrl(Url);
}

} // namespace

//
// Lookups and per-window services
//

CWindow* CMainWindow::_FindWindow(const QString& Text, bool VisibleOnly) {
  if (!VisibleOnly) _CreateWindowsNamed(Text);
  return WINDOWCMD_FindWindow(WINDOWCMD_HOST{this, m_Windows, nullptr}, Text, VisibleOnly);
}

CWindow* CMainWindow::_GetFocusWindow() {
  return WINDOWCMD_GetFocusWindow();
}

int CMainWindow::ApplyItemDisplayFormat(CWindow* pWindow, QString Name, int Format) {
  return WINDOWCMD_ApplyItemDisplayFormat(pWindow, Name, Format);
}

// An alias key reaches the actions of the main and the source window, of the window whose own
// widget holds the focus, and actions outside every debug window.
bool CMainWindow::_IsActionInFocusedWindow(CMainWindow* pMain, QAction* pAction) {
  if (pMain == nullptr || pAction == nullptr) return false;
  for (QObject* p = pAction->parent(); p != nullptr; p = p->parent()) {
    CWindow* pWindow = qobject_cast<CWindow*>(p);
    if (pWindow == nullptr) continue;
    return pWindow->hasFocus() || pWindow == pMain || pWindow == pMain->m_SourceWindow;
  }
  return true;
}

QList<CSymbolsWindow*> CMainWindow::GetSymbolsWindows() const {
  QList<CSymbolsWindow*> Found;
  for (CWindow* pWindow : m_Windows) {
    if (CSymbolsWindow* pSymbols = qobject_cast<CSymbolsWindow*>(pWindow)) Found << pSymbols;
  }
  return Found;
}

void CMainWindow::ApplyGUIFontsToDebugWindow(CWindow* pWindow) {
  if (pWindow == nullptr) return;
  for (int Id = 0; Id < NUM_FONT_IDS; Id++) {
    QFont Font = GetAppFont(Id);
    CDockWindow* pDock = pWindow->GetDock();
    if (Id == 0 && pDock != nullptr) {
      pDock->setFont(Font);
      pDock->setMinimumSize(GetDockTitleMinSize(pDock));
    }
    pWindow->SetFont(Id, Font);
  }
}

//
// The commands
//

void CMainWindow::_RegisterWindowCommandBodies() {
  CMDBODY_Register(ID_WINDOW_SHOW, [this](I32 Id) { _RunWindowShow(Id); });
  CMDBODY_Register(ID_WINDOW_CLOSE, [this](I32 Id) { _RunWindowClose(Id); });
  CMDBODY_Register(ID_WINDOW_DOCK, [this](I32 Id) { _RunWindowDock(Id, false); });
  CMDBODY_Register(ID_WINDOW_UNDOCK, [this](I32 Id) { _RunWindowDock(Id, true); });
  CMDBODY_Register(ID_WINDOW_WAIT_FOR_UPDATE, [this](I32 Id) { _RunWaitForUpdate(Id); });
  // No connection guard: the stores are emptied whether or not a target is connected.
  CMDBODY_Register(ID_TIMELINE_RESET, [this](I32 Id) {
    if (AskResetAllData() != ANSWER_YES) {
      ACTION_ResetArgs(Id);
      return;
    }
    CTimelineWindow::ResetDataMadeOrNot();
  });
}

// The first instance of the kind a text names that is not open, else a new one; null when the
// text names no kind.
CWindow* CMainWindow::_GetClosedInstance(const QString& Text) {
  for (int Kind = 0; Kind < 4; Kind++) {
    if (Text != QLatin1String(_asKindTexts[Kind])) continue;
    const QList<CWindow*>& aList = _GetInstances((INSTANCE_KIND)Kind);
    for (CWindow* pWindow : aList) {
      if (pWindow != nullptr && !pWindow->IsOpen()) return pWindow;
    }
    _AddInstance((INSTANCE_KIND)Kind);
    return aList.isEmpty() ? nullptr : aList.last();
  }
  return nullptr;
}

void CMainWindow::_RunWindowShow(int Id) {
  const QStringList Args = ACTION_GetArgs(Id);
  if (Args.isEmpty() || Args.size() > 2) return (void)ACTION_CheckArgCount(Id, -1);
  const QString Text = StrConv::RemoveQuotes(Args[0]);
  if (Text == QLatin1String(_sControlPanel)) return _OpenProbeControlPanel();
  CWindow* pWindow = _GetClosedInstance(Text);
  if (pWindow == nullptr) pWindow = _FindWindow(Text, false);
  if (pWindow == nullptr)
    return ACTION_SetResult(Id, "Unknown window", StrConv::QuoteIfBlanks(Text));
  ShowDebugWindow(pWindow, true);
  bool Ok = false;
  if (Args.size() == 2 && StrConv::StrToBool(Args[1], &Ok) && Ok) pWindow->ApplyEditFocus();
  ACTION_SetArgs(Id, {pWindow->GetName()});
}

// Never the source or the main window: those are refused without an error.
void CMainWindow::_RunWindowClose(int Id) {
  if (!ACTION_CheckArgCount(Id, 0)) return;
  const QStringList Args = ACTION_GetArgs(Id);
  const QString Text = Args.isEmpty() ? QString() : StrConv::RemoveQuotes(Args[0]);
  CWindow* pWindow = Args.isEmpty() ? _GetFocusWindow() : _FindWindow(Text, true);
  if (pWindow == nullptr)
    return ACTION_SetResult(Id, "Unknown window", StrConv::QuoteIfBlanks(Text));
  if (pWindow == m_SourceWindow || pWindow == this) return (void)ACTION_ResetArgs(Id);
  ACTION_SetArgs(Id, {pWindow->GetName()});
  HideDebugWindow(pWindow, true);
}

void CMainWindow::_RunWindowDock(int Id, bool Float) {
  if (!ACTION_CheckArgCount(Id, 0)) return;
  CWindow* pFocus = _GetFocusWindow();
  CDockWindow* pDock = pFocus != nullptr ? pFocus->GetDock() : nullptr;
  if (pDock == nullptr) return;
  if (Float) return pDock->setFloating(true);
  for (CWindow* pWindow : m_Windows) {
    if (pWindow != nullptr && pWindow != this && pWindow->IsFloating())
      return pDock->setFloating(false);
  }
}

// A time-out that is no number means no limit, as 0 does.
void CMainWindow::_RunWaitForUpdate(int Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  bool Ok = false;
  const U64 Limit = ACTION_GetArgs(Id).value(0).trimmed().toULongLong(&Ok, 0);
  const I64 MaxMs = Ok ? (I64)qMin<U64>(Limit, (U64)INT64_MAX) : 0;
  LOG_FileOnly(QStringLiteral("Entering Window.WaitForUpdateComplete loop, Timeout=%1").arg(MaxMs));
  const I64 Start = MaxMs != 0 ? MAINWIN_Now() : 0;
  for (;;) {
    bool Updating = false;
    for (CWindow* pWindow : m_Windows)
      Updating = Updating || (pWindow != nullptr && pWindow->IsUpdating());
    if (MaxMs != 0 && MAINWIN_Now() - Start >= MaxMs) break;
    QThread::yieldCurrentThread();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (!Updating || DEVSESSION_IsAppExiting()) break;
  }
  LOG_FileOnly(QStringLiteral("Leaving Window.WaitForUpdateComplete loop, Timeout=%1").arg(MaxMs));
}

//
// Front ends of Window.Show
//

void CMainWindow::_ExecuteWindowShow(const QString& Text) {
  ACTION_Execute(ID_WINDOW_SHOW, Text);
}

void CMainWindow::OnActionNewMemoryWindowTriggered() {
  _ExecuteWindowShow(_asKindTexts[KIND_MEMORY]);
}

void CMainWindow::OnActionNewRegisterWindowTriggered() {
  _ExecuteWindowShow(_asKindTexts[KIND_REGISTERS]);
}

void CMainWindow::OnActionNewWatchWindowTriggered() {
  _ExecuteWindowShow(_asKindTexts[KIND_WATCH]);
}

void CMainWindow::OnActionNewSmartViewWindowTriggered() {
  _ExecuteWindowShow(_asKindTexts[KIND_SMART_VIEW]);
}

// A single window's entry names it; a multi-instance kind's entry its active instance.
void CMainWindow::OnActionViewWindowTriggered() {
  QAction* pAction = qobject_cast<QAction*>(sender());
  if (pAction == nullptr) return;
  pAction->setData(QVariant());
  const QString Text = pAction->text().remove(QLatin1Char('&'));
  if (Text == QLatin1String(_sControlPanel)) return _ExecuteWindowShow(Text);
  _CreateWindowOfAction(pAction);
  CWindow* pWindow = m_WindowActions.value(pAction);
  const struct {
    const char* sAction;
    INSTANCE_KIND Kind;
  } aKinds[] = {{"actionWindowShowRegisters", KIND_REGISTERS},
                {"actionWindowShowMemory", KIND_MEMORY},
                {"actionWindowShowWatchedData", KIND_WATCH},
                {"actionWindowShowSmartView", KIND_SMART_VIEW}};
  for (const auto& Row : aKinds) {
    if (pWindow != nullptr || pAction->objectName() != QLatin1String(Row.sAction)) continue;
    const QList<CWindow*>& aList = _GetInstances(Row.Kind);
    const int* pActive = _GetActiveIndex(Row.Kind);
    pWindow = aList.value(pActive != nullptr && *pActive < aList.size() ? *pActive : 0);
  }
  if (pWindow != nullptr) _ExecuteWindowShow(pWindow->GetName());
}
