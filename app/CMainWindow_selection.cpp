// The main window's selection handlers: a selection in any window primes the context commands
// (Show, Watch, data graph) with the selected object as their stored arguments, and the
// backtrace position shared by the trace windows follows the selections and the focus.
#include "app/CMainWindow.h"

#include "core/coreif.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "device/corequery.h"
#include "gui/framework/viewdata.h"
#include "gui/widgets/backtrace.h"
#include "gui/windows/source/CSourceWindow.h"
#include "script/action.h"
#include "script/action_table.h"
#include "symbols/symdb.h"
#include "values/CSymbol.h"

namespace {

// The context commands the handlers prime.
enum : int {
  ID_SHOW_DATA = ACTION_ID("Show.Data"),
  ID_SHOW_MEMORY_MAP = ACTION_ID("Show.MemoryMap"),
  ID_SHOW_SOURCE = ACTION_ID("Show.Source"),
  ID_SHOW_DEFINITION = ACTION_ID("Show.Definition"),
  ID_SHOW_DECLARATION = ACTION_ID("Show.Declaration"),
  ID_SHOW_DISASSEMBLY = ACTION_ID("Show.Disassembly"),
  ID_SHOW_CALL_GRAPH = ACTION_ID("Show.CallGraph"),
  ID_SHOW_VALUE_SOURCE = ACTION_ID("Show.ValueSource"),
  ID_SHOW_VALUE_DISASSEMBLY = ACTION_ID("Show.ValueDisassembly"),
  ID_SHOW_VALUE_DATA = ACTION_ID("Show.ValueData"),
  ID_WATCH_QUICK = ACTION_ID("Watch.Quick"),
  ID_WATCH_ADD = ACTION_ID("Watch.Add"),
  ID_DATA_GRAPH_ADD = ACTION_ID("DataGraph.Add"),
};

// DWARF tags of the functions a source location lies in, subprograms first.
enum : U32 { TAG_SUBPROGRAM = 0x2E, TAG_INLINED_SUBROUTINE = 0x1D };

// The commands a selected symbol primes, in the order they are cleared.
const int _aSymbolCommands[] = {
    ID_SHOW_DATA,       ID_SHOW_VALUE_SOURCE, ID_SHOW_VALUE_DATA,  ID_SHOW_VALUE_DISASSEMBLY,
    ID_SHOW_MEMORY_MAP, ID_SHOW_SOURCE,       ID_SHOW_DISASSEMBLY, ID_SHOW_CALL_GRAPH,
    ID_SHOW_DEFINITION, ID_SHOW_DECLARATION,  ID_WATCH_ADD,        ID_WATCH_QUICK,
    ID_DATA_GRAPH_ADD,
};
static_assert(sizeof(_aSymbolCommands) / sizeof(_aSymbolCommands[0]) == 13,
              "the thirteen context commands");

void _Clear(std::initializer_list<int> Ids) {
  for (int Id : Ids)
    ACTION_ClearArgsAndResult(Id);
}

// "0x" and the address in upper-case digits, twice as many as the target's address bytes.
QString _AddrText(U64 Addr) {
  const U32 AddrSize = Core::Info.DefaultAddrSize != 0 ? Core::Info.DefaultAddrSize : 4;
  return StrConv::HexToStr(Addr, AddrSize * 2, true, false, false);
}

// The three windows whose positions are backtrace positions.
bool _IsBacktraceWindow(const CWindow* pWindow, const CWindow* pTrace, const CWindow* pProfile,
                        const CWindow* pTimeline) {
  return pWindow != nullptr && (pWindow == pTrace || pWindow == pProfile || pWindow == pTimeline);
}

I64 _RememberedBacktracePos = -1; // the position last selected, program-wide
bool _bFocusEmission = false;     // the main window's own focus emission is under way

} // namespace

void CMainWindow::OnSrcLocSelected(CSrcLoc Location, int Type) {
  _Clear({ID_SHOW_SOURCE, ID_SHOW_CALL_GRAPH});
  if (Location.Line != 0 && Location.FileNo != 0 && Location.FileNo != 0xFFFFFFFFu) {
    const QString Text = Location.ToString();
    ACTION_SetArgVariants(ID_SHOW_SOURCE, Text);
    if (ELF_SrcLocHasCode(Location) && Type == 0) {
      ACTION_ClearArgsAndResult(ID_SHOW_DISASSEMBLY);
      ACTION_SetArgVariants(ID_SHOW_DISASSEMBLY, Text);
    }
    const U32 aKinds[] = {TAG_SUBPROGRAM, TAG_INLINED_SUBROUTINE};
    const QSymList Funcs = ELF_FilterSymsByKind(ELF_GetSrcLocScopes(Location), 2, aKinds);
    if (!Funcs.isEmpty()) {
      ACTION_SetArgVariants(ID_SHOW_CALL_GRAPH, ELF_GetSymQualifiedName(Funcs.first(), false));
      if (CSourceWindow* pSource = qobject_cast<CSourceWindow*>(m_SourceWindow))
        pSource->SetHeaderBarSelection(Funcs.first());
    }
  }
  UpdateActions();
}

// An id no window shows and no symbol has leaves every command as it was.
void CMainWindow::OnSymbolSelected(U64 SymID) {
  QString Name;
  QString SizeText;
  if (CSymbol* pItem = FindSymbolItemById(SymID)) {
    Name = pItem->GetExpression();
    if (pItem->ByteSize != 0) SizeText = StrConv::HexToStr(pItem->ByteSize, 0, true, false, false);
  } else {
    const QSymList Syms = ELF_FindSymsByAddr(SymID, true, true, true);
    if (Syms.isEmpty()) return UpdateActions();
    Name = ELF_GetSymQualifiedName(Syms.first(), false);
  }
  for (int Id : _aSymbolCommands)
    ACTION_ClearArgsAndResult(Id);
  for (int Id : _aSymbolCommands) {
    if (Id == ID_SHOW_DATA || Id == ID_SHOW_MEMORY_MAP)
      ACTION_SetArgVariants(Id, Name, SizeText);
    else
      ACTION_SetArgVariants(Id, Name);
  }
  UpdateActions();
}

// An inlined instance's source command goes to its call site, not to its name.
void CMainWindow::OnFuncSelected(ELF_SYM_HANDLE ElfHandle) {
  _Clear({ID_SHOW_SOURCE, ID_SHOW_DISASSEMBLY, ID_SHOW_CALL_GRAPH, ID_SHOW_MEMORY_MAP});
  const QString Name = ELF_GetSymQualifiedName(ElfHandle, false);
  QString LocText;
  if (ELF_GetSymKind(ElfHandle) == TAG_INLINED_SUBROUTINE)
    LocText = ELF_GetSymSrcLoc(ElfHandle).ToString();
  const U64 Addr = ELF_GetSymAddr(ElfHandle, true);
  if (Addr != ~0ULL) ACTION_SetArgVariants(ID_SHOW_DISASSEMBLY, _AddrText(Addr));
  if (!Name.isEmpty()) {
    for (int Id : {ID_SHOW_CALL_GRAPH, ID_SHOW_MEMORY_MAP, ID_SHOW_SOURCE})
      ACTION_SetArgVariants(Id, Name);
  }
  if (!LocText.isEmpty()) ACTION_SetArgVariants(ID_SHOW_SOURCE, LocText);
  UpdateActions();
}

void CMainWindow::OnInstSelected(U64 Addr) {
  _Clear(
      {ID_SHOW_DISASSEMBLY, ID_SHOW_SOURCE, ID_SHOW_DATA, ID_SHOW_MEMORY_MAP, ID_SHOW_CALL_GRAPH});
  if (Addr == ~0ULL) return UpdateActions();
  U32 Size = Core::IsDataAddr(Addr) ? Core::GetDataItemSize(Addr) : Core::GetInstSize(Addr);
  if (Size == 0) Size = Core::Info.MinInstLen;
  const QString AddrText = _AddrText(Addr);
  const QString SizeText = QString::number(Size);
  ACTION_SetArgVariants(ID_SHOW_DISASSEMBLY, AddrText);
  if (ELF_HasSrcLoc(Addr)) ACTION_SetArgVariants(ID_SHOW_SOURCE, AddrText);
  if (const ELF_SYM_HANDLE Func = ELF_GetFuncAtAddr(Addr, false))
    ACTION_SetArgVariants(ID_SHOW_CALL_GRAPH, ELF_GetSymQualifiedName(Func, false));
  ACTION_SetArgVariants(ID_SHOW_DATA, AddrText, SizeText);
  ACTION_SetArgVariants(ID_SHOW_MEMORY_MAP, AddrText, SizeText);
  UpdateActions();
}

// The main window hears its own emissions too: those of the focus rule keep the remembered
// position, so that a backtrace window focused again shows it.
void CMainWindow::OnBacktraceSelected(I64 StackPos) {
  if (_bFocusEmission) return;
  if (SYSVAR_GetInt(PREF_TRACE_SYNC_WITH_CODE) == 0 || StackPos == _RememberedBacktracePos) return;
  _RememberedBacktracePos = StackPos;
  SelectBacktracePosition(StackPos);
  emit BacktraceSelectionChanged(StackPos);
}

// The view selects the frame of the position's function, the call stack window made or not.
void CMainWindow::OnBacktraceSelectionChanged(I64 StackPos) {
  SetBacktraceSyncActive(StackPos >= 0);
  CViewData::GetInstance()->FollowBacktraceSelection(StackPos);
}

void CMainWindow::OnBacktraceModeChanged(bool IsActive) {
  (void)IsActive;
  for (CWindow* pWindow : m_Windows) {
    if (pWindow != nullptr) pWindow->Repaint();
  }
}

// Entering a backtrace window from elsewhere shows the remembered position again; leaving the
// three leaves the backtrace view.
void CMainWindow::_EmitBacktraceForFocus(CWindow* pOld, CWindow* pNew) {
  const bool NewIs =
      _IsBacktraceWindow(pNew, m_InstTraceWindow, m_CodeProfileWindow, m_TimelineWindow);
  const bool OldIs =
      _IsBacktraceWindow(pOld, m_InstTraceWindow, m_CodeProfileWindow, m_TimelineWindow);
  if (NewIs && OldIs) return;
  _bFocusEmission = true;
  emit BacktraceSelected(NewIs ? _RememberedBacktracePos : -1);
  _bFocusEmission = false;
}
