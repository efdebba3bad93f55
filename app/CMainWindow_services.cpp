// Services of the main window to the windows and the commands: the window virtuals it
// overrides (font, action, preference), the instance getters, the project and document close
// questions and the focus tracking of the multi-instance windows.
#include <QApplication>
#include <QMenuBar>
#include <QMetaMethod>

#include "app/CMainWindow.h"
#include "app/CMainWindow_session_priv.h"
#include "core/log.h"
#include "core/strconv.h"
#include "core/styleids.h"
#include "core/sysvar.h"
#include "gui/widgets/CMessageBox.h"
#include "gui/widgets/CStatusBar.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "gui/windows/source/CSourceWindow.h"
#include "project/CProject.h"
#include "script/action.h"

namespace {

enum : int { ID_FILE_SAVE_PROJECT_AS = 16 };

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
  setStyleSheet(styleSheet());
  for (QWidget* pChild : findChildren<QWidget*>()) {
    const QString Sheet = pChild->styleSheet();
    if (!Sheet.isEmpty()) pChild->setStyleSheet(Sheet);
  }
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
    ReinitCorePlugin();
    return;
  default:
    return;
  }
}

//
// Instances
//

CWindow* CMainWindow::GetActiveWatchWindow() const {
  if (m_ActiveWatchWindow < 0) return nullptr;
  if (m_ActiveWatchWindow >= m_WatchWindows.size()) return m_WatchWindows.value(0);
  return m_WatchWindows[m_ActiveWatchWindow];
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

void CMainWindow::_ConnectFocusTracking() {
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* pNow) {
    _OnMemoryWindowFocus(pNow);
    _OnWatchWindowFocus(pNow);
    _OnSmartViewWindowFocus(pNow);
  });
}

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
