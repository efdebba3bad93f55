// Task context switching of the RTOS window: a task's registers from the RTOS script or the
// native plug-in become the session view's selected task; the CPU's own context comes back
// when the running task is activated and before a halt or step is processed.
#include <QStringList>
#include <vector>

#include "core/coreif.h"
#include "device/CCallStack.h"
#include "device/CDevice.h"
#include "device/coremod.h"
#include "elf/elfp_loc.h"
#include "gui/framework/viewdata.h"
#include "gui/windows/registers/CRegisterWindow.h"
#include "plugins/CJavaScript.h"
#include "plugins/CJavaScriptManager.h"
#include "plugins/CRTOSWindow.h"
#include "plugins/rtostask.h"

namespace {

// The register set a task's registers are gathered in: of the core register set's size, but
// the window's own. The call stack rebuilds the core register set from the set it is given
// (clearing it first), so the task's registers must not live in that set.
struct TASK_REG_SET {
  std::vector<U64> aValues;
  std::vector<U8> aStatus;
  std::vector<U8> aLoc;
  FRAME_REG_SET Set{};
};

constexpr size_t LOC_SIZE = sizeof(ELF_SYM_LOC); // bytes of one location descriptor

FRAME_REG_SET* _TaskRegSet() {
  static TASK_REG_SET s;
  FRAME_REG_SET* pCore = Core::GetFrameRegSet(0, 0);
  if (pCore == nullptr && Core::AllocFrameRegSet(0, 0) == 0) pCore = Core::GetFrameRegSet(0, 0);
  if (pCore == nullptr || pCore->NumRegs == 0) return nullptr;
  if (s.aValues.size() != pCore->NumRegs) {
    s.aValues.assign(pCore->NumRegs, 0);
    s.aStatus.assign(pCore->NumRegs, 3);
    s.aLoc.assign(pCore->NumRegs * LOC_SIZE, 0);
  }
  s.Set = FRAME_REG_SET{};
  s.Set.NumRegs = pCore->NumRegs;
  s.Set.ValueWidth = 8;
  s.Set.paValue = s.aValues.data();
  s.Set.paStatus = s.aStatus.data();
  s.Set.paLoc = s.aLoc.data();
  return &s.Set;
}

bool _IsRunning() {
  const CDevice* pDevice = CDevice::GetIfCreated();
  return pDevice != nullptr && pDevice->IsConnected() && !pDevice->IsHalted();
}

bool _IsConnected() {
  const CDevice* pDevice = CDevice::GetIfCreated();
  return pDevice != nullptr && pDevice->IsConnected();
}

} // namespace

void CRTOSWindow::ActivateTask(int Row) {
  if (Row < 0) Row = _ActiveRow;
  if (Row == _ActiveRow) {
    _RestoreCpuContext();
    return;
  }
  const int Handle = _TaskHandles.value(Row, 1);
  if (_TaskHandles.contains(Row) && (Handle == 0 || Handle == -1)) {
    _RestoreCpuContext();
    return;
  }
  const U32 TaskId = GetTaskInfo(Row).Id;
  FRAME_REG_SET* pSet = _TaskRegSet();
  I32 Result = _GetTaskRegsFromScript(_SelectedRow, pSet);
  if (Result < 0) Result = _GetTaskRegsFromPlugin(TaskId, pSet);
  if (Result != 0 || _IsRunning()) return;
  CViewData::GetInstance()->SelectTask((I32)TaskId, pSet);
  // Frame 0 is made from the set's PC and SP; the unwind above it runs on.
  const U32 Pc = Core::Info.PCRegIdx, Sp = Core::Info.SPRegIdx;
  if (CDevice* pDevice = CDevice::GetIfCreated();
      pDevice != nullptr && Pc < pSet->NumRegs && Sp < pSet->NumRegs)
    pDevice->SetExecStateAsync(pSet->paValue[Pc], pSet->paStatus[Pc], pSet->paValue[Sp],
                               pSet->paStatus[Sp]);
}

void CRTOSWindow::_SetExecStateFromFrame0() {
  CViewData* pView = CViewData::GetInstance();
  const CCallFrame Frame = pView->GetNumFrames() > 0 ? pView->GetUnwoundFrame(0) : CCallFrame();
  if (CDevice* pDevice = CDevice::GetIfCreated())
    pDevice->SetExecStateAsync(Frame.PC, Frame.StatusPC, Frame.SP, Frame.StatusSP);
}

I32 CRTOSWindow::_GetTaskRegsFromScript(int Row, FRAME_REG_SET* pSet) {
  if (!CJavaScriptManager::GetInstance()->HasScript(JS_TYPE_RTOS)) return -1;
  CJavaScript* pScript = CJavaScriptManager::GetInstance()->GetScript(JS_TYPE_RTOS);
  CJavaScriptRTOS* pRtos = dynamic_cast<CJavaScriptRTOS*>(pScript);
  if (pRtos == nullptr || !pRtos->IsValid()) return -1;
  const int Result = pRtos->SetActiveTask(Row);
  if (Result < 0) return Result;
  if (pSet == nullptr || Core::ClearFrameRegSet(pSet) != 0) return -1;
  const int n = qMin<int>((int)_TaskRegs.size(), (int)pSet->NumRegs);
  for (int i = 0; i < n; i++) {
    pSet->paValue[i] = (U32)_TaskRegs[i];
    pSet->paStatus[i] = 0;
  }
  return 0;
}

I32 CRTOSWindow::_GetTaskRegsFromPlugin(U32 TaskId, FRAME_REG_SET* pSet) {
  if (pSet == nullptr) return -1;
  QList<QStringList> Names;
  if (const CRegisterWindow* pRegs = CRegisterWindow::GetInstance(0)) {
    for (U32 i = 0; i < Core::Info.NumRegs; i++)
      Names << pRegs->GetRegisterNames((int)i);
  }
  return RTOSTASK_GetTaskRegsFromPlugin(TaskId, RTOSTASK_JoinRegNames(Names, Core::Info.NumRegs),
                                        pSet);
}

void CRTOSWindow::_RestoreCpuContext() {
  CViewData* pView = CViewData::GetInstance(); // the call stack with it
  if (_IsConnected()) {
    pView->SelectTask(0, nullptr);
    if (CDevice* pDevice = CDevice::GetIfCreated()) pDevice->SetExecStateAsync(0, 1, 0, 1);
    return;
  }
  if (RTOSTASK_LoadCpuRegsFromCache(_TaskRegSet()) != 0) return;
  // The cached registers as frame 0 of the CPU's own context.
  pView->SelectTask(0, nullptr);
  _SetExecStateFromFrame0();
}

void CRTOSWindow::OnDeviceHaltDone(U64 NewPC, I32 HaltReason) {
  if (CViewData::GetInstance()->GetSelectedTask() != 0) ActivateTask(-1);
  CPluginWindow::OnDeviceHaltDone(NewPC, HaltReason);
  Refresh(false);
}

void CRTOSWindow::OnDeviceStepped(U64 NewPC) {
  if (CViewData::GetInstance()->GetSelectedTask() != 0) ActivateTask(-1);
  CPluginWindow::OnDeviceStepped(NewPC);
  Refresh(false);
}

void CRTOSWindow::OnDebugSnapshotLoaded() {
  ActivateTask(-1);
  CPluginWindow::OnDebugSnapshotLoaded();
}
