// The session's view of the stop.
#include "gui/framework/viewdata.h"

#include "core/coreif.h"
#include "core/log.h"
#include "core/strconv.h"
#include "device/CCallStack.h"
#include "device/CDevice.h"
#include "device/coremod.h"
#include "device/targettogui.h"
#include "elf/dwarf/dwarf.h"
#include "elf/elfp.h"
#include "elf/elfp_die.h"
#include "gui/framework/viewstreams.h"
#include "gui/widgets/backtrace.h"
#include "symbols/symdb.h"
#include "values/CSymbol.h"

namespace {

const I32 _MAX_DRAINED_EVENTS = 100;    // device events delivered per pass of a stack wait
const U32 _TAG_FORMAL_PARAMETER = 0x05; // DW_TAG_formal_parameter
const U16 _AT_PROTOTYPED = 0x27;        // DW_AT_prototyped

CViewData* _pInstance = nullptr;    // the one view
VIEW_BP_MARK_READERS _BPMarks = {}; // the breakpoint window's answers; none without it

CCallStack* _Stack() {
  return CCallStack::GetInstance();
}

} // namespace

CViewData::CViewData(QObject* pOwner) : QObject(pOwner) {
  _pInstance = this;
  SetRank(RANK_SESSION);
  CCallStack* p = _Stack();
  connect(p, &CCallStack::UnwindNextFrameDone, this, &CViewData::_OnUnwindNextFrameDone);
  connect(p, &CCallStack::UnwindComplete, this, &CViewData::_OnUnwindComplete);
  connect(p, &CCallStack::EvalFrameDone, this, &CViewData::_OnEvalFrameDone);
  // The stream reads fill the stores beside the view, whether or not a window shows them.
  CViewStreams::GetInstance();
}

CViewData::~CViewData() {
  if (_pInstance == this) _pInstance = nullptr;
}

CViewData* CViewData::CreateInstance(QObject* pOwner) {
  if (_pInstance == nullptr) return new CViewData(pOwner);
  _pInstance->setParent(pOwner);
  return _pInstance;
}

CViewData* CViewData::GetInstance() {
  return _pInstance != nullptr ? _pInstance : new CViewData(nullptr);
}

CViewData* CViewData::GetIfCreated() {
  return _pInstance;
}

// ---- frames and scope ----

I32 CViewData::GetNumFrames() {
  return _Stack()->GetNumFrames();
}

const CCallFrame& CViewData::GetFrame(I32 Index) {
  return _Stack()->GetFrame(Index);
}

const CCallFrame& CViewData::GetUnwoundFrame(I32 Index) {
  return _Stack()->GetFrame(Index, 2);
}

I32 CViewData::FindFrameOfFunc(ELF_SYM_HANDLE Func) {
  return _Stack()->FindFrameOfFunc(Func);
}

U32 CViewData::GetStackUsed(I32 From) {
  return _Stack()->GetStackUsed(From);
}

U32 CViewData::GetMaxFrameSize() {
  return _Stack()->GetMaxFrameSize();
}

QString CViewData::GetStopReasonText() {
  return _Stack()->GetStopReasonText();
}

QList<U64> CViewData::GetCallSiteAddrs() {
  return _Stack()->GetCallSiteAddrs();
}

QSrcLoc CViewData::GetCallSiteSrcLocs() {
  return _Stack()->GetCallSiteSrcLocs();
}

I32 CViewData::GetSelectedTask() {
  return CCallStack::GetSelectedTask();
}

I32 CViewData::GetSelectedFrameIndex() {
  return _Stack()->GetSelectedFrameIndex();
}

const CCallFrame& CViewData::GetSelectedFrame() {
  return _Stack()->GetSelectedFrame();
}

void CViewData::SelectFrame(I32 Index, bool Announce) {
  CCallStack* p = _Stack();
  const bool Changed = Index != p->GetSelectedFrameIndex();
  p->SelectFrame(Index);
  ApplyLocalScope();
  if (Changed) _Announce(VIEW_FRAME_SELECTED);
  if (Announce) p->EvalFrame(Index);
}

// A frame's registers were read: a caller frame's become the displayed stack's frame
// registers before any window hears of them.
void CViewData::_OnEvalFrameDone(int StackPos, U32 Cnt, U64* paValues, U8* paStatus) {
  if (StackPos > 0 && paValues != nullptr && paStatus != nullptr) {
    for (U32 i = 0; i < Cnt; ++i)
      Core::SetFrameRegValue(0, (U32)StackPos, i, paValues[i], paStatus[i]);
  }
  _FrameEval = {StackPos, Cnt, paValues, paStatus};
  _Announce(VIEW_FRAME_REGS);
}

void CViewData::FollowBacktraceSelection(I64 Position) {
  const BACKTRACE_SELECTION Sel = GetBacktraceSelection();
  if (Position < 0 || !Sel.Valid) return;
  const I32 Found = FindFrameOfFunc(ELF_GetFuncAtAddr(Sel.Addr, false));
  const I32 Frame = Found >= 0 ? Found : 0;
  if (Frame != GetSelectedFrameIndex()) SelectFrame(Frame, true);
}

void CViewData::SelectTask(I32 Task, const FRAME_REG_SET* pRegs) {
  ++_StopSerial;
  _StopReady = false;
  _Unwinding = true;
  CCallStack* p = _Stack();
  p->SelectFrame(0);
  p->SelectTask(Task, pRegs);
  ApplyLocalScope();
  _Announce(VIEW_TASK_SELECTED);
}

void CViewData::SetBPMarkReaders(const VIEW_BP_MARK_READERS* pReaders) {
  _BPMarks = pReaders != nullptr ? *pReaders : VIEW_BP_MARK_READERS{};
}

QVariant CViewData::GetBPIcon(U64 Addr, bool BySrcLoc) {
  return _BPMarks.pfGetIcon ? _BPMarks.pfGetIcon(Addr, BySrcLoc) : QVariant();
}

I32 CViewData::GetBPStates(U64 Addr, I32* pTPState) {
  *pTPState = BP_STATE_OFF;
  return _BPMarks.pfGetAddrStates ? _BPMarks.pfGetAddrStates(Addr, pTPState) : BP_STATE_OFF;
}

void CViewData::NoteTargetWritten(bool ToRegs) {
  _LastWriteToRegs = ToRegs;
  _Announce(VIEW_TARGET_WRITTEN);
}

void CViewData::NoteTick() {
  _Announce(VIEW_TICK);
}

void CViewData::NoteProfileChanged() {
  _Announce(VIEW_PROFILE);
}

U64 CViewData::GetScopePC() {
  const CCallFrame& Frame = GetSelectedFrame();
  if (Frame.StatusPC == 0) return Frame.PC;
  const CDevice* pDevice = CDevice::GetIfCreated();
  return pDevice && pDevice->IsHalted() ? pDevice->GetCurrentPC() : ~0ull;
}

void CViewData::ApplyLocalScope() {
  _ScopePC = GetScopePC();
  ELF_SetLocalScope(_ScopePC);
}

void CViewData::ApplyConditionScope(U64 Addr) {
  ApplyScopeAt(Addr);
}

void CViewData::ApplyScopeAt(U64 PC) {
  _ScopePC = PC;
  ELF_SetLocalScope(PC);
}

int CViewData::ReadFrameParams(I32 FrameIdx, QList<CSymbol>& Params) {
  Params.clear();
  const CCallFrame Frame = GetFrame(FrameIdx);
  if (Frame.hFunc == 0) {
    LOG_FileOnly(QStringLiteral("frame @ ") +
                 StrConv::HexToStr(Frame.PC, Core::Info.CodeAddrSize * 2, true, false, false) +
                 QStringLiteral(" has no ELF API handle"));
    return -1;
  }
  if (Frame.StatusPC == 1) {
    LOG_FileOnly(QStringLiteral(
        "cannot evaluate function parameter values: frame with invalid call site PC"));
    return -1;
  }
  // The values are read in that frame: it is the selected one while they are read.
  CCallStack* pStack = _Stack();
  const I32 Selected = pStack->GetSelectedFrameIndex();
  pStack->SelectFrame(FrameIdx);
  const U32 n = ELFP_GetNumLocals(Frame.hFunc);
  for (U32 i = 0; i < n; ++i) {
    const ELF_SYM_HANDLE h = ELFP_GetRelatedSymIdx(ELFP_DieGetLocal, Frame.hFunc, i);
    if (h == 0 || ELFP_GetSymKind(h) != _TAG_FORMAL_PARAMETER) continue;
    CSymbol Sym(h, Frame.PC, 0, nullptr);
    Sym.SetData(Sym.ReadData());
    if ((Sym.Kind == TYPE_KIND_ARRAY || Sym.Kind == TYPE_KIND_POINTER) && Sym.ShowAsText())
      Sym.SetTextData(Sym.ReadTextData());
    Params.append(Sym);
  }
  pStack->SelectFrame(Selected);
  if (!Params.isEmpty()) return (int)Params.size();
  I32 Prototyped = 0;
  DWARF_DIE* pDie = ELFP_GetDie(Frame.hFunc);
  const bool Known = pDie && dwarf_attrval_flag(pDie, _AT_PROTOTYPED, &Prototyped) == 0;
  return Known && Prototyped ? 0 : -1;
}

// ---- the unwind ----

void CViewData::Unwind() {
  CCallStack* p = _Stack();
  _Unwinding = true;
  p->StartUnwind();
  p->UnwindNextFrame();
}

void CViewData::ApplyDepthLimit() {
  CCallStack::ApplyDepthLimit();
}

bool CViewData::WaitForStack(int TimeoutMs) {
  const CDevice* pDevice = CDevice::GetIfCreated();
  // Not halted: the frames of the last halt are what there is.
  if (pDevice == nullptr || !pDevice->IsConnected() || !pDevice->IsHalted()) return true;
  if (!_StopReady && !_Unwinding) Unwind();
  return TargetToGUI_WaitFor([this] { return _StopReady; }, TimeoutMs, _MAX_DRAINED_EVENTS);
}

void CViewData::_OnUnwindNextFrameDone() {
  if (_Unwinding) _Stack()->UnwindNextFrame();
}

// Every unwind's end is announced (a depth-limit change unwinds again); the first of a stop
// also makes it ready.
void CViewData::_OnUnwindComplete() {
  _Unwinding = false;
  if (!_StopReady) {
    _StopReady = true;
    if (GetSelectedFrameIndex() < 0) SelectFrame(0, false);
  }
  _Announce(VIEW_STACK_COMPLETE);
}

// ---- the stops ----

// A new stop: frame 0 is selected and in scope at once (from the registers), the frames
// above follow with the unwind.
void CViewData::_BeginStop(U64 PC) {
  ++_StopSerial;
  _StopAwaited = false;
  _StopPC = PC;
  _StopSrcLoc = ELF_GetSrcLoc(PC);
  _StopReady = false;
  _Stack()->SelectFrame(0);
  ApplyLocalScope();
  _Announce(VIEW_STOP_BEGUN);
  Unwind();
}

void CViewData::OnDeviceHaltDone(U64 NewPC, I32) {
  _BeginStop(NewPC);
}

void CViewData::OnDeviceResetDone(U64 NewPC, I32) {
  _BeginStop(NewPC);
}

void CViewData::OnDeviceStepped(U64 NewPC) {
  _BeginStop(NewPC);
}

void CViewData::OnDeviceSetExecStateDone(U64 PC, U8, U64, U8) {
  _BeginStop(PC);
}

// The resume and step requests come before their jobs' events; a failed one leaves the stop
// before standing.
void CViewData::OnDeviceAboutToResume(I32) {
  _StopAwaited = true;
}

void CViewData::OnDeviceAboutToStep() {
  _StopAwaited = true;
}

void CViewData::OnDeviceResumeFailed(I32) {
  _StopAwaited = false;
}

void CViewData::OnDeviceStepInstFailed(U64) {
  _StopAwaited = false;
}

void CViewData::OnDeviceStepIntoFailed(U64) {
  _StopAwaited = false;
}

void CViewData::OnDeviceStepOverFailed(U64) {
  _StopAwaited = false;
}

void CViewData::OnDeviceStepOutFailed(U64) {
  _StopAwaited = false;
}

void CViewData::OnDeviceDisconnectDone() {
  ++_StopSerial;
  _StopAwaited = false;
  _StopPC = ~0ull;
  _StopSrcLoc = CSrcLoc();
  _StopReady = false;
  _Unwinding = false;
  _Stack()->Clear();
  _Stack()->SelectFrame(0);
  Core::InvalidateFrameRegSet(0, 0);
  _Announce(VIEW_STOP_BEGUN);
}

// Break-, trace- and watchpoint changes are detected here once per device notice: the lists
// are taken first (the breakpoint window's), then the windows hear of the change once.
void CViewData::_DetectBPChange() {
  if (_BPMarks.pfRefresh == nullptr) {
    _Announce(VIEW_BREAKPOINTS);
    return;
  }
  _DetectingBPs = true;
  _BPsChanged = false;
  _BPMarks.pfRefresh();
  _DetectingBPs = false;
  if (_BPsChanged) _Announce(VIEW_BREAKPOINTS);
}

void CViewData::NoteBreakpointsChanged() {
  if (_DetectingBPs)
    _BPsChanged = true;
  else
    _Announce(VIEW_BREAKPOINTS);
}

void CViewData::OnDeviceBPStateChanged() {
  _DetectBPChange();
}

void CViewData::OnDeviceWPStateChanged() {
  _DetectBPChange();
}

void CViewData::OnDeviceTPStateChanged() {
  _DetectBPChange();
}

// A write job of the debugger was processed: the windows hear it through the notice, after
// the data caches dropped what it changed.
void CViewData::OnDeviceWriteAccess(bool IsRegAccess) {
  NoteTargetWritten(IsRegAccess);
}
