// The breakpoint window's user side: selections from every window, clicks and activations of
// its rows, drag and drop, the action slots (each a Break or Trace command run through the
// registry, so it is echoed), the extra actions of a hit, plug-ins and system variables.
#include <QAction>
#include <QDockWidget>
#include <QMimeData>
#include <QSplitter>

#include "core/log.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "gui/widgets/CMessageBox.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/breakpoints/CBreakpointWindow.h"
#include "gui/windows/breakpoints/tprec.h"
#include "gui/windows/breakpoints/wprec.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "gui/windows/source/CSourceWindow.h"
#include "script/action.h"
#include "script/action_table.h"
#include "symbols/symdb.h"
#include "values/CExpression.h"

namespace {

// The plain numbers repeat the values of the constants named beside them and must be kept equal to
// those.
enum : int {
  CMD_SHOW_SOURCE = ACTION_ID("Show.Source"),
  CMD_SHOW_DISASSEMBLY = ACTION_ID("Show.Disassembly"),
  CONSOLE_CLASS_SCRIPT = 15,   // message class of script output
  ROLE_CHECK_STATE_DATA = 10,  // Qt::CheckStateRole: the check-box cell
  VAR_ID_BREAKPOINT_TYPE = 11, // VAR_BREAKPOINT_TYPE
  WP_ACCESS_READ_WRITE = 2,    // AT_READ_WRITE
  WP_ACCESS_SIZE_ANY = 0,      // AW_ANY
};

// Both hooks are shared by all instances and stay null until SetMainWindowHooks runs, so each use
// tests for null first.
CBreakpointWindow::SYMBOL_TEXT_FUNC* _pfSymbolText = nullptr; // installed by the main window
CBreakpointWindow::SCRIPT_FUNC* _pfScriptFunc = nullptr;      // installed by the main window

int _Id(const char* sName) {
  return ACTION_FindByCommandName(QLatin1String(sName));
}

// A location as the moved-line note writes it: quoted short file-and-line text.
QString _NoteLoc(const CSrcLoc& Loc) {
  return StrConv::AddQuotes(Loc.ToShortString());
}

// A tracepoint has a source location only with a nonzero line and a real file number; 0 and all
// ones both stand for no file.
bool _HasSrcLoc(const TP& t) {
  return t.Line != 0 && t.FileNo != 0 && t.FileNo != 0xFFFFFFFFu;
}

} // namespace

void CBreakpointWindow::SetMainWindowHooks(SYMBOL_TEXT_FUNC* pfSymbolText,
                                           SCRIPT_FUNC* pfScriptFunc) {
  _pfSymbolText = pfSymbolText;
  _pfScriptFunc = pfScriptFunc;
}

//
// Current records from selections
//

void CBreakpointWindow::_SelectSrcLoc(const CSrcLoc& Loc) {
  CurrentWP = WP_Default();
  // Tracepoints are matched by the line's first address, so one set on a later address of the line
  // is not found here.
  const U64 First = ELF_GetSrcLocAddr(Loc);
  CurrentTP = TP_Empty();
  bool Found = false;
  for (const TP& t : BPModel.GetTPs()) {
    if (t.Addr != First) continue;
    CurrentTP = t;
    Found = true;
    break;
  }
  if (!Found) {
    CurrentTP.Op = TP_OP_START_TRACE;
    CurrentTP.Addr = First;
    CurrentTP.State = BP_STATE_OFF;
    CurrentTP.FileNo = Loc.FileNo;
    CurrentTP.Line = Loc.Line;
    CurrentTP.Column = 0;
  }
  CurrentBP = GetBPBySrcLoc(Loc);
  if (!CurrentBP.HoldsSomething()) {
    CurrentBP = CBreakpoint(Loc);
    CurrentBP.State = BP_STATE_OFF;
    CurrentBP.PermittedImpl = BP_TYPE_ANY;
  }
}

// The counterpart for an address: it also prepares a data breakpoint there, since the address may
// be data as well as code.
void CBreakpointWindow::_SelectInst(U64 Addr) {
  CurrentWP = _FirstWPOrDefault(GetWPsByAddr(Addr));
  if (!WP_IsValid(CurrentWP)) {
    CurrentWP = WP_Default();
    // Only the low 32 bits are kept: 0x120000010 becomes 0x20000010.
    CurrentWP.Addr = Addr & 0xFFFFFFFFull;
    CurrentWP.InUse = 1;
    CurrentWP.State = BP_STATE_OFF;
    CurrentWP.AccessType = AT_WRITE_ONLY;
    CurrentWP.AccessSize = AW_ANY;
  }
  CurrentTP = TP_Empty();
  bool Found = false;
  for (const TP& t : BPModel.GetTPs()) {
    if (t.Addr != Addr) continue;
    CurrentTP = t;
    Found = true;
    break;
  }
  // Unlike the source selection, file and line are not filled in, so the tracepoint is known by
  // its address alone.
  if (!Found) {
    CurrentTP.Op = TP_OP_START_TRACE;
    CurrentTP.Addr = Addr;
    CurrentTP.State = BP_STATE_OFF;
  }
  // The record found can be a derived part of a source breakpoint, not just one set on the address
  // itself.
  CurrentBP = GetBPByAddr(Addr);
  if (!CurrentBP.HoldsSomething()) CurrentBP = CBreakpoint(Addr, BP_STATE_OFF, BP_TYPE_ANY);
}

// A symbol selects data only: the breakpoint and tracepoint records are emptied, so the location
// actions have no target left over from an earlier selection.
void CBreakpointWindow::_SelectSymbol(const QString& Text) {
  CurrentBP = CBreakpoint();
  CurrentTP = TP_Empty();
  CurrentWP = _FirstWPOrDefault(BPModel.GetWPsByText(Text));
  if (!WP_IsValid(CurrentWP)) {
    CurrentWP = WP_FromSymbol(Text, BP_STATE_OFF, AT_WRITE_ONLY, AW_ANY, 0, ~0ULL);
  }
}

// After a selection: whose it was picks the short or the long texts.
void CBreakpointWindow::_SelectionDone(bool Own) {
  ShortActionTexts = Own;
  UpdateActionTexts();
  UpdateActions();
}

void CBreakpointWindow::OnSrcLocSelected(CSrcLoc Loc, int) {
  // The line is kept as it was selected, before the move below. OnActionSetTriggeredBP compares
  // the two to report that the breakpoint goes elsewhere.
  LastSelectedSrcLoc = Loc;
  CSourceWindow* pSource = CSourceWindow::GetIfCreated();
  const bool Modified = pSource != nullptr && pSource->IsDocumentModified(Loc.FileNo);
  // A line without code moves to the next one that has some, except in a document with unsaved
  // edits. If no such line follows, the selected line stays.
  if (!ELF_SrcLocHasCode(Loc) && !Modified) {
    const CSrcLoc Next = GetNextSrcLocWithCode(Loc);
    if (Next.IsValid()) Loc = Next;
  }
  _SelectSrcLoc(Loc);
  // The window's own signals come back to this slot; the sender tells them from a selection made
  // in another window.
  _SelectionDone(sender() == this);
}

void CBreakpointWindow::OnInstSelected(U64 Addr) {
  _SelectInst(Addr);
  _SelectionDone(sender() == this);
}

void CBreakpointWindow::OnSymbolSelected(U64 SymID) {
  // The installed hook is asked first. If it is missing or returns nothing, the id is looked up as
  // an address and the first symbol found there supplies the name.
  QString Text = _pfSymbolText != nullptr ? _pfSymbolText(SymID) : QString();
  if (Text.isEmpty()) {
    const QSymList Syms = ELF_FindSymsByAddr(SymID, true, true, true);
    if (!Syms.isEmpty()) Text = ELF_GetSymQualifiedName(Syms.first(), false);
  }
  _SelectSymbol(Text);
  _SelectionDone(sender() == this);
}

//
// Row clicks and activation
//

void CBreakpointWindow::OnItemClicked(const QModelIndex& Index) {
  // Without keyboard focus a click is ignored. The row's kind is found by asking the model for
  // each record in turn, and a row that holds none, such as a heading, does nothing.
  if (!HasFocus()) return;
  if (BPModel.GetBPOfIndex(Index).HoldsSomething()) return OnItemClickedBP(Index);
  if (WP_IsValid(BPModel.GetWPOfIndex(Index))) return OnItemClickedWP(Index);
  if (TP_HoldsSomething(BPModel.GetTPOfIndex(Index))) return OnItemClickedTP(Index);
}

void CBreakpointWindow::OnItemClickedBP(const QModelIndex& Index) {
  const CBreakpoint b = BPModel.GetBPOfIndex(Index);
  if (b.HoldsSomething()) {
    if (HasFocus()) {
      if (b.Loc.IsValid()) {
        // The breakpoint's own kind of location is announced last, so the selection slots end on
        // it: a source breakpoint sends the address first and then the line, an address breakpoint
        // the other way round.
        if (ELF_SrcLocHasCode(b.Loc)) emit InstSelected(ELF_GetSrcLocAddr(b.Loc));
        emit SrcLocSelected(b.Loc, 0);
      } else {
        if (ELF_HasSrcLoc(b.Addr)) emit SrcLocSelected(ELF_GetSrcLoc(b.Addr), 0);
        emit InstSelected(b.Addr);
      }
    }
    // Assigned after the signals, because this window's own selection slots can answer them and
    // overwrite the current records. Emptying the other two leaves the clicked record as the one
    // target of the actions.
    CurrentWP = WP_Default();
    CurrentTP = TP_Empty();
    CurrentBP = b;
  }
  UpdateActions();
}

void CBreakpointWindow::OnItemClickedWP(const QModelIndex& Index) {
  const CWatchpoint w = BPModel.GetWPOfIndex(Index);
  if (WP_IsValid(w)) {
    if (HasFocus()) {
      emit InstSelected(w.Addr);
      const QString Symbol = WP_GetSymbol(w);
      // A data breakpoint given by plain address has no symbol text and announces just the
      // address.
      if (!Symbol.isEmpty()) emit SrcLocSelected(CSrcLoc::FromText(Symbol), 0);
    }
    CurrentBP = CBreakpoint();
    CurrentTP = TP_Empty();
    CurrentWP = w;
  }
  UpdateActions();
}

void CBreakpointWindow::OnItemClickedTP(const QModelIndex& Index) {
  const TP t = BPModel.GetTPOfIndex(Index);
  if (TP_HoldsSomething(t)) {
    if (HasFocus()) {
      // The line is sent before the address, and only if the record has one. As with breakpoints,
      // the current records are set after both signals.
      if (_HasSrcLoc(t)) emit SrcLocSelected(CSrcLoc(t.FileNo, t.Line, t.Column, 0), 0);
      emit InstSelected(t.Addr);
    }
    CurrentWP = WP_Default();
    CurrentBP = CBreakpoint();
    CurrentTP = t;
  }
  UpdateActions();
}

// Tests focus and row kind in the same order as OnItemClicked, so both handle a row as the same
// kind.
void CBreakpointWindow::OnItemActivated(const QModelIndex& Index) {
  if (!HasFocus()) return;
  if (BPModel.GetBPOfIndex(Index).HoldsSomething()) return OnItemActivatedBP(Index);
  if (WP_IsValid(BPModel.GetWPOfIndex(Index))) return OnItemActivatedWP(Index);
  if (TP_HoldsSomething(BPModel.GetTPOfIndex(Index))) return OnItemActivatedTP(Index);
}

void CBreakpointWindow::OnItemActivatedBP(const QModelIndex& Index) {
  // A cell that holds a check box is left out: activating it is meant for the box and must not
  // switch to another window.
  if (!Index.isValid() || Index.data(ROLE_CHECK_STATE_DATA).isValid()) return;
  const CBreakpoint b = BPModel.GetBPOfIndex(Index);
  if (b.Loc.IsValid()) {
    // The command gets no argument; the row just decides whether the source or the disassembly is
    // shown.
    ACTION_Execute(CMD_SHOW_SOURCE);
  } else if (b.Addr != ~0ULL) {
    ACTION_Execute(CMD_SHOW_DISASSEMBLY);
  }
}

void CBreakpointWindow::OnItemActivatedWP(const QModelIndex&) {
  ACTION_Execute(CMD_SHOW_SOURCE);
}

void CBreakpointWindow::OnItemActivatedTP(const QModelIndex& Index) {
  if (!Index.isValid() || Index.data(ROLE_CHECK_STATE_DATA).isValid()) return;
  // A tracepoint without a usable file and line can be shown in the disassembly only.
  ACTION_Execute(_HasSrcLoc(BPModel.GetTPOfIndex(Index)) ? CMD_SHOW_SOURCE : CMD_SHOW_DISASSEMBLY);
}

//
// Drag and drop
//

void CBreakpointWindow::OnDragEnter(QDragEnterEvent* pEvent) {
  const QMimeData* pData = pEvent->mimeData();
  if (pData == nullptr || GetTreeView() == nullptr) return;
  if (!pData->hasFormat(QStringLiteral("text/plain")) &&
      !pData->hasFormat(QStringLiteral(".symbol"))) {
    return;
  }
  // Accepting here just lets the drag continue over the window; whether something is set is
  // decided in OnDragDrop.
  if (GetTreeView()->dragDropMode() != QAbstractItemView::NoDragDrop)
    pEvent->acceptProposedAction();
}

// A data symbol gets a read/write data breakpoint, a function or any other text a source
// breakpoint; a text that names nothing is refused by the command.
void CBreakpointWindow::OnDragDrop(QDropEvent* pEvent) {
  const QMimeData* pData = pEvent->mimeData();
  if (pData == nullptr || GetTreeView() == nullptr) return;
  const QAbstractItemView::DragDropMode Mode = GetTreeView()->dragDropMode();
  // Stricter than the check on entry: a view that allows only dragging out or moving its own rows
  // takes no drop.
  if (Mode != QAbstractItemView::DropOnly && Mode != QAbstractItemView::DragDrop) return;
  if (!pData->hasText()) return;
  const QString Text = pData->text().trimmed();
  const CSymbol Sym = CExpression::EvaluateText(Text, CSrcLoc());
  // A zero handle means the text is not a symbol. A dropped global variable runs Break.SetOnSymbol
  // with its name, 2 and 0; a dropped function or main.cpp:20 runs Break.SetOnSrc with the text
  // alone.
  if (Sym.hSym != 0 && !ELF_IsFunc(Sym.hSym)) {
    const int Id = _Id("Break.SetOnSymbol");
    ACTION_SetArgVariants(Id, Text, (int)WP_ACCESS_READ_WRITE, (int)WP_ACCESS_SIZE_ANY);
    ACTION_Trigger(Id);
  } else {
    const int Id = _Id("Break.SetOnSrc");
    ACTION_SetArgVariants(Id, Text);
    ACTION_Trigger(Id);
  }
  // The drop counts as handled even if the command refused the text.
  pEvent->acceptProposedAction();
}

//
// Action slots
//

void CBreakpointWindow::_RunCommand(const char* sName, const QStringList& Args) {
  ACTION_TriggerWithArgs(_Id(sName), Args);
}

// Picks the command by the kind of the current breakpoint: the first name for a source location,
// the second for an address. Both take the full location text as their single argument.
void CBreakpointWindow::_RunLocationCommand(const char* sSrcName, const char* sAddrName) {
  const bool OnSrc = CurrentBP.Loc.IsValid();
  _RunCommand(OnSrc ? sSrcName : sAddrName, {CurrentBP.GetFullLocationText()});
  UpdateActions();
}

void CBreakpointWindow::OnActionSetTriggeredBP() {
  // The slot can be called directly as well, so a disabled action is refused here too.
  if (!ACTION_IsEnabled(BPWIN_ACTION_SET)) return;
  const QString Text = CurrentBP.GetFullLocationText();
  if (!CurrentBP.Loc.IsValid()) return _RunCommand("Break.Set", {Text});
  const CSrcLoc& l = CurrentBP.Loc;
  if (l.FileNo != LastSelectedSrcLoc.FileNo || l.Line != LastSelectedSrcLoc.Line) {
    LOG_Info(QStringLiteral("Cannot set breakpoint on source location ") +
             _NoteLoc(LastSelectedSrcLoc) +
             QStringLiteral(". Setting breakpoint on next code line ") + _NoteLoc(l) +
             QStringLiteral(" instead."));
  }
  _RunCommand("Break.SetOnSrc", {Text});
}

void CBreakpointWindow::OnActionClearTriggeredBP() {
  if (!ACTION_IsEnabled(BPWIN_ACTION_CLEAR)) return;
  _RunLocationCommand("Break.ClearOnSrc", "Break.Clear");
}

void CBreakpointWindow::OnActionEnableTriggeredBP() {
  _RunLocationCommand("Break.EnableOnSrc", "Break.Enable");
}

void CBreakpointWindow::OnActionDisableTriggeredBP() {
  _RunLocationCommand("Break.DisableOnSrc", "Break.Disable");
}

void CBreakpointWindow::OnActionEnableAllTriggeredBP() {
  _RunCommand("Break.EnableAll", {});
  UpdateActions();
}

void CBreakpointWindow::OnActionDisableAllTriggeredBP() {
  _RunCommand("Break.DisableAll", {});
  UpdateActions();
}

void CBreakpointWindow::OnActionClearAllTriggeredBP() {
  _RunCommand("Break.ClearAll", {});
  UpdateActions();
}

// The record's symbol text decides between the two commands, which share one argument list.
// Without a valid current record nothing runs.
void CBreakpointWindow::_RunWPCommand(const char* sSymbolName, const char* sDataName) {
  if (!WP_IsValid(CurrentWP)) return;
  _RunCommand(WP_GetSymbol(CurrentWP).isEmpty() ? sDataName : sSymbolName,
              WP_GetCommandArgs(CurrentWP));
}

void CBreakpointWindow::OnActionClearTriggeredWP() {
  _RunWPCommand("Break.ClearOnSymbol", "Break.ClearOnData");
}

void CBreakpointWindow::OnActionEnableTriggeredWP() {
  _RunWPCommand("Break.EnableOnSymbol", "Break.EnableOnData");
}

void CBreakpointWindow::OnActionDisableTriggeredWP() {
  _RunWPCommand("Break.DisableOnSymbol", "Break.DisableOnData");
}

void CBreakpointWindow::OnActionClearAllTriggeredWP() {
  _RunCommand("Break.ClearAllOnData", {});
  UpdateActions();
}

void CBreakpointWindow::_RunTPCommand(const char* sName, const QString& Op) {
  if (!TP_HoldsSomething(CurrentTP)) return;
  QStringList Args;
  if (!Op.isEmpty()) Args << Op;
  // The operation, where the command takes one, comes before the location. Clear, enable and
  // disable pass an empty Op and so send the location alone.
  _RunCommand(sName, Args << TP_GetLocationText(CurrentTP));
}

void CBreakpointWindow::OnActionSetStartTriggeredTP() {
  _RunTPCommand("Trace.SetPoint", QStringLiteral("TP_OP_START_TRACE"));
}

void CBreakpointWindow::OnActionSetStopTriggeredTP() {
  _RunTPCommand("Trace.SetPoint", QStringLiteral("TP_OP_STOP_TRACE"));
}

void CBreakpointWindow::OnActionClearTriggeredTP() {
  _RunTPCommand("Trace.ClearPoint", QString());
}

void CBreakpointWindow::OnActionEnableTriggeredTP() {
  _RunTPCommand("Trace.EnablePoint", QString());
}

void CBreakpointWindow::OnActionDisableTriggeredTP() {
  _RunTPCommand("Trace.DisablePoint", QString());
}

void CBreakpointWindow::OnActionClearAllTriggeredTP() {
  _RunCommand("Trace.ClearAllPoints", {});
}

void CBreakpointWindow::OnActionSetTriggeredVC() {
  const int Row = _CurrentVCRow();
  // The row number is the bit number in a 32-bit mask; a shift by a negative count or by 32 and
  // more would be undefined.
  if (Row < 0 || Row >= 32) return;
  // The command takes the whole mask, not one bit, so the other catches have to be sent along.
  // Mask 5 with row 3 gives 5 | 8, sent as "13".
  _RunCommand("Break.SetVectorCatch", {QString::number(VCModel.GetMask() | (1u << Row))});
}

void CBreakpointWindow::OnActionClearTriggeredVC() {
  const int Row = _CurrentVCRow();
  if (Row < 0 || Row >= 32) return;
  // The reverse: 13 with row 3 cleared is sent as "5".
  _RunCommand("Break.SetVectorCatch", {QString::number(VCModel.GetMask() & ~(1u << Row))});
}

void CBreakpointWindow::OnActionClearAllTriggeredVC() {
  // Clearing the whole mask is asked about first; an answer other than yes leaves it as it is.
  if (AskClearForAction(m_apActions[BPA_CLEAR_ALL_VC]) != 1) return; // 1: yes
  _RunCommand("Break.SetVectorCatch", {QStringLiteral("0")});
}

//
// The extra actions of a hit
//

void CBreakpointWindow::RunBPActions(U64 PC) {
  // The check also stores the lists it has just read, so the update must follow at once: the next
  // check would see no difference. It also brings the records up to date before the lookup.
  if (_DeviceListsChanged()) Update();
  const CBreakpoint b = GetBPByAddr(PC);
  // Runs nothing for a disabled or hidden breakpoint, or for a stop where none is set.
  if (!b.HoldsSomething() || b.State != BP_STATE_ON) return;
  // An address of a source-location breakpoint carries the line's actions.
  CBreakpoint Src = b;
  if (b.IsDerived) {
    // Several locations can share the address, for instance through inlining; the first one with a
    // source breakpoint supplies the actions. If none has one, the address's own record is used.
    for (const CSrcLoc& l : ELF_GetSrcLocs(PC)) {
      const CBreakpoint s = GetBPBySrcLoc(l);
      if (s.Loc.IsValid()) {
        Src = s;
        break;
      }
    }
  }
  if (!Src.ScriptCallback.isEmpty() && _pfScriptFunc != nullptr) _pfScriptFunc(Src.ScriptCallback);
  if (!Src.ConsoleMsg.isEmpty()) {
    // The console window is created if needed, so the message has somewhere to go even if the user
    // has not opened it.
    CConsoleWindow::CreateInstance(nullptr);
    CConsoleWindow::AddText(Src.ConsoleMsg, CONSOLE_CLASS_SCRIPT);
  }
  if (!Src.PopupMsg.isEmpty()) ShowMessage(QStringLiteral("Breakpoint"), Src.PopupMsg);
}

//
// Plug-ins, system variables, floating state
//

// The plug-in cannot report a mask: the one kept (restored from the user file) is written.
void CBreakpointWindow::OnPluginLoaded(QString FilePath, PLUGIN_TYPES Type) {
  CModelViewWindow::OnPluginLoaded(FilePath, Type);
  // Other plug-in types do not touch the vector catches, so just loading the core plug-in writes
  // the mask.
  if (Type != PLUGIN_TYPE_CORE) return;
  VCModel.WriteVectorCatchAsync(VectorCatchMask);
  m_pFrameVC->hide();
  m_pFrameVC->show();
}

void CBreakpointWindow::OnSysVarChanged(int VarID, I64 Value) {
  CModelViewWindow::OnSysVarChanged(VarID, Value);
  // Sets the breakpoints again with the new type and their present state. Derived ones are left
  // out because they follow from their source breakpoint.
  if (VarID == VAR_ID_BREAKPOINT_TYPE) ApplyBPTypeToAll((I32)Value);
}

void CBreakpointWindow::OnFloatingStateChanged(bool IsFloating) {
  QWidget* pDock = parentWidget();
  if (pDock == nullptr) return;
  // In a docked title a single ampersand marks a shortcut letter and must be doubled to be shown;
  // the title bar of a floating window shows the text as it is.
  pDock->setWindowTitle(IsFloating ? QStringLiteral("Break & Tracepoints")
                                   : QStringLiteral("Break && Tracepoints"));
}
