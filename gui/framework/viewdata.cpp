// The session's view of the stop.
#include "gui/framework/viewdata.h"

#include "device/CCallStack.h"
#include "device/CDevice.h"
#include "device/coremod.h"
#include "device/targettogui.h"
#include "symbols/symdb.h"

namespace {

const I32 _MAX_DRAINED_EVENTS = 100; // device events delivered per pass of a stack wait

CViewData* _pInstance = nullptr; // the one view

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
  if (Changed) emit FrameSelected(Index);
  if (Announce) p->EvalFrame(Index);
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
  _ScopePC = Addr;
  ELF_SetLocalScope(Addr);
}

// ---- the unwind ----

void CViewData::Unwind() {
  CCallStack* p = _Stack();
  _Unwinding = true;
  p->StartUnwind();
  p->UnwindNextFrame();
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

void CViewData::_OnUnwindComplete() {
  _Unwinding = false;
  if (_StopReady) return;
  _StopReady = true;
  if (GetSelectedFrameIndex() < 0) SelectFrame(0, false);
  emit StopReady(_StopSerial);
}

// ---- the stops ----

// A new stop: frame 0 is selected and in scope at once (from the registers), the frames
// above follow with the unwind.
void CViewData::_BeginStop(U64 PC) {
  ++_StopSerial;
  _StopPC = PC;
  _StopSrcLoc = ELF_GetSrcLoc(PC);
  _StopReady = false;
  _Stack()->SelectFrame(0);
  ApplyLocalScope();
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

void CViewData::OnDeviceDisconnectDone() {
  ++_StopSerial;
  _StopPC = ~0ull;
  _StopSrcLoc = CSrcLoc();
  _StopReady = false;
  _Unwinding = false;
  _Stack()->Clear();
  _Stack()->SelectFrame(0);
  Core::InvalidateFrameRegSet(0, 0);
}
