// Services of the main window to the windows and the commands: the window virtuals it
// overrides (font, action, preference), showing a code address, the instance getters and the
// symbol look-up, the project and document close questions, the focus tracking of the
// multi-instance windows, the target exception dialog and the instruction trace switch.
#include <QApplication>
#include <QMenuBar>
#include <QMetaMethod>

#include "app/CMainWindow.h"
#include "app/CMainWindow_session_priv.h"
#include "core/coreif.h"
#include "core/log.h"
#include "core/strconv.h"
#include "core/styleids.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "gui/framework/CDockWindow.h"
#include "gui/framework/viewdata.h"
#include "gui/framework/viewstreams.h"
#include "gui/widgets/CMessageBox.h"
#include "gui/widgets/CStatusBar.h"
#include "gui/widgets/CTargetExceptionDialog.h"
#include "gui/windows/breakpoints/CBreakpointWindow.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/CSourceWindow.h"
#include "gui/windows/symbols/CSymbolsWindow.h"
#include "project/CProject.h"
#include "script/action.h"
#include "script/action_table.h"
#include "symbols/symdb.h"

namespace {

enum : int { ID_FILE_SAVE_PROJECT_AS = ACTION_ID("File.SaveProjectAs") };

} // namespace

//
// Window virtuals
//

void CMainWindow::SetFont(int FontID, QFont& Font) {
  if (FontID != FONT_APP) return;
  if (QMenuBar* pBar = menuBar()) {
    pBar->setFont(Font);
    pBar->adjustSize();
  }
  if (m_StatusBar != nullptr) {
    m_StatusBar->SetFont(Font);
    m_StatusBar->adjustSize();
  }
  // Setting a style sheet again works it out anew for the whole tree, the largest part of a
  // start; under the font it was worked out with nothing would change.
  if (Font == m_StyledFont) return;
  m_StyledFont = Font;
  // The main window has no sheet of its own (but the separator's): a passing one works every
  // widget's font out anew without leaving them under the style-sheet engine.
  const QString Own = styleSheet();
  setStyleSheet(Own.isEmpty() ? QStringLiteral("QMainWindow {}") : Own);
  for (QWidget* pChild : findChildren<QWidget*>()) {
    const QString Sheet = pChild->styleSheet();
    if (!Sheet.isEmpty()) pChild->setStyleSheet(Sheet);
  }
  if (Own.isEmpty()) setStyleSheet(QString());
}

I64 CMainWindow::PerformAction(int ActionID, QVariant v1, QVariant v2, QVariant v3, QVariant v4) {
  for (CWindow* pWindow : m_Windows) {
    if (pWindow == nullptr || pWindow == this) continue;
    const I64 r = pWindow->PerformAction(ActionID, v1, v2, v3, v4);
    if (r != -1) return r;
  }
  return -1;
}

// The separators keep values above 6 as the punctuation space (value 1).
void CMainWindow::SetPreference(int SysVarID, I64 Value) {
  CViewStreams::GetInstance()->SetPreference(SysVarID, Value); // the stores' sizes
  // The frames' register sets, the call stack window made or not.
  if (SysVarID == PREF_CALLSTACK_DEPTH_LIMIT) CViewData::GetInstance()->ApplyDepthLimit();
  const I32 Separator = Value >= 0 && Value <= 6 ? (I32)Value : 1;
  switch (SysVarID) {
  case PREF_BIN_BLOCK_SEPARATOR:
    return StrConv::SetBinBlockSeparator(Separator);
  case PREF_DEC_BLOCK_SEPARATOR:
    return StrConv::SetDecBlockSeparator(Separator);
  case PREF_HEX_BLOCK_SEPARATOR:
    return StrConv::SetHexBlockSeparator(Separator);
  case PREF_SHOW_PSEUDO_INSTS:
  case PREF_DASM_REG_NAME_FORMAT:
    // A plug-in not loaded yet reads them when it is.
    if (Core::PluginLoaded.load()) ReinitCorePlugin();
    return;
  default:
    return;
  }
}

//
// Code addresses
//

namespace {

// The window holds the application's keyboard focus.
bool _HasKeyboardFocus(const QWidget* pWindow) {
  const QWidget* pFocus = QApplication::focusWidget();
  return pWindow != nullptr && pFocus != nullptr &&
         (pFocus == pWindow || pWindow->isAncestorOf(pFocus));
}

} // namespace

// An enabled breakpoint set at a mid-line address (one the source editor shows as no row of
// its own) forces the disassembly: the source would hide where the program stops.
bool CMainWindow::_IsDisassemblyForced(U64 Addr) const {
  const CSourceWindow* pSource = qobject_cast<const CSourceWindow*>(m_SourceWindow);
  if (CSourceEditor* pEditor = pSource != nullptr ? pSource->GetEditor() : nullptr) {
    const int Row = pEditor->GetRowOfAddr(Addr).y();
    if (Row > 0 && Row < pEditor->GetRowCount() && pEditor->GetRow(Row).Kind == 0) return false;
  }
  if (ELF_IsLineStartAddr(Addr)) return false;
  const CBreakpointWindow* pBPs = qobject_cast<const CBreakpointWindow*>(m_BreakpointWindow);
  if (pBPs == nullptr) return false;
  const CBreakpoint BP = pBPs->GetBPByAddr(Addr);
  return BP.Addr == Addr && BP.State == BP_STATE_ON;
}

// Of the source and the disassembly window exactly one is the active code window.
void CMainWindow::_SetActiveCodeWindow(CWindow* pWindow) {
  CWindow* pOther = pWindow == m_SourceWindow ? m_DisassemblyWindow : m_SourceWindow;
  if (pOther != nullptr) pOther->SetActive(false);
  if (pWindow != nullptr) pWindow->SetActive(true);
}

void CMainWindow::ShowCodeAddress(U64 Addr, bool Focus) {
  if (Addr == ~0ULL) return;
  if (!_IsDisassemblyForced(Addr) && ELF_HasSrcLoc(Addr)) {
    if (!Focus || m_SourceWindow == nullptr) return;
    _SetActiveCodeWindow(m_SourceWindow);
    if (_HasKeyboardFocus(m_DisassemblyWindow)) {
      if (CSourceWindow* pSource = qobject_cast<CSourceWindow*>(m_SourceWindow))
        pSource->SetFocus();
      else
        m_SourceWindow->setFocus();
    }
    return;
  }
  if (m_DisassemblyWindow == nullptr) return;
  CDockWindow* pDock = m_DisassemblyWindow->GetDock();
  if (!m_DisassemblyWindow->IsVisible() && pDock != nullptr) {
    if (pDock->isHidden()) {
      pDock->show();
      m_DisassemblyWindow->Update(Addr, 0);
    }
    pDock->raise();
  }
  _SetActiveCodeWindow(m_DisassemblyWindow);
  if (_HasKeyboardFocus(m_SourceWindow)) m_DisassemblyWindow->setFocus();
}

//
// Instances
//

CWindow* CMainWindow::GetActiveWatchWindow() const {
  if (m_ActiveWatchWindow < 0) return nullptr;
  if (m_ActiveWatchWindow >= m_WatchWindows.size()) return m_WatchWindows.value(0);
  return m_WatchWindows[m_ActiveWatchWindow];
}

// The watch, locals and globals windows' models in turn: top-level items first, then their
// children.
CSymbol* CMainWindow::FindSymbolItemById(U64 SymID) const {
  QList<CWindow*> aWindows = m_WatchWindows;
  aWindows << m_LocalsWindow << m_GlobalsWindow;
  for (CWindow* pWindow : aWindows) {
    const CSymbolsWindow* pSymbols = qobject_cast<const CSymbolsWindow*>(pWindow);
    if (pSymbols == nullptr || pSymbols->GetSymbolsModel() == nullptr) continue;
    if (CSymbol* pFound = pSymbols->GetSymbolsModel()->FindSymbol(SymID)) return pFound;
  }
  return nullptr;
}

// The instance that holds the widget (or is it) becomes the active one and the console's
// command listener; every other instance of the kind stops listening.
void CMainWindow::_OnInstanceFocus(INSTANCE_KIND Kind, QWidget* pNow) {
  QList<CWindow*>& aList = _GetInstances(Kind);
  CWindow* pFocused = nullptr;
  for (CWindow* pWindow : aList) {
    if (pWindow != nullptr && pNow != nullptr && (pWindow == pNow || pWindow->isAncestorOf(pNow)))
      pFocused = pWindow;
  }
  int* pActive = _GetActiveIndex(Kind);
  if (pFocused != nullptr && pActive != nullptr) *pActive = 0;
  CConsoleWindow* pConsole = qobject_cast<CConsoleWindow*>(m_ConsoleWindow);
  for (int i = 0; i < aList.size(); i++) {
    if (aList[i] == nullptr) continue;
    if (aList[i] == pFocused) {
      if (pActive != nullptr) *pActive = i;
      if (pConsole != nullptr) pConsole->AddCommandListener(aList[i]);
    } else if (pConsole != nullptr) {
      pConsole->RemoveCommandListener(aList[i]);
    }
  }
}

// The window framework connects the application's focus changes to OnFocusChanged, which
// tracks the instances.
void CMainWindow::_ConnectFocusTracking() {}

//
// Project and documents
//

namespace {

// File.SaveProjectAs with the arguments: its result value, or -1 with the reason logged when
// it was refused or reported an error.
I64 _RunSaveProjectAs(const QStringList& Args) {
  ACTION_ClearArgsAndResult(ID_FILE_SAVE_PROJECT_AS);
  ACTION_SetArgs(ID_FILE_SAVE_PROJECT_AS, Args);
  const bool Ran = ACTION_Trigger(ID_FILE_SAVE_PROJECT_AS) == 0;
  const QString Error =
      Ran ? ACTION_GetResultText(ID_FILE_SAVE_PROJECT_AS) : QStringLiteral("command refused");
  if (Error.isEmpty()) return ACTION_GetResultValue(ID_FILE_SAVE_PROJECT_AS);
  LOG_Error("Project not saved: " + Args.value(0).left(255) + (Args.isEmpty() ? "" : ": ") +
            Error.left(255));
  return -1;
}

} // namespace

int CMainWindow::SaveProject(const QString& FilePath) {
  return _RunSaveProjectAs({FilePath}) < 0 ? -1 : 0;
}

// A failed save answers Cancel: closing on would lose the changes the user chose to keep.
int CMainWindow::_AskSaveProjectChanges() {
  CProject* pProject = CProject::GetInstance();
  if (!pProject->IsModified()) return ANSWER_NO;
  const int Answer = AskSaveProjectChanges();
  if (Answer != ANSWER_YES) return Answer;
  const QString Path = pProject->GetFilePath();
  if (!Path.isEmpty()) return SaveProject(Path) == 0 ? ANSWER_YES : ANSWER_CANCEL;
  const I64 r = _RunSaveProjectAs({});
  return r < 0 ? ANSWER_CANCEL : (int)r;
}

// The documents' own question and close belong to the source window; while it has none,
// documents with unsaved changes are kept open and the close is refused.
int CMainWindow::CloseAllDocuments() {
  if (_AskSaveProjectChanges() == ANSWER_CANCEL) return ANSWER_CANCEL;
  CSourceWindow* pSource = qobject_cast<CSourceWindow*>(m_SourceWindow);
  if (pSource == nullptr || !pSource->HasDocumentWithUnsavedChanges()) return ANSWER_NO;
  const int Index = pSource->metaObject()->indexOfMethod("NotifyUserCloseAll()");
  if (Index < 0) return ANSWER_CANCEL;
  int Result = ANSWER_CANCEL;
  pSource->metaObject()->method(Index).invoke(pSource, Qt::DirectConnection,
                                              Q_RETURN_ARG(int, Result));
  return Result;
}

//
// Target exception and instruction trace
//

// The plug-in's record is outside input: its last byte is made 0 and each field is read
// within its own bytes.
void CMainWindow::ShowTargetExceptionDialogIfRequired() {
  if (SYSVAR_GetInt(PREF_DISABLE_TARGET_EXCEPTION_DLG) != 0) return;
  CTargetExceptionDialog* pDialog = CTargetExceptionDialog::GetInstance();
  if (pDialog == nullptr || pDialog->IsDoNotShowAgainChecked()) return;
  U8 aRecord[TEXCEPT_RECORD_SIZE] = {};
  const CORE_PLUGIN_API* pAPI = Core::GetPluginAPI();
  if (pAPI != nullptr && pAPI->pfExceptionText != nullptr)
    pAPI->pfExceptionText(aRecord, sizeof(aRecord));
  aRecord[sizeof(aRecord) - 1] = 0;
  if (aRecord[TEXCEPT_OFF_VALID] == 0) return;
  pDialog->show();
  pDialog->ShowException(aRecord);
}

// Trace pins or the trace buffer record while connected; anything else stops the recording.
int CMainWindow::_UpdateSimpleInstTrace(bool ForceStop) {
  CDevice* pDevice = MAINWIN_Device();
  if (pDevice == nullptr) return -1;
  const I64 Source = SYSVAR_GetInt(VAR_TRACE_SOURCE);
  if ((Source == 1 || Source == 2) && pDevice->IsConnected() && !ForceStop)
    return pDevice->StartSimpleInstTraceAsync();
  return pDevice->StopSimpleInstTraceAsync();
}
