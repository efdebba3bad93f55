// The source window's view of the running program: the PC line, the call sites of the
// unwound stack, the device events that move them, and the source-level step front ends.
#include <QMutexLocker>
#include <QScrollBar>
#include <cstring>

#include "core/styleids.h"
#include "device/CDevice.h"
#include "device/devsession.h"
#include "device/devjob.h"
#include "device/targettogui.h"
#include "gui/framework/viewdata.h"
#include "gui/widgets/backtrace.h"
#include "gui/widgets/colors.h"
#include "gui/windows/disassembly/CDisassemblyWindow.h"
#include "gui/windows/source/CSideBar.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/CSourceWindow.h"
#include "symbols/code.h"
#include "script/action.h"
#include "symbols/symdb.h"
#include "values/CExpression.h"

namespace {

const int ICON_MARGIN = 5;   // icons are this much smaller than a row
const I32 STEP_JOB_PRIO = 3; // the type's default ring

// A zeroed source-step job of the type, announced to the listeners first.
void _ScheduleSrcStep(I32 JobType) {
  TargetToGUI_PostAboutToStep();
  DEVICE_JOB Job;
  memset(&Job, 0, sizeof(Job));
  Job.JobType = JobType;
  CDevice::GetInstance()->ScheduleJob(&Job, STEP_JOB_PRIO);
}

// Holds the editor's comparison of its rows for a scope: the PC's highlights cleared and set
// again repaint only the rows that end up changed.
class CRowUpdateHold {
public:
  explicit CRowUpdateHold(CSourceEditor* pEditor) : m_pEditor(pEditor) {
    m_pEditor->HoldRowUpdates(true);
  }
  ~CRowUpdateHold() { m_pEditor->HoldRowUpdates(false); }
  CRowUpdateHold(const CRowUpdateHold&) = delete;
  CRowUpdateHold& operator=(const CRowUpdateHold&) = delete;

private:
  CSourceEditor* m_pEditor;
};

} // namespace

bool CSourceWindow::_IsTargetRunning() const {
  const CDevice* pDevice = CDevice::GetInstance();
  return pDevice->IsConnected() && !pDevice->IsHalted();
}

QColor CSourceWindow::_ActiveOr(int ActiveColorId, int InactiveColorId) {
  return GetAppColor(IsActive() ? ActiveColorId : InactiveColorId);
}

namespace {
CSourceWindow::STATE_FUNC* _pfTellState = nullptr;
} // namespace

void CSourceWindow::SetStateFunc(STATE_FUNC* pfTell) {
  _pfTellState = pfTell;
}

void CSourceWindow::_TellState() {
  if (_pfTellState != nullptr) _pfTellState();
}

void CSourceWindow::_TellPcLine() {
  const bool Known = m_PcLoc.IsValid();
  if (Known == m_PcLineKnown) return;
  m_PcLineKnown = Known;
  _TellState();
}

void CSourceWindow::_RefreshSidebar() {
  UpdateSidebarRowAddrs();
  UpdateSidebarIcons();
}

//
// Showing the PC
//

void CSourceWindow::Update(U64 NewPC, U8) {
  m_Pc = NewPC;
  m_pTextEditor->SetPcAddr(NewPC);
  ShowPcLoc(ELF_HasSrcLoc(NewPC) ? ELF_GetSrcLoc(NewPC) : CSrcLoc());
}

void CSourceWindow::ShowPcLoc(const CSrcLoc& Loc) {
  const CRowUpdateHold Hold(m_pTextEditor);
  m_PcLoc = Loc;
  m_PcLoc.Column = 0;
  m_pTextEditor->SetPcLoc(m_PcLoc);
  _TellPcLine();
  if (!m_PcLoc.IsValid()) {
    ClearHighlights();
    EnsurePcVisible(true);
    HighlightCallSites();
    _RefreshSidebar();
    return;
  }
  // The PC's file where it is, else the bar that offers to locate it (also when the blank
  // document of the missing file is the one shown).
  const QString Written = ELF_GetSrcFilePath(m_PcLoc.FileNo);
  const QString Path = LocateFile(Written);
  if (Path.isEmpty()) {
    _ShowMissingFileBar(Written);
    ClearHighlights();
    _RefreshSidebar();
    return;
  }
  _ShowMissingFileBar(QString()); // the PC's file is the one shown
  if (m_PcLoc.FileNo != m_ActiveFileNo) {
    // The shell shows one document at a time: the switch is opening the file.
    m_PendingScrollToPc = m_PendingPcTextPos = true;
    Open(Path);
    _OnDocumentSwitched();
  } else {
    EnsurePcVisible(true);
    if (!_IsTargetRunning()) m_pTextEditor->SetCursor(GetPcTextPos());
    ClearHighlights();
    HighlightCallSites();
    HighlightPcLine();
    _RefreshSidebar();
    if (m_AutoExpandPcLine) ExpandPcLine();
  }
  if (m_PcLoc.FileNo == m_ActiveFileNo) _NotifySourceChanged(m_ActiveFileNo);
  if (HasFocus()) setFocus();
}

// The PC after the document switch that showing it needed.
void CSourceWindow::_OnDocumentSwitched() {
  const CRowUpdateHold Hold(m_pTextEditor);
  m_pTextEditor->UpdateScrollBars(); // the new document's range, before scrolling in it
  if (m_PendingScrollToPc) {
    m_PendingScrollToPc = false;
    if (m_PcLoc.FileNo == m_ActiveFileNo) ScrollToPc(true);
  }
  if (m_PendingPcTextPos) {
    m_PendingPcTextPos = false;
    if (m_PcLoc.FileNo == m_ActiveFileNo) m_pTextEditor->SetCursor(GetPcTextPos());
  }
  if (!_IsTargetRunning()) {
    HighlightCallSites();
    HighlightPcLine();
  }
  _RefreshSidebar();
  if (m_AutoExpandPcLine) ExpandPcLine();
}

void CSourceWindow::ClearPC() {
  m_Pc = ~0ULL;
  m_pTextEditor->SetPcAddr(m_Pc);
  ShowPcLoc(CSrcLoc());
}

void CSourceWindow::ViewPC() {
  SelectSrcLoc(m_PcLoc, 0, true, true);
}

void CSourceWindow::SelectPcLine() {
  CSrcLoc Loc = ELF_GetSrcLoc(m_Pc);
  if (!Loc.IsValid()) Loc = m_PcLoc;
  if (!Loc.IsValid()) return;
  Loc.Column = 0;
  if (Loc.FileNo != m_ActiveFileNo) {
    const QString Path = ELF_GetSrcFilePath(Loc.FileNo);
    if (Path.isEmpty()) return;
    Open(Path);
  }
  const QPoint P = m_pTextEditor->GetRowOfSrcLoc(Loc);
  m_pTextEditor->SetCursor(P);
  EnsureTextLineVisible(P.y(), false);
  emit m_pTextEditor->CursorPositionChanged(P);
}

int CSourceWindow::_GetInstRow(U64 Addr) const {
  if (Addr == ~0ULL) return -1;
  for (int r = 0; r < m_pTextEditor->GetRowCount(); r++) {
    const EDITOR_ROW& Rec = m_pTextEditor->GetRow(r);
    if (Rec.Kind != 0 || Rec.Addr != Addr) continue;
    // The line's first address shows on its source row.
    const int Parent = r - Rec.ParentOffset;
    if (Rec.ParentOffset > 0 && m_pTextEditor->GetRow(Parent).Addr == Addr) return -1;
    return r;
  }
  return -1;
}

int CSourceWindow::_GetPcRow() const {
  const int Inst = _GetInstRow(m_Pc);
  if (Inst >= 0) return Inst;
  if (!m_PcLoc.IsValid() || m_PcLoc.FileNo != m_pTextEditor->GetDocFileNo()) return -1;
  const int Row = m_pTextEditor->GetRowOfSrcLoc(m_PcLoc).y();
  return Row < m_pTextEditor->GetRowCount() ? Row : -1;
}

QPoint CSourceWindow::GetPcTextPos() const {
  const int Row = _GetPcRow();
  return Row < 0 ? QPoint(0, 0) : QPoint(0, Row);
}

//
// Highlights: the call sites first, the PC last, so that the PC colour wins on a line that is
// both
//

void CSourceWindow::ClearHighlights(const QColor& Color) {
  m_pTextEditor->ClearHighlights(Color);
}

void CSourceWindow::HighlightPcLine() {
  const CRowUpdateHold Hold(m_pTextEditor);
  m_pTextEditor->ClearHighlights(GetAppColor(COLOR_PC_ACTIVE));
  m_pTextEditor->ClearHighlights(GetAppColor(COLOR_PC_INACTIVE));
  _SetPcHighlight();
  m_pTextEditor->UpdateChangedRows(); // the rows whose colour changed, the cursor's
}

void CSourceWindow::_SetPcHighlight() {
  if (_IsTargetRunning() || m_Pc == ~0ULL) return;
  const QColor Color = _ActiveOr(COLOR_PC_ACTIVE, COLOR_PC_INACTIVE);
  if (!m_PcLoc.IsValid() || m_PcLoc.FileNo != m_pTextEditor->GetDocFileNo()) return;
  if (m_PcLoc.FileNo == m_ActiveFileNo) m_pTextEditor->HighlightLine(m_PcLoc, Color);
  m_pTextEditor->HighlightAddr(m_Pc, Color);
}

void CSourceWindow::HighlightCallSites() {
  const CRowUpdateHold Hold(m_pTextEditor);
  m_pTextEditor->ClearHighlights(GetAppColor(COLOR_CALL_SITE_ACTIVE));
  m_pTextEditor->ClearHighlights(GetAppColor(COLOR_CALL_SITE_INACTIVE));
  _SetCallSiteHighlights();
  m_pTextEditor->UpdateChangedRows();
}

void CSourceWindow::_SetCallSiteHighlights() {
  if (_IsTargetRunning() || m_Pc == ~0ULL) return;
  CViewData* pView = CViewData::GetInstance();
  const QSrcLoc Locs = pView->GetCallSiteSrcLocs();
  for (const CSrcLoc& Loc : Locs) {
    if (Loc.FileNo == m_ActiveFileNo)
      m_pTextEditor->HighlightLine(Loc,
                                   _ActiveOr(COLOR_CALL_SITE_ACTIVE, COLOR_CALL_SITE_INACTIVE));
  }
  for (U64 Addr : pView->GetCallSiteAddrs())
    m_pTextEditor->HighlightAddr(Addr, _ActiveOr(COLOR_CALL_SITE_ACTIVE, COLOR_CALL_SITE_INACTIVE));
}

void CSourceWindow::OnCursorPositionChanged() {
  const QPoint Pos = m_pTextEditor->GetCursor();
  const EDITOR_ROW& Rec = m_pTextEditor->GetRow(Pos.y());
  if (Rec.TextStart >= 0 && HasFocus()) {
    if (Rec.Kind == 1) {
      emit SrcLocSelected(CSrcLoc(m_pTextEditor->GetDocFileNo(), (U32)Rec.Line, (U32)Pos.x()), 0);
    } else {
      emit InstSelected(Rec.Addr);
    }
  }
  emit StatusTextChanged();
  _RefreshSidebar();
  UpdateActions();
}

void CSourceWindow::SetActive(bool Active) {
  const CRowUpdateHold Hold(m_pTextEditor);
  CWindow::SetActive(Active);
  HighlightCallSites();
  HighlightPcLine();
  m_pSideBar->IsActive = Active;
  m_pSideBar->LoadIcons();
  m_pSideBar->ScaleIcons(m_pSideBar->RowHeight - ICON_MARGIN);
  m_pSideBar->update();
}

//
// Line expansion: the editor requests and applies the rows; the window brings them into view
//

void CSourceWindow::ExpandPcLine() {
  // Requests go by line number to the shown document: only the PC's own file is asked.
  if (!m_PcLoc.IsValid() || m_PcLoc.FileNo != m_pTextEditor->GetDocFileNo()) return;
  const int Row = m_pTextEditor->GetRowOfSrcLoc(m_PcLoc).y();
  if (m_pTextEditor->GetRow(Row).Expanded) return;
  m_pTextEditor->RequestLineExpansion(m_PcLoc);
}

// The editor's requests are applied once their code is in the instruction text cache: the whole
// function of each pending address (the instruction alone outside functions).
void CSourceWindow::OnLineExpansionRequested() {
  _PrepareExpansionCode();
  m_pTextEditor->ExpandPendingLines();
  m_pTextEditor->ClearPendingExpansion();
  _FollowBacktraceCursor();
}

void CSourceWindow::_PrepareExpansionCode() {
  for (U64 Addr : m_pTextEditor->GetPendingExpansionAddrs()) {
    if (CODE_HasInstText(Addr)) continue;
    if (CODE_AnalyzeFunc(Addr) < 0) CODE_AnalyzeInst(Addr);
  }
}

void CSourceWindow::OnLineExpansionStateToggled(int Line) {
  if (Line == -1) {
    const int Cursor = m_pTextEditor->GetCursor().y();
    if (Cursor < 0 || Cursor >= m_pTextEditor->GetRowCount()) {
      EnsurePcVisible(true);
    } else {
      m_pTextEditor->EnsureRowVisible(Cursor, m_pTextEditor->GetVisibleRowCount() / 2);
    }
  }
  _RefreshSidebar();
  UpdateActions();
}

//
// Scrolling to the PC
//

void CSourceWindow::EnsureTextLineVisible(int DocLine, bool CenterInEditor) {
  m_pTextEditor->EnsureRowVisible(DocLine,
                                  CenterInEditor ? m_pTextEditor->GetVisibleRowCount() / 2 : 1);
}

void CSourceWindow::_EnsureSrcLineVisible(int Line, bool CenterInEditor) {
  CSrcLoc Loc = m_PcLoc;
  Loc.Line = (U32)Line;
  EnsureTextLineVisible(m_pTextEditor->GetRowOfSrcLoc(Loc).y(), CenterInEditor);
}

void CSourceWindow::EnsurePcVisible(bool CenterInEditor) {
  const int Inst = _GetInstRow(m_Pc);
  if (Inst >= 0) {
    EnsureTextLineVisible(Inst, CenterInEditor);
  } else if (m_PcLoc.IsValid() && m_PcLoc.FileNo == m_pTextEditor->GetDocFileNo()) {
    _EnsureSrcLineVisible((int)m_PcLoc.Line, CenterInEditor);
  }
}

void CSourceWindow::ScrollToPc(bool CenterInEditor) {
  const int Row = _GetPcRow();
  if (Row >= 0) m_pTextEditor->ScrollToRow(Row, CenterInEditor);
}

//
// Stepping
//

void CSourceWindow::StepIntoAsync() {
  const int Row = _GetPcRow();
  if (Row >= 0 && m_pTextEditor->GetRow(Row).Kind == 1) {
    _ScheduleSrcStep(JT_STEP_INTO);
    return;
  }
  CDisassemblyWindow::GetInstance(parentWidget());
  CDevice::GetInstance()->StepInstAsync();
}

void CSourceWindow::StepOverAsync() {
  const int Row = _GetPcRow();
  if (Row >= 0 && m_pTextEditor->GetRow(Row).Kind == 1) {
    _ScheduleSrcStep(JT_STEP_OVER);
    return;
  }
  CDisassemblyWindow::GetInstance(parentWidget())->StepOverInst();
}

void CSourceWindow::StepOutAsync() {
  CDevice::GetInstance()->StepOutAsync();
}

//
// Device events
//

void CSourceWindow::OnDeviceHaltDone(U64 NewPC, I32 HaltReason) {
  m_Pc = NewPC;
  m_pTextEditor->SetPcAddr(NewPC);
  if (ELF_HasSrcLoc(NewPC)) {
    CWindow::OnDeviceHaltDone(NewPC, HaltReason);
    return;
  }
  m_PcLoc = CSrcLoc();
  m_pTextEditor->SetPcLoc(m_PcLoc);
  _TellPcLine();
  ClearHighlights();
  _RefreshSidebar();
}

void CSourceWindow::OnDeviceResetDone(U64 NewPC, I32 ResetMode) {
  if (DEVSESSION_IsRunningOnToSymbol(NewPC)) return;
  CWindow::OnDeviceResetDone(NewPC, ResetMode);
}

void CSourceWindow::OnDeviceSetExecStateDone(U64 PC, U8 StatusPC, U64 SP, U8 StatusSP) {
  if (StatusPC == 0 && DEVSESSION_IsRunningOnToSymbol(PC)) return;
  CWindow::OnDeviceSetExecStateDone(PC, StatusPC, SP, StatusSP);
}

void CSourceWindow::OnDeviceResumeDone(I32 ResumeMode) {
  const CRowUpdateHold Hold(m_pTextEditor);
  // Gone before the framework's action update of the resume, which tells of it.
  m_PcLoc = CSrcLoc();
  m_pTextEditor->SetPcLoc(m_PcLoc);
  CWindow::OnDeviceResumeDone(ResumeMode);
  m_Pc = ~0ULL;
  m_pTextEditor->SetPcAddr(m_Pc);
  UnselectAll();
  ClearHighlights();
  _RefreshSidebar();
}

void CSourceWindow::OnDeviceDisconnectDone() {
  CWindow::OnDeviceDisconnectDone();
  ClearPC();
  ClearHighlights();
  _RefreshSidebar();
  UpdateActions();
}

// A complete stack gives the call sites their highlights (only the rows they change are
// repainted); the side bar shows the marks and the selected frame, so a breakpoint change
// refreshes it alone, not the text. A profile change repaints the execution counts.
void CSourceWindow::OnViewChanged(U32 Mask) {
  CWindow::OnViewChanged(Mask & ~VIEW_BREAKPOINTS);
  if (Mask & VIEW_STACK_COMPLETE) HighlightCallSites();
  if (Mask & (VIEW_STACK_COMPLETE | VIEW_BREAKPOINTS)) _RefreshSidebar();
  if (Mask & VIEW_PROFILE) {
    Repaint();
    m_pSideBar->update(); // the execution counters
  }
}

void CSourceWindow::OnCallFrameEvaluated(int, U32, U64*, U8*) {
  _RefreshSidebar();
}

//
// Backtrace selection: the instruction trace's cursor, shown at its source line or, inside an
// expanded line, at its instruction row
//

namespace {

// The instruction row of the shown document that holds Addr inside its expanded source line;
// -1 when the line is not expanded or the address lies in another file.
int _GetInstLineRow(CSourceEditor* pEditor, U64 Addr) {
  if (Addr == ~0ULL || ELF_GetSrcLoc(Addr).FileNo != pEditor->GetDocFileNo()) return -1;
  const QPoint Pos = pEditor->GetRowOfAddr(Addr);
  if (Pos == QPoint(0, 0) || pEditor->GetRow(Pos.y()).Kind != 0) return -1;
  return Pos.y();
}

} // namespace

void CSourceWindow::OnBacktraceSelectionChanged(I64 InstIdx) {
  CWindow::OnBacktraceSelectionChanged(InstIdx);
  CSrcLoc Loc;
  U64 Addr = ~0ULL; // none: no position names an address
  if (InstIdx >= 0) {
    const BACKTRACE_SELECTION b = GetBacktraceSelection();
    if (b.Valid) {
      Addr = b.Addr;
      Loc = ELF_GetSrcLoc(Addr);
    }
  }
  const bool Exists = Loc.IsValid() && ELF_SrcFileExists(Loc.FileNo);
  int Row = -1;
  if (Exists) {
    Open(GetFilePathOfNo(Loc.FileNo), DOC_OPEN_FIRST_TAB, -1, QPoint(0, 0));
    Row = _GetInstLineRow(m_pTextEditor, Addr);
  }
  if (Row >= 0) {
    m_pTextEditor->EnsureRowVisible(Row, m_pTextEditor->GetVisibleRowCount() / 2);
    m_pTextEditor->SetCursorTextPos(QPoint(0, Row), true); // column shown, repainted, announced
  } else if (Exists) {
    SelectSrcLoc(Loc, 0, false, false);
  } else if (IsBacktraceSyncActive()) {
    ClearHighlights(GetAppColor(COLOR_PC_BACKTRACE));
    UnselectAll();
    RemoveCursor();
  }
}

// A line expanded while a position is selected shows it on its instruction row, where the view
// already is.
void CSourceWindow::_FollowBacktraceCursor() {
  if (!IsBacktraceSyncActive() || m_pTextEditor == nullptr) return;
  const BACKTRACE_SELECTION b = GetBacktraceSelection();
  if (!b.Valid) return;
  const int Row = _GetInstLineRow(m_pTextEditor, b.Addr);
  if (Row >= 0) m_pTextEditor->SetCursorTextPos(QPoint(0, Row), true);
}

//
// Program file
//

void CSourceWindow::OnProgramFileOpened(QString FilePath) {
  CWindow::OnProgramFileOpened(FilePath);
  if (FilePath == m_LastProgramPath) return;
  if (!m_LastProgramPath.isEmpty()) Clear();
  m_LastProgramPath = FilePath;
  ShowProgramEntryPoint();
}

void CSourceWindow::ShowProgramEntryPoint() {
  CSrcLoc Loc;
  {
    QMutexLocker Lock(&ELF_Mutex());
    ELF_SYM_HANDLE hFunc = ELF_IsOpen() ? ELF_GetEntryFunc() : 0;
    if (hFunc == 0) hFunc = ELF_GetMainFunc();
    if (hFunc == 0) return;
    Loc = ELF_GetSymNavSrcLoc(hFunc);
  }
  if (!Loc.IsValid()) return;
  const QString Path = ELF_GetSrcFilePath(Loc.FileNo);
  if (Path.isEmpty()) return;
  Open(Path);
  const QPoint P = m_pTextEditor->GetRowOfSrcLoc(Loc);
  m_pTextEditor->SetCursor(QPoint(0, P.y()));
  EnsureTextLineVisible(P.y(), true);
}
