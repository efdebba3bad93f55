// The locals window: the selected frame's locals and parameters, auto mode, the title, the
// context menu and the parameters of any frame for the call stack window.
#include "gui/windows/symbols/CLocalsWindow.h"

#include <QAction>
#include <QMutexLocker>

#include "core/coreif.h"
#include "core/log.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "device/CCallStack.h" // CCallFrame
#include "device/CDevice.h"
#include "elf/elfp.h"
#include "elf/elfp_die.h"
#include "gui/framework/viewdata.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/symbols/CGlobalsWindow.h"
#include "script/action_sysvar.h"
#include "symbols/symdb.h"

namespace {

// DWARF's DW_TAG_lexical_block, the tag of a { } block inside a function.
const U32 _TAG_LEXICAL_BLOCK = 0x0b;

CLocalsWindow* _pInstance = nullptr; // the one window

CViewData* _View() {
  return CViewData::GetInstance();
}

// A frame of the displayed stack; the unset frame when out of range.
const CCallFrame& _Frame(int Index) {
  return _View()->GetFrame(Index);
}

// Pads to two digits per byte of the code address size: a size of 4 gives 8 digits.
QString _HexAddr(U64 Addr, bool Prefix, bool Group) {
  return StrConv::HexToStr(Addr, Core::Info.CodeAddrSize * 2, Prefix, Group, false);
}

// A local whose enclosing lexical block does not hold the PC is not in scope there.
bool _InScope(ELF_SYM_HANDLE h, U64 PC) {
  // Only the direct parent is looked at. A symbol whose parent is missing or is no lexical block,
  // such as a parameter directly under its function, counts as in scope at every PC.
  const ELF_SYM_HANDLE Parent = ELFP_GetRelatedSym(ELFP_DieGetParent, h);
  if (Parent == 0 || ELF_GetSymKind(Parent) != _TAG_LEXICAL_BLOCK) return true;
  return ELF_SymRangesHold(Parent, PC);
}

} // namespace

CLocalsWindow::CLocalsWindow(QWidget* pParent, Qt::WindowFlags Flags)
    : CSymbolsWindow(pParent, Flags) {
  // Set here, not in GetInstance, so a window constructed directly is found too. The latest one
  // constructed wins, which is why the destructor clears the pointer only when it is its own.
  _pInstance = this;
  CViewData::GetInstance(); // the stop comes from the view, made before the window
  setObjectName(QStringLiteral("LocalsWindow"));
  setWindowTitle(QStringLiteral("Local Data"));
  SetFlag(WF_WINDOW_SPECIFIC, true);
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, true);
  SetFlag(WF_ACTIVATE_ON_HALT, true);
  SetFlag(WF_DUPLICATE_KEYS, true);
  if (GetTreeView()) GetTreeView()->setDragDropMode(QAbstractItemView::DragOnly);
  addAction(pActionAutoMode);
  ConnectAction(pActionAutoMode, this, &CLocalsWindow::OnActionAutoModeTriggered);
  setContextMenuPolicy(Qt::CustomContextMenu);
}

CLocalsWindow::~CLocalsWindow() {
  if (_pInstance == this) _pInstance = nullptr;
}

CLocalsWindow* CLocalsWindow::GetInstance(QWidget* pParent) {
  return _pInstance != nullptr ? _pInstance : new CLocalsWindow(pParent);
}

CLocalsWindow* CLocalsWindow::GetIfCreated() {
  return _pInstance;
}

// ---- the rows ----

QList<CSymbol> CLocalsWindow::GetFrameSymbols(U64 PC, ELF_SYM_HANDLE hFunc, bool Auto) {
  QList<CSymbol> List;
  // ELF_GetLocalSyms takes neither a PC nor a function, so the scope has to be set before it is
  // asked.
  _View()->ApplyScopeAt(PC);
  // Held until the return, so the auto mode lookup in CGlobalsWindow runs under it as well.
  QMutexLocker Lock(&ELF_Mutex());
  const ELF_SYM_HANDLE This = ELF_GetThisSym(hFunc);
  const QSymList Locals = ELF_GetLocalSyms(true);
  CSymbol HeldThis; // a local named "this": shown last
  bool HasHeldThis = false;
  for (int i = 0; i < Locals.size(); ++i) {
    const ELF_SYM_HANDLE h = Locals[i];
    // The function's own this symbol is passed over because it is appended after the loop;
    // otherwise it could be listed twice.
    if (h == 0 || h == This || !_InScope(h, PC)) continue;
    // The index is the position in Locals, not the row: with the second of three locals out of
    // scope, the remaining two carry 0 and 2.
    CSymbol Sym(h, PC, i, nullptr);
    if (Sym.Name == QLatin1String("this")) {
      HeldThis = Sym;
      HasHeldThis = true;
    } else {
      List.append(Sym);
    }
  }
  // A local named "this" is preferred only when it has somewhere to read its value from. Otherwise
  // the function's this symbol takes the last place, and without either there is no such row.
  if (HasHeldThis && HeldThis.IsValid() && HeldThis.HasDataLocation())
    List.append(HeldThis);
  else if (This != 0)
    List.append(CSymbol(This, PC, (int)Locals.size(), nullptr));
  if (Auto) {
    const QList<ELF_SYM_HANDLE> Globals = CGlobalsWindow::GetReferencedGlobals(hFunc);
    for (int j = 0; j < Globals.size(); ++j)
      List.append(CSymbol(Globals[j], PC, j, nullptr));
  }
  return List;
}

void CLocalsWindow::UpdateFrame(int FrameIdx) {
  if (!IsEnabled() || FrameIdx < 0) return;
  NoteShownFrame(FrameIdx);
  const CCallFrame& Frame = _Frame(FrameIdx);
  // A nonzero StatusPC means the frame's PC can't be used. PC and function then take the same
  // "none" values that Clear stores.
  const U64 PC = Frame.StatusPC == 0 ? Frame.PC : ~0ull;
  const ELF_SYM_HANDLE hFunc = Frame.StatusPC == 0 ? Frame.hFunc : 0;
  // The rows depend on the PC, not on the frame index. Two frames of a recursive function can
  // share a return address, say 0x200; switching between them keeps the rows and just asks for an
  // update pass.
  if (PC == LastPC) {
    RequestUpdatePass();
    UpdateTitle();
    return;
  }
  // A frame without function or PC has no locals.
  const QList<CSymbol> Symbols =
      hFunc != 0 ? GetFrameSymbols(PC, hFunc, AutoMode) : QList<CSymbol>();
  // LastFunc must still be the previous function here: a step from 0x100 to 0x104 inside one
  // function passes false, a step into another function true.
  if (!SetSymbols(Symbols, hFunc != LastFunc)) RequestUpdatePass();
  if (hFunc != 0 || PC != ~0ull) CViewData::GetInstance()->ApplyLocalScope();
  LastPC = PC;
  LastFunc = hFunc;
  UpdateTitle();
  RequestUpdatePass();
}

// A window shown after the stop's unwind (or one that missed it) catches up in its pass.
void CLocalsWindow::OnUpdateTimerTimeout() {
  CViewData* pView = CViewData::GetInstance();
  if (pView->IsStopReady() && IsEnabled() && !IsShownFrame()) {
    // UpdateFrame ignores negative indexes, so a selection of -1 is shown as frame 0.
    UpdateFrame(std::max(0, (int)pView->GetSelectedFrameIndex()));
  }
  CSymbolsWindow::OnUpdateTimerTimeout();
}

void CLocalsWindow::OnCallStackUnwinded() {
  // Comes before the enabled check, so a pending limit is applied even while the window is
  // disabled. Zero means none is pending.
  if (PendingMemberLimit != 0) {
    ACTION_ExecEditPreference(PREF_MAX_SYMBOL_MEMBERS, PendingMemberLimit, false, true);
    PendingMemberLimit = 0;
  }
  if (!IsEnabled()) return;
  UpdateFrame(std::max(0, (int)_View()->GetSelectedFrameIndex()));
}

void CLocalsWindow::OnCallFrameEvaluated(int StackPos, U32, U64*, U8*) {
  // UpdateFrame keeps the rows when the PC is unchanged, so their values have to be invalidated
  // separately.
  _pModel->InvalidateValues();
  UpdateFrame(StackPos);
  ResetValueHistory();
}

void CLocalsWindow::OnActionAutoModeTriggered() {
  if (pActionAutoMode->isChecked() == AutoMode) return;
  // Without this, UpdateFrame would find the same PC and return before rebuilding the rows.
  // AutoMode must also be set before that call, which reads it.
  LastPC = ~0ull;
  LastFunc = 0;
  AutoMode = pActionAutoMode->isChecked();
  UpdateFrame(std::max(0, (int)_View()->GetSelectedFrameIndex()));
}

// ---- title and texts ----

QString CLocalsWindow::GetFrameLabel() {
  const I32 Selected = _View()->GetSelectedFrameIndex();
  // The top frame needs no label unless a task is selected.
  if (Selected <= 0 && _View()->GetSelectedTask() == 0) return QString();
  const CCallFrame& Frame = _Frame(Selected);
  if (Frame.hFunc != 0) return ELF_GetSymDisplayName(Frame.hFunc);
  // Tested after the function, so a frame with a known function is still named; only a bare PC is
  // shown in hex.
  if (Frame.StatusPC != 0) return QString();
  return _HexAddr(Frame.PC, false, true);
}

void CLocalsWindow::UpdateTitle() {
  const CDevice* pDevice = CDevice::GetIfCreated();
  // A disconnected device doesn't count as running, so the title can still name a frame then.
  const bool Running = pDevice && pDevice->IsConnected() && !pDevice->IsHalted();
  if (Running) {
    SetWindowTitle(GetName());
    return;
  }
  const QString Label = GetFrameLabel();
  SetWindowTitle(Label.isEmpty() ? QStringLiteral("Local Data")
                                 : QStringLiteral("Local Data @ ") + Label);
}

void CLocalsWindow::SetPreference(int SysVarID, I64 Value) {
  if (SysVarID == PREF_PREFIX_FUNC_CLASS_NAMES || SysVarID == PREF_SHOW_FUNC_TYPE_SIGNATURES)
    UpdateTitle();
  CSymbolsWindow::SetPreference(SysVarID, Value);
}

void CLocalsWindow::Clear() {
  // Forgetting the PC makes the next UpdateFrame at the same address fill the emptied model again
  // instead of returning early.
  LastPC = ~0ull;
  LastFunc = 0;
  ForgetShownFrame();
  _pModel->Clear();
  emit ContentChanged();
}

bool CLocalsWindow::IsEmpty() {
  return _pModel->GetNumRoots() == 0;
}

QString CLocalsWindow::GetEmptyWindowText(DEBUG_STATES State) {
  if (State == DEBUG_STATE_HALTED) return QStringLiteral("No local data");
  return CSymbolsWindow::GetEmptyWindowText(State);
}

void CLocalsWindow::OnDeviceDisconnectDone() {
  UpdateTitle();
}

// ---- context menu ----

void CLocalsWindow::BuildContextMenu(CPopupMenu* pMenu) {
  if (GetCurrentIndex(0).isValid()) _AddItemMenuEntries(pMenu, false);
  _AddViewMenuEntries(pMenu);
  pMenu->addAction(pActionAutoMode);
  AddContextMenuActions(pMenu);
}

void CLocalsWindow::OnContextMenuRequested(QPoint TablePos) {
  CPopupMenu Menu(this);
  BuildContextMenu(&Menu);
  _ExecMenu(&Menu, TablePos);
}

// ---- parameters of a frame ----

int CLocalsWindow::GetFrameParams(int FrameIdx, QList<CSymbol>& Params) {
  return CViewData::GetInstance()->ReadFrameParams(FrameIdx, Params);
}
