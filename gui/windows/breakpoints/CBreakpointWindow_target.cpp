// The breakpoint window's target operations: requests turned into device jobs, the pending
// job counter, the restore after a connection, and the device events it answers.
#include <QtGlobal>

#include <cstring>
#include <set>
#include <vector>

#include "core/const.h"
#include "core/log.h"
#include "core/msg.h"
#include "device/CDevice.h"
#include "gui/framework/viewdata.h"
#include "gui/windows/breakpoints/CBreakpointWindow.h"
#include "gui/windows/breakpoints/CBreakpointWindow_priv.h"
#include "symbols/symdb.h"

namespace {

// The sequence numbers of breakpoint jobs this window handed to the device and that have not
// completed. Jobs of the same types others schedule (the device layer's hidden entries, a
// script's direct calls) are not the window's and do not end its update.
std::set<U64> g_PendingJobs;

// The list jobs and the size of one record of their dynamic parameter.
// clang-format off
#define BPWIN_LIST_JOB_LIST(X) \
  X(JT_SET_BPS,   sizeof(U64)) \
  X(JT_CLEAR_BPS, sizeof(U64)) \
  X(JT_SET_WPS,   sizeof(CWatchpoint)) \
  X(JT_CLEAR_WPS, sizeof(CWatchpoint)) \
  X(JT_SET_TPS,   sizeof(TP)) \
  X(JT_CLEAR_TPS, sizeof(TP))
// clang-format on

struct LIST_JOB {
  I32 JobType;    // JOB_TYPES
  U32 RecordSize; // bytes of one address or record
};
#define BPWIN_LIST_JOB_ROW(Type, Size) {Type, (U32)(Size)},
const LIST_JOB _aListJobs[] = {BPWIN_LIST_JOB_LIST(BPWIN_LIST_JOB_ROW)};
#undef BPWIN_LIST_JOB_ROW
static_assert(sizeof(CWatchpoint) == 312, "data breakpoint record of the jobs");

void _WarnTooManyAddrs() {
  char ac[MSG_TEXT_SIZE];
  LOG_Warning(QString::fromUtf8(MSG_Format(MSG_TOO_MANY_DERIVED_BPS, ac, sizeof(ac))));
}

} // namespace

U32 BPWIN_GetListRecordSize(I32 JobType) {
  for (const LIST_JOB& j : _aListJobs) {
    if (j.JobType == JobType) return j.RecordSize;
  }
  return 0;
}

bool BPWIN_IsCountedJob(I32 JobType) {
  return (JobType >= JT_SET_BP && JobType <= JT_CLEAR_ALL_BPS) ||
         (JobType >= JT_SET_WPS && JobType <= JT_CLEAR_ALL_TPS);
}

std::set<U64>& BPWIN_PendingJobs() {
  return g_PendingJobs;
}

I32 CBreakpointWindow::GetPendingJobs() {
  return (I32)g_PendingJobs.size();
}

// Hands a counted job to the device. A job the device refuses never completes, so the
// counter goes back down at once; without a device nothing is counted.
I32 CBreakpointWindow::_Schedule(DEVICE_JOB* pJob) {
  CDevice* pDevice = CDevice::GetIfCreated();
  if (pDevice == nullptr) {
    CDeviceQueue::ReleaseDynParams(pJob);
    return -1;
  }
  const I32 r = pDevice->ScheduleJob(pJob, CDevice::PRIO_DEFAULT);
  if (r >= 0) g_PendingJobs.insert(CDeviceQueue::GetLastScheduledSeqNo());
  return r;
}

// One job with Count records back to back in its dynamic parameter 0; more than a list holds
// is refused with a log line and no job.
I32 CBreakpointWindow::_ScheduleList(I32 JobType, const void* paRecords, I32 Count) {
  if (Count <= 0) return 0;
  if (Count > BPWIN_MAX_JOB_RECORDS) {
    LOG_Warning(QStringLiteral("Breakpoint job not scheduled: %1 records, at most %2.")
                    .arg(Count)
                    .arg((int)BPWIN_MAX_JOB_RECORDS));
    return -1;
  }
  CDevice* pDevice = CDevice::GetIfCreated();
  if (pDevice == nullptr) return -1;
  DEVICE_JOB Job = {};
  Job.JobType = JobType;
  Job.Para0 = (U64)Count;
  const U64 Bytes = (U64)Count * BPWIN_GetListRecordSize(JobType);
  if (pDevice->AllocJobDynParam(&Job, 0, Bytes) >= 0 && Job.apDynPara[0] != nullptr) {
    memcpy(Job.apDynPara[0], paRecords, Bytes);
  }
  return _Schedule(&Job);
}

void CBreakpointWindow::_SetAddrBP(U64 Addr, I32 State, I32 Type) {
  DEVICE_JOB Job = {};
  Job.JobType = JT_SET_BP;
  Job.Para0 = Addr;
  Job.Para1 = (U64)(I64)State;
  Job.Para2 = (U64)(I64)Type;
  _Schedule(&Job);
}

void CBreakpointWindow::SetBPOnSrcLoc(const CSrcLoc& Loc, I32 State, I32 Type) {
  if (!Loc.IsValid()) return;
  const QList<U64> Addrs = GetSrcLocCodeAddrs(Loc);
  if (Addrs.size() > BPWIN_MAX_JOB_RECORDS) return _WarnTooManyAddrs();
  BPModel.SetSrcBP(Loc, State, Type);
  if (Addrs.isEmpty()) {
    Refresh();
    return;
  }
  if (State == BP_STATE_MIXED) {
    CDevice* pDevice = CDevice::GetIfCreated();
    for (U64 a : Addrs) {
      BP e = {};
      if (pDevice != nullptr) pDevice->GetBreakpoint(a, &e);
      _SetAddrBP(a, e.InUse ? (I32)e.State : BP_STATE_OFF, Type);
    }
    return;
  }
  if (Addrs.size() == 1) return _SetAddrBP(Addrs[0], State, Type);
  DEVICE_JOB Job = {};
  Job.JobType = JT_SET_BPS;
  Job.Para0 = (U64)Addrs.size();
  Job.Para1 = (U64)(I64)State;
  Job.Para2 = (U64)(I64)Type;
  CDevice* pDevice = CDevice::GetIfCreated();
  if (pDevice == nullptr) return;
  const U64 Bytes = (U64)Addrs.size() * sizeof(U64);
  if (pDevice->AllocJobDynParam(&Job, 0, Bytes) >= 0 && Job.apDynPara[0] != nullptr) {
    memcpy(Job.apDynPara[0], Addrs.constData(), Bytes);
  }
  _Schedule(&Job);
}

void CBreakpointWindow::SetBPOnAddrAsync(U64 Addr, I32 State, I32 Type) {
  if (State < BP_STATE_OFF || State > BP_STATE_ON_HIDDEN) return;
  _SetAddrBP(Addr, State, Type);
}

void CBreakpointWindow::ClearBPOnSrcLoc(const CSrcLoc& Loc) {
  if (!Loc.IsValid()) return;
  const QList<U64> Addrs = GetSrcLocCodeAddrs(Loc);
  if (Addrs.size() > BPWIN_MAX_JOB_RECORDS) return _WarnTooManyAddrs();
  BPModel.RemoveSrcBP(Loc);
  if (Addrs.isEmpty()) {
    DEVICE_JOB Job = {};
    Job.JobType = JT_CLEAR_BP;
    Job.Para0 = 0xFFFFFFFFull; // no code: a completion still arrives
    _Schedule(&Job);
    return;
  }
  _ScheduleList(JT_CLEAR_BPS, Addrs.constData(), (I32)Addrs.size());
}

I32 CBreakpointWindow::ClearAllBPs() {
  BPModel.RemoveAllSrcBPs();
  KeptUserLines[0].clear();
  DEVICE_JOB Job = {};
  Job.JobType = JT_CLEAR_ALL_BPS;
  return _Schedule(&Job);
}

// Sets every record of the list again. Mode 0: the record's state and Type; 1 enable the
// disabled and mixed ones; 2 disable the enabled and mixed ones; 3 the record's state and its
// permitted type.
void CBreakpointWindow::_SetAgain(const QList<CBreakpoint>& List, I32 Mode, I32 Type) {
  for (const CBreakpoint& b : List) {
    I32 S = b.State, T = Mode == 0 ? Type : b.PermittedImpl;
    if (Mode == 1) {
      if (b.State != BP_STATE_DISABLED && b.State != BP_STATE_MIXED) continue;
      S = BP_STATE_ON;
    } else if (Mode == 2) {
      if (b.State != BP_STATE_ON && b.State != BP_STATE_MIXED) continue;
      S = BP_STATE_DISABLED;
    }
    if (b.Loc.IsValid()) {
      SetBPOnSrcLoc(b.Loc, S, T);
    } else if (Mode == 1 || Mode == 2) {
      _SetAddrBP(b.Addr, S, T);
    } else {
      SetBPOnAddrAsync(b.Addr, S, T);
    }
  }
}

void CBreakpointWindow::EnableAllBPs() {
  _SetAgain(BPModel.GetNonDerivedBPs(), 1, 0);
}

void CBreakpointWindow::DisableAllBPs() {
  _SetAgain(BPModel.GetNonDerivedBPs(), 2, 0);
}

void CBreakpointWindow::ApplyBPTypeToAll(I32 Type) {
  _SetAgain(BPModel.GetNonDerivedBPs(), 0, Type);
}

void CBreakpointWindow::RestoreBPsOnTarget() {
  _SetAgain(BPModel.GetNonDerivedBPs(), 3, 0);
}

void CBreakpointWindow::EditBP(CBreakpoint BP) {
  BPModel.UpdateBP(BP, CDevice::GetIfCreated());
  Refresh();
}

void CBreakpointWindow::SetWatchpointsOnTarget(const QList<CWatchpoint>& List) {
  _ScheduleList(JT_SET_WPS, List.constData(), (I32)List.size());
}

void CBreakpointWindow::ClearWatchpointsOnTarget(const QList<CWatchpoint>& List) {
  _ScheduleList(JT_CLEAR_WPS, List.constData(), (I32)List.size());
}

I32 CBreakpointWindow::ClearAllWatchpointsOnTarget() {
  KeptUserLines[1].clear();
  DEVICE_JOB Job = {};
  Job.JobType = JT_CLEAR_ALL_WPS;
  return _Schedule(&Job);
}

void CBreakpointWindow::EnableAllWPs() {
  for (CWatchpoint w : BPModel.GetWPs()) {
    if (w.State != BP_STATE_DISABLED) continue;
    w.State = BP_STATE_ON;
    SetWatchpointOnTarget(w);
  }
}

void CBreakpointWindow::DisableAllWPs() {
  for (CWatchpoint w : BPModel.GetWPs()) {
    if (w.State != BP_STATE_ON) continue;
    w.State = BP_STATE_DISABLED;
    SetWatchpointOnTarget(w);
  }
}

void CBreakpointWindow::SetTracepointsOnTarget(const QList<TP>& List) {
  _ScheduleList(JT_SET_TPS, List.constData(), (I32)List.size());
}

void CBreakpointWindow::ClearTracepointsOnTarget(const QList<TP>& List) {
  _ScheduleList(JT_CLEAR_TPS, List.constData(), (I32)List.size());
}

I32 CBreakpointWindow::ClearAllTracepointsOnTarget() {
  KeptUserLines[2].clear();
  DEVICE_JOB Job = {};
  Job.JobType = JT_CLEAR_ALL_TPS;
  return _Schedule(&Job);
}

// A tracepoint's state: 1 on, 2 disabled.
void CBreakpointWindow::EnableAllTPs() {
  for (TP t : BPModel.GetTPs()) {
    if (t.State != 2) continue;
    t.State = 1;
    SetTracepointOnTarget(t);
  }
}

void CBreakpointWindow::DisableAllTPs() {
  for (TP t : BPModel.GetTPs()) {
    if (t.State != 1) continue;
    t.State = 2;
    SetTracepointOnTarget(t);
  }
}

// The plug-in keeps no vector-catch state the host can read back: the mask the window last
// wrote is written again.
void CBreakpointWindow::RestoreVectorCatchOnTarget() {
  VCModel.WriteVectorCatchAsync(VectorCatchMask); // not counted
}

void CBreakpointWindow::_Restore() {
  RestoreBPsOnTarget();
  SetWatchpointsOnTarget(BPModel.GetWPs());
  SetTracepointsOnTarget(BPModel.GetTPs());
  RestoreVectorCatchOnTarget();
}

void CBreakpointWindow::Clear() {
  ClearAllBPs();
  ClearAllWatchpointsOnTarget();
  ClearAllTracepointsOnTarget();
}

//
// Device events
//

void CBreakpointWindow::OnDeviceJobProcessed(DEVICE_JOB* pJob) {
  CModelViewWindow::OnDeviceJobProcessed(pJob);
  if (pJob != nullptr && BPWIN_IsCountedJob(pJob->JobType)) g_PendingJobs.erase(pJob->SeqNo);
}

void CBreakpointWindow::OnDeviceConnectDone(I32 ConnectMode) {
  if (ConnectMode == CM_DOWNLOAD_RESET) {
    if (ProgramFilePath.isEmpty()) {
      _Restore();
    } else {
      RestoreAfterDownload = true;
    }
  } else if (ConnectMode == CM_ATTACH || ConnectMode == CM_ATTACH_HALT) {
    _Restore();
  }
  Repaint();
  UpdateActions();
}

void CBreakpointWindow::OnProgramFileDownloaded(QString FilePath) {
  CModelViewWindow::OnProgramFileDownloaded(FilePath);
  if (FilePath.isEmpty() || !RestoreAfterDownload) return;
  RestoreAfterDownload = false;
  _Restore();
}

void CBreakpointWindow::OnDeviceDisconnectDone() {
  CDevice* pDevice = CDevice::GetIfCreated();
  if (pDevice != nullptr) pDevice->ResetBreakpointsAsync();
  Refresh();
  if (TestFlag(WF_CLEAR_ON_DISCONNECT)) Clear();
  Repaint();
  UpdateActions();
}

// Whether the device's lists (without the hidden breakpoints) or the vector catches differ from
// the last call's: the device's events that left them as they were leave the panes unpainted.
bool CBreakpointWindow::_DeviceListsChanged() {
  CDevice* pDevice = CDevice::GetIfCreated();
  QByteArray Lists;
  if (pDevice != nullptr) {
    BP aBP[DEVBP_LIST_SIZE];
    WP aWP[DEVBP_LIST_SIZE];
    TP aTP[DEVBP_LIST_SIZE];
    const int nBP = qBound(0, (int)pDevice->GetBreakpoints(aBP), (int)DEVBP_LIST_SIZE);
    const int nWP = qBound(0, (int)pDevice->GetWatchpoints(aWP), (int)DEVBP_LIST_SIZE);
    const int nTP = qBound(0, (int)pDevice->GetTracepoints(aTP), (int)DEVBP_LIST_SIZE);
    for (int i = 0; i < nBP; i++) {
      // The hidden breakpoints of steps and runs to a location are not the window's.
      if (aBP[i].State != BP_STATE_ON_HIDDEN) Lists.append((const char*)&aBP[i], sizeof(BP));
    }
    Lists.append((const char*)aWP, nWP * (int)sizeof(WP));
    Lists.append((const char*)aTP, nTP * (int)sizeof(TP));
  }
  Lists.append((const char*)&VectorCatchMask, sizeof(VectorCatchMask));
  if (Lists == m_LastDeviceLists) return false;
  m_LastDeviceLists = Lists;
  return true;
}

// The halt's refresh (Update) runs only when the device's lists changed.
void CBreakpointWindow::OnDeviceHaltDone(U64 NewPC, I32 HaltReason) {
  m_InHalt = true;
  CModelViewWindow::OnDeviceHaltDone(NewPC, HaltReason);
  m_InHalt = false;
  if (_DeviceListsChanged()) Refresh();
}

void CBreakpointWindow::OnDeviceStepped(U64 NewPC) {
  m_InHalt = true;
  CModelViewWindow::OnDeviceStepped(NewPC);
  m_InHalt = false;
}

void CBreakpointWindow::OnDeviceSetExecStateDone(U64 PC, U8 StatusPC, U64 SP, U8 StatusSP) {
  m_InHalt = true;
  CModelViewWindow::OnDeviceSetExecStateDone(PC, StatusPC, SP, StatusSP);
  m_InHalt = false;
}

void CBreakpointWindow::OnDeviceResetDone(U64 NewPC, I32 ResetMode) {
  CModelViewWindow::OnDeviceHaltDone(NewPC, 0);
  CDevice* pDevice = CDevice::GetIfCreated();
  if (pDevice != nullptr) pDevice->ResetBreakpointsAsync();
  (void)ResetMode;
  RestoreVectorCatchOnTarget();
  UpdateActions();
}

// The device waits halted at a conditional breakpoint: halt (bit 0 set) or continue.
void CBreakpointWindow::OnDeviceEvalBPCondition(U64 Addr) {
  CDevice* pDevice = CDevice::GetIfCreated();
  if (pDevice == nullptr) return;
  bool Halt = true;
  CBreakpoint b = GetBPByAddr(Addr);
  if (b.IsDerived) {
    // The condition lives in the source-location breakpoint of the address's line.
    for (const CSrcLoc& l : ELF_GetSrcLocs(Addr)) {
      const CBreakpoint s = GetBPBySrcLoc(l);
      if (s.Loc.IsValid()) {
        const U64 Hits = b.HitCount;
        const I32 State = b.State;
        b = s;
        b.HitCount = Hits;
        b.State = State;
        break;
      }
    }
  }
  if (b.HoldsSomething() && b.State == BP_STATE_ON) {
    CViewData::GetInstance()->ApplyConditionScope(Addr);
    BP e = {};
    pDevice->GetBreakpoint(Addr, &e);
    b.HitCount = e.InUse ? e.HitCount : 0;
    Halt = b.IsHitExamined() && b.IsTaskMatch() && b.EvalCondition();
    CBreakpoint Kept = b.Loc.IsValid() ? GetBPBySrcLoc(b.Loc) : GetBPByAddr(Addr);
    Kept.LastCondValue = b.LastCondValue;
    BPModel.KeepBP(Kept);
  }
  pDevice->NotifyCondAnswer(Halt ? (Addr | 1) : (Addr & ~1ULL));
}

// The device's break-, trace- and watchpoint notices reach the lists through the view, which
// announces the change to every window once.
void CBreakpointWindow::RefreshIfChanged() {
  if (_DeviceListsChanged()) Refresh();
}

void CBreakpointWindow::OnDeviceWriteAccess(bool) {
  if (_DeviceListsChanged()) Refresh();
}
