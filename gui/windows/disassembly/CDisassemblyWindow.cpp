// The disassembly window's cursor, navigation history and instruction-level execution.
#include "gui/windows/disassembly/CDisassemblyWindow.h"

#include <QAction>
#include <QSettings>

#include "core/coreif.h"
#include "core/coreplugin.h"
#include "device/CDevice.h"
#include "device/corequery.h"
#include "script/action.h"
#include "symbols/symdb.h"

namespace {

CDisassemblyWindow* g_pInstance = nullptr;

// The registered commands the window runs with the cursor's address.
enum : int {
  DASM_CMD_SET_NEXT_PC = 50,
  DASM_CMD_RUN_TO = 52,
};

const char* const _SETTINGS_GROUP = "AppData/DisassemblyWindow";
const char* const _SETTINGS_GOTO = "Last Input Text";

// The texts of the window's actions, by DASM_ACTIONS.
struct ACTION_TEXT {
  const char* sObjectName;
  const char* sText;
};
const ACTION_TEXT _aActionText[DASM_NUM_ACTIONS] = {
    {"actionDasmGoBack", "Go &Back"},
    {"actionDasmGoForward", "Go &Forward"},
    {"actionDasmGoTo", "&Go To..."},
    {"actionDasmShowPC", "Show &PC"},
    {"actionDasmRunToCursor", "&Run To Cursor"},
    {"actionDasmSetNextPC", "Set &Next PC"},
    {"actionDasmStepInst", "Step &Instruction"},
    {"actionDasmStepOverInst", "Step &Over Instruction"},
};

} // namespace

CDisassemblyWindow* CDisassemblyWindow::GetInstance(QWidget* pParent) {
  if (!g_pInstance) g_pInstance = new CDisassemblyWindow(pParent);
  return g_pInstance;
}

CDisassemblyWindow* CDisassemblyWindow::GetIfCreated() {
  return g_pInstance;
}

CDisassemblyWindow::CDisassemblyWindow(QWidget* pParent)
    : CWindow(pParent, QStringLiteral("Disassembly")) {
  setObjectName(QStringLiteral("DisassemblyWindow"));
  m_pCanvas = _MakeCanvas(this);
  setCentralWidget(m_pCanvas);
  for (int i = 0; i < DASM_NUM_ACTIONS; i++) {
    m_apAction[i] = new QAction(QString::fromLatin1(_aActionText[i].sText), this);
    m_apAction[i]->setObjectName(QString::fromLatin1(_aActionText[i].sObjectName));
  }
  connect(m_apAction[DASM_ACTION_GO_BACK], &QAction::triggered, this, &CDisassemblyWindow::GoBack);
  connect(m_apAction[DASM_ACTION_GO_FORWARD], &QAction::triggered, this,
          &CDisassemblyWindow::GoForward);
  connect(m_apAction[DASM_ACTION_SHOW_PC], &QAction::triggered, this, &CDisassemblyWindow::ShowPC);
  connect(m_apAction[DASM_ACTION_RUN_TO_CURSOR], &QAction::triggered, this,
          &CDisassemblyWindow::RunToCursor);
  connect(m_apAction[DASM_ACTION_SET_NEXT_PC], &QAction::triggered, this,
          &CDisassemblyWindow::SetNextPC);
  connect(m_apAction[DASM_ACTION_STEP_INST], &QAction::triggered, this,
          &CDisassemblyWindow::StepInst);
  connect(m_apAction[DASM_ACTION_STEP_OVER_INST], &QAction::triggered, this,
          &CDisassemblyWindow::StepOverInst);
  UpdateActions();
}

CDisassemblyWindow::~CDisassemblyWindow() {
  if (g_pInstance == this) g_pInstance = nullptr;
  Core::DasmAnchorAddr.store(~0ULL);
}

bool CDisassemblyWindow::_IsHalted() const {
  const CDevice* pDevice = CDevice::GetInstance();
  return pDevice->IsConnected() && pDevice->IsHalted();
}

QString CDisassemblyWindow::AddrText(U64 Addr) {
  return QStringLiteral("0x%1").arg(Addr, 8, 16, QLatin1Char('0')).toUpper().replace(0, 2, "0x");
}

//
// Cursor and navigation
//

void CDisassemblyWindow::SetCursorAddr(U64 Addr) {
  m_CursorAddr = Addr;
  ScrollToLine(GetLineOfAddr(Addr));
  if (m_pCanvas) m_pCanvas->update();
  UpdateActions();
}

// A waypoint of the cursor's place; the places after the current one are dropped, and a place
// equal to the current one is not added twice.
void CDisassemblyWindow::PushWaypoint() {
  if (m_CursorAddr == ~0ULL) return;
  const DASM_WAYPOINT w{m_CursorAddr};
  if (m_HistoryPos >= 0 && m_History[m_HistoryPos] == w) return;
  m_History.erase(m_History.begin() + (m_HistoryPos + 1), m_History.end());
  m_History.append(w);
  m_HistoryPos = (int)m_History.size() - 1;
  UpdateActions();
}

// Back and forward show the place's address, arranging it when the block lacks it.
void CDisassemblyWindow::GoBack() {
  if (!CanGoBack()) return;
  // The place left is kept, so that Go Forward returns to it.
  if (m_CursorAddr != m_History[m_HistoryPos].Addr) {
    PushWaypoint();
  }
  m_HistoryPos--;
  GotoAddr(m_History[m_HistoryPos].Addr, false, false);
  SetCursorAddr(m_History[m_HistoryPos].Addr);
}

void CDisassemblyWindow::GoForward() {
  if (!CanGoForward()) return;
  m_HistoryPos++;
  GotoAddr(m_History[m_HistoryPos].Addr, false, false);
  SetCursorAddr(m_History[m_HistoryPos].Addr);
}

bool CDisassemblyWindow::GoTo(const QString& Text) {
  const QString t = Text.trimmed().left(MAX_GOTO_TEXT);
  if (t.isEmpty()) return false;
  U64 Addr = ~0ULL;
  bool Ok = false;
  const U64 Number = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                         ? t.mid(2).toULongLong(&Ok, 16)
                         : t.toULongLong(&Ok, 16);
  if (Ok) Addr = Number;
  if (!Ok) {
    for (ELF_SYM_HANDLE h : ELF_FindSymsByName(t, true, true, false, true, true)) {
      if (!ELF_IsFunc(h)) continue;
      Addr = ELF_GetSymAddr(h, true);
      if (Addr != ~0ULL) break;
    }
  }
  if (Addr == ~0ULL) return false;
  QSettings().setValue(QStringLiteral("%1/%2").arg(_SETTINGS_GROUP, _SETTINGS_GOTO), t);
  PushWaypoint();
  Addr &= ~1ULL;
  GotoAddr(Addr, false, false);
  SetCursorAddr(Addr);
  PushWaypoint();
  return true;
}

QString CDisassemblyWindow::GetLastGotoText() {
  return QSettings()
      .value(QStringLiteral("%1/%2").arg(_SETTINGS_GROUP, _SETTINGS_GOTO))
      .toString()
      .left(MAX_GOTO_TEXT);
}

void CDisassemblyWindow::ShowPC() {
  if (!_IsHalted()) return;
  PushWaypoint();
  const U64 PC = CDevice::GetInstance()->GetCurrentPC();
  _SetLastTargetAddr(PC);
  _ShowPCLine(PC);
  SetCursorAddr(PC);
  PushWaypoint();
}

//
// Execution
//

void CDisassemblyWindow::StepInst() {
  m_StepOverRetAddr = ~0ULL;
  CDevice::GetInstance()->StepInstAsync();
}

// A call is run over to the address after it; any other instruction is stepped.
void CDisassemblyWindow::StepOverInst() {
  CDevice* pDevice = CDevice::GetInstance();
  const U64 PC = pDevice->GetCurrentPC();
  INST_INFO Info = {};
  const bool Known = PC != ~0ULL && Core::GetInstInfo(PC, &Info) >= 0 && Info.Size != 0;
  if (!Known || (Info.Flags & CORE_INST_CALL) == 0) {
    StepInst();
    return;
  }
  const CDevice::EXEC_STATE& s = pDevice->GetExecState();
  m_StepOverRetAddr = PC + Info.Size;
  m_StepOverSP = s.StatusSP == 0 ? s.SP : ~0ULL;
  pDevice->RunToAsync(m_StepOverRetAddr);
}

bool CDisassemblyWindow::RunToCursor() {
  if (m_CursorAddr == ~0ULL) return false;
  ACTION_Execute(DASM_CMD_RUN_TO, AddrText(m_CursorAddr));
  return true;
}

bool CDisassemblyWindow::SetNextPC() {
  if (m_CursorAddr == ~0ULL) return false;
  ACTION_Execute(DASM_CMD_SET_NEXT_PC, AddrText(m_CursorAddr));
  return true;
}

void CDisassemblyWindow::UpdateActions() {
  CWindow::UpdateActions();
  const bool Halted = _IsHalted();
  const bool HasCursor = m_CursorAddr != ~0ULL;
  m_apAction[DASM_ACTION_GO_BACK]->setEnabled(CanGoBack());
  m_apAction[DASM_ACTION_GO_FORWARD]->setEnabled(CanGoForward());
  m_apAction[DASM_ACTION_GO_TO]->setEnabled(true);
  m_apAction[DASM_ACTION_SHOW_PC]->setEnabled(Halted);
  m_apAction[DASM_ACTION_RUN_TO_CURSOR]->setEnabled(Halted && HasCursor);
  m_apAction[DASM_ACTION_SET_NEXT_PC]->setEnabled(Halted && HasCursor);
  m_apAction[DASM_ACTION_STEP_INST]->setEnabled(Halted);
  m_apAction[DASM_ACTION_STEP_OVER_INST]->setEnabled(Halted);
}

//
// Device events
//

void CDisassemblyWindow::OnDeviceHaltDone(U64 NewPC, I32 HaltReason) {
  if (m_StepOverRetAddr != ~0ULL) {
    const U64 Target = m_StepOverRetAddr;
    const U64 StartSP = m_StepOverSP;
    m_StepOverRetAddr = ~0ULL;
    const CDevice::EXEC_STATE& s = CDevice::GetInstance()->GetExecState();
    // The return address reached by a deeper call of a recursion: the step's own frame has
    // not returned yet.
    if ((NewPC & ~1ULL) == (Target & ~1ULL) && StartSP != ~0ULL && s.StatusSP == 0 &&
        s.SP < StartSP) {
      m_StepOverRetAddr = Target;
      m_StepOverSP = StartSP;
      CDevice::GetInstance()->RunToAsync(Target);
      return;
    }
  }
  CWindow::OnDeviceHaltDone(NewPC, HaltReason);
  // The view follows the PC while it is shown.
  if (isVisible() && NewPC == CDevice::GetInstance()->GetCurrentPC()) _ShowPCLine(NewPC);
  UpdateActions();
}

void CDisassemblyWindow::OnDeviceResumeDone(I32 ResumeMode) {
  CWindow::OnDeviceResumeDone(ResumeMode);
  UpdateActions();
}

void CDisassemblyWindow::OnDeviceDisconnectDone() {
  m_StepOverRetAddr = ~0ULL;
  CWindow::OnDeviceDisconnectDone();
  UpdateActions();
}
