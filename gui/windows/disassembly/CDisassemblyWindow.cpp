// The disassembly window's cursor, navigation history and instruction-level execution.
#include "gui/windows/disassembly/CDisassemblyWindow.h"

#include <QAction>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSettings>

#include "core/coreif.h"
#include "core/hostif.h"
#include "core/sysvar.h"
#include "core/coreplugin.h"
#include "core/msg.h"
#include "device/CDevice.h"
#include "device/devconfig.h"
#include "device/corequery.h"
#include "gui/framework/viewdata.h"
#include "gui/framework/CDockWindow.h"
#include "gui/framework/CTimer.h"
#include "gui/framework/actionrow.h"
#include "gui/widgets/CInputDialog.h"
#include "gui/widgets/backtrace.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/winhelpers.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdbody.h"
#include "script/action_sysvar.h"
#include "gui/windows/source/CSideBar.h"
#include "symbols/code.h"
#include "symbols/symdb.h"
#include "values/CExpression.h"

namespace {

CDisassemblyWindow* g_pInstance = nullptr;

// The registered commands the window runs with the cursor's address.
enum : int {
  DASM_CMD_SET_NEXT_PC = ACTION_ID("Debug.SetNextPC"),
  DASM_CMD_RUN_TO = ACTION_ID("Debug.RunTo"),
};

const char* const _SETTINGS_GROUP = "AppData/DisassemblyWindow";
const char* const _SETTINGS_GOTO = "Last Input Text";

// The window's actions, by DASM_ACTIONS, with the shortcuts and tips of their entries of the
// command table (the object names); a view toggle names the preference it edits.
struct DASM_ACTION_ROW {
  FORM_ACTION_ROW Row; // how it is made
  I32 Pref;            // the preference a checkable action edits; -1 none
};
// clang-format off
const DASM_ACTION_ROW _aActionRow[DASM_NUM_ACTIONS] = {
    {{"actionAsmGoBack", "Go Bac&k", "Go back", "Navigates to the previous waypoint", nullptr,
      "Alt+Left", "go-back.png", false, false, false}, -1},
    {{"actionAsmGoForward", "Go For&ward", "Go forward", "Navigates to the next waypoint", nullptr,
      "Alt+Right", "go-back.png", false, false, false}, -1},
    {{"actionAsmGotoAddr", "&Go To...", "Goto address",
      "Displays a code address within the disassembly window", nullptr, "Ctrl+G", "go-to.png",
      false, false, false}, -1},
    {{"actionAsmGotoPC", "Go To &PC", "Goto PC", "Displays the PC line", nullptr, "Ctrl+P",
      "arrow-pc.png", false, false, false}, -1},
    {{"actionAsmRunToCursor", "&Run To Cursor", "Run to cursor",
      "Runs the program to the current cursor position", nullptr, "Ctrl+F10", "arrow-cursor.png",
      false, false, false}, -1},
    {{"actionAsmSetNextPC", "Set &Next PC", "Set next instruction", "Sets the next instruction",
      nullptr, "Shift+F10", "set-next-statement.png", false, false, false}, -1},
    {{"actionDasmStepInst", "Step &Instruction", "Step instruction",
      "Executes one instruction", nullptr, nullptr, nullptr, false, false, false}, -1},
    {{"actionDasmStepOverInst", "Step &Over Instruction", "Step over instruction",
      "Executes one instruction, a call up to its return", nullptr, nullptr, nullptr, false,
      false, false}, -1},
    {{"actionAsmShowTargetAddr", "Sho&w Target Address", "Follow branch",
      "Navigates to the selected branch destination address", nullptr, "Return",
      "document-block.png", false, false, false}, -1},
    {{"actionAsmShowSource", "S&ource Lines", "Show source", "Show Source Code in Disassembly",
      nullptr, nullptr, nullptr, true, false, false}, PREF_SHOW_ASM_SOURCE},
    {{"actionAsmShowLabels", "&Labels", "Show labels", "Show Labels in Disassembly", nullptr,
      nullptr, nullptr, true, false, false}, PREF_SHOW_ASM_LABELS},
    {{"actionAsmShowInstEncodings", "&Instruction Encodings", "Show instruction encodings",
      "Show Instruction Encodings in Disassembly", nullptr, "Ctrl+I", nullptr, true, false,
      false}, PREF_SHOW_ENCODINGS_ASM},
    {{"actionAsmShowCodeProfile", "&Execution Counters", "Show execution counts",
      "Displays instruction execution counts", nullptr, "Ctrl+E", nullptr, true, false, false},
     PREF_SHOW_EXEC_COUNTERS_ASM},
    {{"actionAsmShowPseudoInsts", "&Pseudo Instructions", "Show literal loads in pseudo syntax",
      "Show literal loads in pseudo syntax", nullptr, nullptr, nullptr, true, false, false},
     PREF_SHOW_PSEUDO_INSTS},
    {{"actionAsmResetCodeProfile", "&Reset Execution Counters", "Reset instruction counters",
      "Reset instruction counters", nullptr, "Ctrl+R", nullptr, false, false, false}, -1},
    {{"actionAsmSetPlugin", "&Set Plugin...", "Set disassembly plugin",
      "Assigns a disassembly plugin to the project and loads it", nullptr, nullptr,
      "script--plus.png", false, false, false}, -1},
    {{"actionAsmEditScript", "&Edit Plugin", "Edit disassembly plugin",
      "Opens the disassembly plugin script within the source viewer", nullptr, nullptr,
      "script--pencil.png", false, false, false}, -1},
    {{"actionAsmReloadPlugin", "&Reload Plugin", "Reload disassembly plugin",
      "Reloads the disassembly plugin", nullptr, nullptr, "script--reload.png", false, false,
      false}, -1},
};
// clang-format on

// The commands the window runs.
enum : int {
  DASM_CMD_FILE_OPEN = ACTION_ID("File.Open"),
  DASM_CMD_SET_DASM_PLUGIN = ACTION_ID("Project.SetDisassemblyPlugin"),
  DASM_CMD_SHOW_DISASSEMBLY = ACTION_ID("Show.Disassembly"),
  DASM_CMD_SHOW_PC = ACTION_ID("Show.PC"),
  DASM_CMD_EXPORT = ACTION_ID("Export.Disassembly"),
};

// Runs the command with the loaded disassembly script's file; nothing without a usable one.
void _RunWithScriptPath(int Cmd) {
  const QString Path = DASMSCRIPT_GetFilePath();
  if (DASMSCRIPT_IsActive() && !Path.isEmpty()) ACTION_Execute(Cmd, Path);
}

const char* const _GOTO_HELP = "Address: \t\t e.g.  0x80000000\nFunction:\t\t e.g.  main\n"
                               "Label:   \t\t e.g.  $vectors\nRegister:\t\t e.g.  LR";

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
  // The side bar left of the canvas, row by row in step with it.
  QWidget* pFrame = new QWidget(this);
  pFrame->setObjectName(QStringLiteral("frame"));
  QHBoxLayout* pLayout = new QHBoxLayout(pFrame);
  pLayout->setSpacing(0);
  pLayout->setContentsMargins(0, 0, 0, 0);
  m_pSideBar = new CSideBar(pFrame);
  m_pSideBar->setObjectName(QStringLiteral("sideBar"));
  m_pSideBar->setMinimumWidth(20);
  m_pSideBar->setFocusPolicy(Qt::NoFocus);
  m_pSideBar->Owner = this;
  m_pCanvas = _MakeCanvas(this);
  m_pCanvas->setParent(pFrame);
  m_pCanvas->setObjectName(QStringLiteral("canvasWidget"));
  pLayout->addWidget(m_pSideBar);
  pLayout->addWidget(m_pCanvas, 1);
  // The vertical scroll bar over the arranged block: its actions move the top line, and the
  // work timer extends the block when the view leaves it.
  m_pVScrollBar = new QScrollBar(Qt::Vertical, pFrame);
  m_pVScrollBar->setObjectName(QStringLiteral("scrollBar"));
  m_pVScrollBar->setFocusPolicy(Qt::NoFocus);
  m_pVScrollBar->setRange(-2147483647, 2147483647); // until the first arrangement
  pLayout->addWidget(m_pVScrollBar);
  connect(m_pVScrollBar, &QAbstractSlider::actionTriggered, this,
          &CDisassemblyWindow::_OnVScrollAction);
  // Below both, the horizontal scroll bar over the widest line painted.
  QWidget* pCentral = new QWidget(this);
  QVBoxLayout* pOuter = new QVBoxLayout(pCentral);
  pOuter->setSpacing(0);
  pOuter->setContentsMargins(0, 0, 0, 0);
  pFrame->setParent(pCentral);
  pOuter->addWidget(pFrame, 1);
  m_pHScrollBar = new QScrollBar(Qt::Horizontal, pCentral);
  m_pHScrollBar->setObjectName(QStringLiteral("scrollBarH"));
  m_pHScrollBar->setFocusPolicy(Qt::NoFocus);
  m_pHScrollBar->hide();
  pOuter->addWidget(m_pHScrollBar);
  connect(m_pHScrollBar, &QAbstractSlider::valueChanged, this, [this] {
    m_pWorkTimer->start();
    if (m_pCanvas) m_pCanvas->update();
  });
  setCentralWidget(pCentral);
  setFocusProxy(m_pCanvas);
  m_pCanvas->installEventFilter(this);
  m_pCanvas->setMouseTracking(true); // the hover tool tips
  connect(m_pSideBar, &CSideBar::MouseClicked, this, &CDisassemblyWindow::OnSidebarClicked);
  m_pSideBar->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_pSideBar, &QWidget::customContextMenuRequested, this,
          &CDisassemblyWindow::_OnSideBarContextMenu);
  _InitSideBar();
  m_pSideBar->ShowIcons = SYSVAR_GetInt(PREF_SHOW_BP_BAR_ASM) != 0;
  m_pSideBar->ShowExecCounts = SYSVAR_GetInt(PREF_SHOW_EXEC_COUNTERS_ASM) != 0;
  m_pSideBar->InstRowsOwn = true;
  m_pSideBar->SetFont(GetAppFont(FONT_EXEC_CNT_ASM));
  m_pSideBar->UpdateWidth();
  connect(m_pSideBar, &CSideBar::StateChanged, this, &CDisassemblyWindow::OnSidebarStateChanged);
  // The lines stay when the window is hidden or the target disconnects.
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  m_pWorkTimer = new CTimer(this);
  m_pWorkTimer->setSingleShot(true);
  m_pWorkTimer->setInterval(10);
  connect(m_pWorkTimer, &QTimer::timeout, this, &CDisassemblyWindow::_OnWorkTimerTimeout);
  // The user's choice ends when another code window becomes the active one.
  connect(this, &CWindow::ActivationChanged, this, [this](bool Active) {
    if (!Active) m_ChosenByUser = false;
  });
  // The cursor bar blinks while the canvas has the focus.
  m_pBlinkTimer = new CTimer(this);
  m_pBlinkTimer->setInterval(500);
  connect(m_pBlinkTimer, &QTimer::timeout, this, &CDisassemblyWindow::OnCursorBlinkTimeout);
  for (int i = 0; i < DASM_NUM_ACTIONS; i++) {
    const DASM_ACTION_ROW& r = _aActionRow[i];
    m_apAction[i] = ACTIONROW_Make(this, r.Row);
    if (r.Pref >= 0) {
      m_apAction[i]->setChecked(SYSVAR_GetInt((SYSVAR_ID)r.Pref) != 0);
      connect(m_apAction[i], &QAction::triggered, this,
              [this, i](bool Checked) { _OnViewToggled(i, Checked); });
    }
    addAction(m_apAction[i]);
  }
  connect(m_apAction[DASM_ACTION_GO_TO], &QAction::triggered, this,
          &CDisassemblyWindow::_OnGoToTriggered);
  connect(m_apAction[DASM_ACTION_SHOW_TARGET_ADDR], &QAction::triggered, this,
          &CDisassemblyWindow::FollowBranch);
  connect(m_apAction[DASM_ACTION_RESET_CODE_PROFILE], &QAction::triggered, this,
          &CDisassemblyWindow::ResetExecCounters);
  // The bodies of the show commands, which the main window's dispatch point runs.
  CMDBODY_Register(DASM_CMD_SHOW_DISASSEMBLY, &CDisassemblyWindow::_RunShowDisassembly);
  CMDBODY_Register(DASM_CMD_SHOW_PC, &CDisassemblyWindow::_RunShowPC);
  CMDBODY_Register(DASM_CMD_EXPORT, &CDisassemblyWindow::_RunExportCommand);
  connect(m_apAction[DASM_ACTION_SET_PLUGIN], &QAction::triggered, this,
          &CDisassemblyWindow::_OnSetPluginTriggered);
  // The loaded script's file: opened in the source viewer, or loaded again.
  connect(m_apAction[DASM_ACTION_EDIT_SCRIPT], &QAction::triggered, this,
          [] { _RunWithScriptPath(DASM_CMD_FILE_OPEN); });
  connect(m_apAction[DASM_ACTION_RELOAD_PLUGIN], &QAction::triggered, this,
          [] { _RunWithScriptPath(DASM_CMD_SET_DASM_PLUGIN); });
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
  // The canvas goes while the window is whole: its focus-out reaches a complete window.
  if (m_pCanvas) {
    m_pCanvas->removeEventFilter(this);
    delete m_pCanvas;
    m_pCanvas = nullptr;
  }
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
  const int Line = GetLineOfAddr(Addr);
  m_Cursor = m_Anchor = Line >= 0 ? QPoint(0, Line) : QPoint(-1, -1);
  ScrollToLine(Line);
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
  // A source location or another symbol; then an expression's value.
  if (Addr == ~0ULL) Addr = ELF_ResolveLocationAddr(t);
  if (Addr == ~0ULL) {
    bool Valued = false;
    const U64 Value = CExpression::EvaluateText(t, CSrcLoc()).GetValueU64(&Valued, false);
    if (Valued) Addr = Value;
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

// The known target of the branch, call or memory access of the cursor line's instruction, at
// the instruction alignment; -1 without one.
U64 CDisassemblyWindow::_CursorTarget() {
  if (IsEmpty() || m_CursorAddr == ~0ULL || Core::IsDataAddr(m_CursorAddr)) return ~0ULL;
  INST_INFO Info = {};
  if (Core::GetInstInfo(m_CursorAddr, &Info) < 0 || (Info.Flags & CORE_INST_TARGET_KNOWN) == 0)
    return ~0ULL;
  return Info.AccessAddr & ~(U64)(std::max<U32>(Core::InstAlignment, 1) - 1);
}

// Follows the cursor line's instruction to its known target.
bool CDisassemblyWindow::FollowBranch() {
  const U64 Target = _CursorTarget();
  if (Target == ~0ULL) return false;
  PushWaypoint();
  GotoAddr(Target, false, false);
  SetCursorAddr(Target);
  PushWaypoint();
  return true;
}

void CDisassemblyWindow::Rearrange() {
  U64 Addr = GetLineAddr(std::max(m_TopLine, 0));
  if (Addr == ~0ULL) Addr = CDevice::GetInstance()->GetCurrentPC();
  ShowAddr(Addr, false, false);
}

// The go-to dialog: the remembered text first; an accepted text is shown and remembered.
void CDisassemblyWindow::_OnGoToTriggered() {
  CInputDialog Dlg(this);
  Dlg.SetTitleFromActionText(m_apAction[DASM_ACTION_GO_TO]->text());
  if (Dlg.pGroupBox) Dlg.pGroupBox->setTitle(QStringLiteral("Disassembly Location:"));
  if (Dlg.pLabel) Dlg.pLabel->setText(QString::fromLatin1(_GOTO_HELP));
  if (Dlg.pLineEdit) Dlg.pLineEdit->setText(GetLastGotoText());
  const QString Text = Dlg.GetText();
  // Through the command, so that the jump is echoed and scriptable like any other.
  if (!Text.trimmed().isEmpty()) ACTION_Execute(DASM_CMD_SHOW_DISASSEMBLY, Text);
}

void CDisassemblyWindow::_RunShowDisassembly(I32 Id) {
  CDisassemblyWindow* p = GetIfCreated();
  if (p == nullptr) return CMDBODY_SetNotAvailable(Id);
  if (!ACTION_CheckArgCount(Id, 1)) return;
  const QString Text = ACTION_GetArgs(Id).join(QLatin1Char(' '));
  if (!p->GoTo(Text)) {
    ACTION_SetResult(Id, QStringLiteral("Cannot show disassembly for \"%1\"").arg(Text));
    return;
  }
  p->_Raise();
  ACTION_SetResultValue(Id, 0);
}

void CDisassemblyWindow::_RunShowPC(I32 Id) {
  CDisassemblyWindow* p = GetIfCreated();
  if (p == nullptr) return CMDBODY_SetNotAvailable(Id);
  if (!p->_IsHalted()) {
    ACTION_SetResult(Id, QStringLiteral("No valid PC"));
    return;
  }
  p->ShowPC();
  p->_Raise();
  ACTION_SetResultValue(Id, 0);
}

void CDisassemblyWindow::_Raise() {
  if (CDockWindow* pDock = GetDock()) {
    pDock->show();
    pDock->raise();
  }
}

// A view toggle edits its preference; the lines follow it in SetPreference.
void CDisassemblyWindow::_OnViewToggled(int Action, bool Checked) {
  const I32 Pref = _aActionRow[Action].Pref;
  if (!ACTION_ExecEditPreference(Pref, Checked ? 1 : 0, false, true)) {
    SYSVAR_SetInt((SYSVAR_ID)Pref, Checked ? 1 : 0);
    SetPreference(Pref, Checked ? 1 : 0);
  }
}

void CDisassemblyWindow::SetPreference(int SysVarID, I64 Value) {
  CWindow::SetPreference(SysVarID, Value);
  switch (SysVarID) {
  case PREF_HEX_BLOCK_SEPARATOR:
  case PREF_SHOW_PSEUDO_INSTS:
  case PREF_DASM_REG_NAME_FORMAT:
    // The instruction texts follow these: decoded again.
    CODE_ResetCaches();
    if (!IsEmpty()) Rearrange();
    break;
  case PREF_SHOW_ASM_SOURCE:
  case PREF_SHOW_ASM_LABELS:
  case PREF_HIDE_MAPPING_SYMBOL_LABELS:
  case PREF_SHOW_ENCODINGS_ASM:
    if (!IsEmpty()) Rearrange();
    break;
  case PREF_SHOW_BP_BAR_ASM:
  case PREF_SHOW_EXEC_COUNTERS_ASM:
    (SysVarID == PREF_SHOW_BP_BAR_ASM ? m_pSideBar->ShowIcons : m_pSideBar->ShowExecCounts) =
        Value != 0;
    m_pSideBar->UpdateWidth();
    emit m_pSideBar->StateChanged();
    break;
  default:
    break;
  }
  UpdateActions();
  if (m_pCanvas) m_pCanvas->update();
}

// The code font sets the rows' height and the characters' width (whole pixels, from
// QFontMetrics), the side bar's rows and icons with them; the run counts take their own font.
void CDisassemblyWindow::SetFont(int FontID, QFont& Font) {
  CWindow::SetFont(FontID, Font);
  if (FontID == FONT_ASM_CODE) {
    m_pCanvas->setFont(Font);
    m_MaxTextWidth = 0; // measured again in the new font's widths
    _InitSideBar();
    m_pSideBar->SetFont(GetAppFont(FONT_EXEC_CNT_ASM));
    m_pSideBar->UpdateWidth();
    UpdateSideBar();
  } else if (FontID == FONT_EXEC_CNT_ASM) {
    m_pSideBar->SetFont(Font);
    m_pSideBar->UpdateWidth();
    m_pSideBar->update();
  }
  _RefreshHScrollBar();
  _RefreshVScrollBar();
  Repaint();
}

// The icons are drawn in the colours of the table.
void CDisassemblyWindow::SetColor(int ColorID, QColor& Color) {
  CWindow::SetColor(ColorID, Color);
  if (m_pSideBar == nullptr) return;
  _ReloadSideBarIcons();
  m_pSideBar->update();
  Repaint();
}

void CDisassemblyWindow::SetActive(bool Active) {
  CWindow::SetActive(Active);
  if (m_pSideBar == nullptr) return;
  if (m_pSideBar->IsActive != IsActive()) {
    _ReloadSideBarIcons();
    m_pSideBar->update();
  }
  Repaint();
}

void CDisassemblyWindow::OnSizeChanged(int w, int h) {
  CWindow::OnSizeChanged(w, h);
  _RefreshHScrollBar();
  _RefreshVScrollBar();
  UpdateSideBar();
  Repaint();
}

void CDisassemblyWindow::_OnSetPluginTriggered() {
  const QString Path =
      ShowOpenFileDialog(this, this, QStringLiteral("Set Disassembly Support Plugin"), QString(),
                         QStringLiteral("*.js;;All Files (*)"));
  if (!Path.isEmpty()) ACTION_Execute(DASM_CMD_SET_DASM_PLUGIN, Path);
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
  // The device runs on where a deeper call of a recursion returns to the same address.
  const CDevice::EXEC_STATE& s = pDevice->GetExecState();
  m_StepOverRetAddr = PC + Info.Size;
  pDevice->RunToAsync(m_StepOverRetAddr, s.StatusSP == 0 ? s.SP : ~0ULL);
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
  const CDevice* pDevice = CDevice::GetInstance();
  const bool Halted = _IsHalted();
  const bool HasCursor = m_CursorAddr != ~0ULL;
  const bool PcShown = (Halted || !pDevice->IsConnected()) && pDevice->GetCurrentPC() != ~0ULL;
  auto Enable = [this](DASM_ACTIONS Id, bool On) { m_apAction[Id]->setEnabled(On); };
  Enable(DASM_ACTION_GO_BACK, CanGoBack());
  Enable(DASM_ACTION_GO_FORWARD, CanGoForward());
  Enable(DASM_ACTION_GO_TO, true);
  Enable(DASM_ACTION_SHOW_PC, PcShown);
  Enable(DASM_ACTION_SHOW_TARGET_ADDR, _CursorTarget() != ~0ULL);
  // Without a cursor line there is no address to run to or to set the PC to.
  Enable(DASM_ACTION_RUN_TO_CURSOR, Halted && HasCursor);
  Enable(DASM_ACTION_SET_NEXT_PC, Halted && HasCursor);
  Enable(DASM_ACTION_STEP_INST, Halted);
  Enable(DASM_ACTION_STEP_OVER_INST, Halted);
  // The execution counters need the capability of the chosen trace source: pins, buffer, or
  // the flag of every other source.
  const I64 Source = SYSVAR_GetInt(VAR_TRACE_SOURCE);
  const int Flag = Source == 1 ? 0 : Source == 2 ? 1 : 2;
  const bool Profile = pDevice->GetTraceState().aTraceSourceCapability[Flag].load();
  for (DASM_ACTIONS Id : {DASM_ACTION_SHOW_CODE_PROFILE, DASM_ACTION_RESET_CODE_PROFILE}) {
    m_apAction[Id]->setVisible(Profile);
    Enable(Id, Profile);
  }
  m_apAction[DASM_ACTION_SHOW_CODE_PROFILE]->setChecked(
      SYSVAR_GetInt(PREF_SHOW_EXEC_COUNTERS_ASM) != 0);
  Enable(DASM_ACTION_SET_PLUGIN, true);
  Enable(DASM_ACTION_SHOW_INST_ENCODINGS, true);
  Enable(DASM_ACTION_SHOW_SOURCE, true);
  Enable(DASM_ACTION_SHOW_LABELS, true);
  Enable(DASM_ACTION_SHOW_PSEUDO_INSTS, true);
  Enable(DASM_ACTION_EDIT_SCRIPT, DASMSCRIPT_IsActive());
  Enable(DASM_ACTION_RELOAD_PLUGIN, DASMSCRIPT_IsActive());
  for (int i = 0; i < DASM_NUM_ACTIONS; i++) {
    if (_aActionRow[i].Pref >= 0)
      m_apAction[i]->setChecked(SYSVAR_GetInt((SYSVAR_ID)_aActionRow[i].Pref) != 0);
  }
}

//
// Activation and the shared selections
//

void CDisassemblyWindow::Activate() {
  // One code window is active at a time.
  if (QWidget* pTop = window()) {
    for (CWindow* p : pTop->findChildren<CWindow*>(QStringLiteral("SourceWindow"))) {
      if (p != this) p->SetActive(false);
    }
  }
  SetActive(true);
  m_ChosenByUser = IsActive();
  if (m_pCanvas) m_pCanvas->setFocus();
  if (IsActive()) {
    const U64 Pc = CDevice::GetInstance()->GetCurrentPC();
    const bool HasCursor = m_Cursor.y() >= 0 && m_Cursor.y() < GetLineCount();
    emit InstSelected(HasCursor ? GetLineAddr(m_Cursor.y()) : Pc);
    const CSrcLoc Loc = HasCursor ? m_Block.Lines[m_Cursor.y()].Loc : ELF_GetSrcLoc(Pc);
    if (Loc.IsValid() && Loc.Line != 0) emit SrcLocSelected(Loc, 0);
  }
  m_pWorkTimer->start();
  if (m_pCanvas) m_pCanvas->update();
}

void CDisassemblyWindow::OnCursorBlinkTimeout() {
  m_CursorShown = !m_CursorShown;
  if (m_pCanvas) m_pCanvas->update();
}

void CDisassemblyWindow::_OnCanvasFocusChanged(bool Focused) {
  m_CursorShown = Focused;
  if (Focused) {
    m_pBlinkTimer->start();
    Activate();
  } else {
    m_pBlinkTimer->stop();
  }
  if (CDockWindow* pDock = GetDock()) pDock->SetFocusStyle(Focused);
  if (m_pCanvas) m_pCanvas->update();
}

// Only the rows whose look changed since their last paint are repainted.
void CDisassemblyWindow::_OnWorkTimerTimeout() {
  // A view above or below the block: one extension step.
  if (m_TopLine < 0) {
    _Extend(-1);
  } else if (m_TopLine + GetVisibleLineCount() > GetLineCount()) {
    _Extend(1);
  }
  _RefreshVScrollBar();
  UpdateSideBar();
  _UpdateChangedLines();
}

void CDisassemblyWindow::OnBacktraceSelectionChanged(I64 InstIdx) {
  CWindow::OnBacktraceSelectionChanged(InstIdx);
  const BACKTRACE_SELECTION b = GetBacktraceSelection();
  if (InstIdx >= 0 && b.Valid && b.Addr != ~0ULL && !IsEmpty()) {
    _SetLastTargetAddr(b.Addr);
    if (GetLineOfAddr(b.Addr) < 0) ShowAddr(b.Addr, true, false);
    const int Line = GetLineOfAddr(b.Addr);
    ScrollToLine(Line);
    if (Line >= 0) SetCursor(QPoint(0, Line), false, false);
  }
  if (m_pCanvas) m_pCanvas->update();
}

void CDisassemblyWindow::OnGuiInitComplete() {
  CWindow::OnGuiInitComplete();
  static const int aShared[] = {
      ACTION_ID("Edit.Copy"),        ACTION_ID("Show.Source"),     ACTION_ID("Show.Definition"),
      ACTION_ID("Show.Declaration"), ACTION_ID("actionBPSet"),     ACTION_ID("actionBPClear"),
      ACTION_ID("actionBPEnable"),   ACTION_ID("actionBPDisable"), ACTION_ID("actionBPEditDialog")};
  for (int Id : aShared) {
    if (QAction* p = ACTION_GetQAction(Id)) addAction(p);
  }
  for (QAction* p : m_apAction)
    addAction(p);
}

//
// Device events
//

void CDisassemblyWindow::OnDeviceHaltDone(U64 NewPC, I32 HaltReason) {
  m_StepOverRetAddr = ~0ULL; // the step over a call ended
  // The view follows the PC through Update.
  CWindow::OnDeviceHaltDone(NewPC, HaltReason);
  UpdateActions();
}

void CDisassemblyWindow::Clear() {
  m_Cursor = m_Anchor = QPoint(-1, -1);
  m_MaxTextWidth = 0;
  m_TopLine = 0;
  if (m_pSideBar) m_pSideBar->Clear();
  m_DirtyRows.clear();
  m_Block = DASM_BLOCK();
  if (m_pCanvas) m_pCanvas->update();
  CWindow::Clear(); // ContentChanged
}

void CDisassemblyWindow::CheckCorePluginConfig() {
  I64 Value = 0; // a plug-in without the entry
  const CORE_PLUGIN_API* pAPI = Core::GetPluginAPI();
  if (pAPI != nullptr && pAPI->pfDasmQuery != nullptr) {
    I32 Word = -1;
    pAPI->pfDasmQuery(0, &Word);
    Value = Word;
  }
  if (Value != m_CorePluginConfig && m_CorePluginConfig != -1) {
    CODE_ResetCaches();
    Clear();
  }
  m_CorePluginConfig = Value;
}

// A hidden or disabled window arranges nothing: it takes the PC when it is shown again.
void CDisassemblyWindow::Update(U64 Addr, U8 StatusAddr) {
  if (!IsVisible() || !IsEnabled()) return;
  CheckCorePluginConfig();
  if (Addr == ~0ULL || StatusAddr != 0 || !_IsHalted()) return;
  _ShowPCLine(Addr);
  UpdateActions();
}

bool CDisassemblyWindow::ShowsPC() const {
  if (!_IsHalted()) return false;
  const U64 Align = std::max<U32>(Core::InstAlignment.load(), 1);
  U64 PC = CDevice::GetInstance()->GetCurrentPC();
  if (PC == ~0ULL) return false;
  const int Line = GetLineOfAddr(PC - PC % Align);
  return Line >= m_TopLine && Line < m_TopLine + GetVisibleLineCount();
}

void CDisassemblyWindow::OnCallFrameEvaluated(int StackPos, U32 Cnt, U64* paValues, U8* paStatus) {
  CWindow::OnCallFrameEvaluated(StackPos, Cnt, paValues, paStatus);
  UpdateSideBar();
}

void CDisassemblyWindow::OnViewChanged(U32 Mask) {
  CWindow::OnViewChanged(Mask);
  if (Mask & (VIEW_STACK_COMPLETE | VIEW_BREAKPOINTS)) UpdateSideBar();
  if (Mask & VIEW_PROFILE) {
    Repaint();
    m_pSideBar->update(); // the execution counters
  }
  if (Mask & (VIEW_STACK_COMPLETE | VIEW_TASK_SELECTED)) _UpdateChangedLines(); // call sites
}

QString CDisassemblyWindow::GetEmptyWindowText(DEBUG_STATES) {
  if (Core::PluginLoaded) return QStringLiteral("No program data");
  char ac[MSG_TEXT_SIZE];
  return QString::fromUtf8(MSG_FormatPlain(MSG_CORE_PLUGIN_NOT_LOADED, ac, sizeof(ac)));
}

// The view keeps its top line's address, the cursor its address (Rearrange keeps both).
void CDisassemblyWindow::OnInstCacheUpdated() {
  if (IsEmpty()) return;
  Rearrange();
  emit ContentChanged();
}

// A write of target memory may change code: the lines are arranged anew.
void CDisassemblyWindow::OnDeviceWriteAccess(bool IsRegAccess) {
  CheckCorePluginConfig();
  if (IsRegAccess || IsEmpty()) return;
  Rearrange();
}

void CDisassemblyWindow::OnDeviceConfigParamChanged(I32 ParamId, I32 Value) {
  (void)Value;
  if (ParamId != DCP_ENDIAN) return;
  m_pWorkTimer->start();
  if (m_pCanvas) m_pCanvas->update();
}

void CDisassemblyWindow::OnDeviceResumeDone(I32 ResumeMode) {
  CWindow::OnDeviceResumeDone(ResumeMode);
  UpdateActions();
}

void CDisassemblyWindow::OnDeviceDisconnectDone() {
  m_StepOverRetAddr = ~0ULL;
  CWindow::OnDeviceDisconnectDone();
  UpdateActions();
  emit ContentChanged();
}

void CDisassemblyWindow::OnDeviceConnectDone(I32 ConnectMode) {
  CWindow::OnDeviceConnectDone(ConnectMode);
  emit ContentChanged();
}

void CDisassemblyWindow::OnPluginLoaded(QString FilePath, PLUGIN_TYPES Type) {
  CWindow::OnPluginLoaded(FilePath, Type);
  if (Type == PLUGIN_TYPE_CORE) emit ContentChanged();
}

void CDisassemblyWindow::OnPluginUnloaded(QString FilePath, PLUGIN_TYPES Type) {
  CWindow::OnPluginUnloaded(FilePath, Type);
  if (Type == PLUGIN_TYPE_CORE) emit ContentChanged();
}
