// The device's breakpoint, data breakpoint (watchpoint) and tracepoint lists and their
// probe counterparts (code breakpoints, data events, trace events), the flash-download save
// and restore, and the vector catch through the core plug-in.
#include <cstring>

#include <QString>

#include "core/coreif.h"
#include "core/log.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/devexec.h"
#include "device/probeif.h"

namespace {

// The table records the addresses where a hidden request switched on a breakpoint that was
// disabled. Slots are filled from the front and all freed together in ClearAllBreakpoints(State),
// so no entry follows a free slot.
constexpr U64 _FREE_SLOT = ~0ull; // a free slot of the hidden-over-disabled table

// Probe type flags of a requested breakpoint type.
U32 _BPTypeFlags(I32 Type) {
  switch (Type) {
  case BP_TYPE_ANY:
    return YELKINARM_BP_TYPE_ANY;
  case BP_TYPE_HARD:
    return YELKINARM_BP_TYPE_HW;
  default:
    return YELKINARM_BP_TYPE_SW;
  }
}

// The core's breakpoint mode for an address, -1 when the core plug-in gives none.
I32 _BPMode(U64 Addr) {
  const CORE_PLUGIN_API* pAPI = Core::GetPluginAPI();
  if (pAPI == nullptr || pAPI->pfBPTypeBits == nullptr) return -1;
  return pAPI->pfBPTypeBits(0, Addr, 0, Addr);
}

BP_TYPES _ImplType(U32 ImpFlags) {
  // The first match wins: a breakpoint flagged both as flash and as pending is reported as flash.
  // With none of the flags set it counts as a hardware breakpoint.
  if (ImpFlags & YELKINARM_BP_IMP_SW_FLASH) return BP_TYPE_FLASH;
  if (ImpFlags & YELKINARM_BP_IMP_SW_RAM) return BP_TYPE_RAM;
  if (ImpFlags & YELKINARM_BP_IMP_HW) return BP_TYPE_HARD;
  if (ImpFlags & YELKINARM_BP_IMP_PENDING) return BP_TYPE_Pending;
  return BP_TYPE_HARD;
}

// Access byte and access mask of a data event for a watchpoint.
U8 _DEAccess(const WP& wp) {
  U8 Access = wp.AccessType == AT_WRITE_ONLY ? YELKINARM_DE_ACCESS_WRITE : 0;
  if (wp.AccessSize == AW_HALF_WORD || wp.AccessSize == AW_WORD) Access += (U8)wp.AccessSize;
  return Access;
}

// Bits set in the mask are left out of the comparison. Write-only gives access WRITE with only
// PRIV masked; read-write gives access 0 with WRITE masked as well, so both directions match.
U8 _DEAccessMask(const WP& wp) {
  U8 Mask = YELKINARM_DE_ACCESS_PRIV;
  if (wp.AccessType == AT_READ_WRITE) Mask += YELKINARM_DE_ACCESS_WRITE;
  if (wp.AccessSize == AW_ANY) Mask += YELKINARM_DE_ACCESS_SIZE_MASK;
  return Mask;
}

YELKINARM_DATA_EVENT _DataEvent(const WP& wp) {
  YELKINARM_DATA_EVENT e;
  memset(&e, 0, sizeof(e));
  e.SizeOfStruct = sizeof(e);
  e.Type = YELKINARM_DE_TYPE_ADDR;
  e.Addr = (U32)wp.Addr;
  e.AddrMask = (U32)wp.AddrMask;
  e.Data = (U32)wp.Value;
  e.DataMask = (U32)wp.ValueMask;
  e.Access = _DEAccess(wp);
  e.AccessMask = _DEAccessMask(wp);
  return e;
}

// Lets 32-bit and 64-bit spellings of a mask compare equal: 0xFFFFFFFF and 0xFFFFFFFFFFFFFFFF both
// become all ones, while 0xF stays 0xF.
U64 _SignExtend32(U64 v) {
  return (U64)(I64)(I32)(U32)v;
}

// Whether a data event of the probe is the one a watchpoint sets.
bool _MatchesEvent(const YELKINARM_WP_INFO& Info, const WP& wp) {
  U64 AddrMask = _SignExtend32(wp.AddrMask);
  if (wp.AccessSize == AW_HALF_WORD) AddrMask |= 1;
  if (wp.AccessSize == AW_WORD) AddrMask |= 3;
  return Info.Addr == (U32)wp.Addr && _SignExtend32(Info.AddrMask) == AddrMask &&
         Info.Access == _DEAccess(wp) && Info.AccessMask == _DEAccessMask(wp) &&
         Info.Data == (U32)wp.Value && _SignExtend32(Info.DataMask) == _SignExtend32(wp.ValueMask);
}

// State and ErrorCode are not part of the key, so enabling or disabling a watchpoint updates its
// entry instead of adding a second one.
bool _SameKey(const WP& a, const WP& b) {
  return a.Addr == b.Addr && a.AddrMask == b.AddrMask && a.Value == b.Value &&
         a.ValueMask == b.ValueMask && a.AccessType == b.AccessType && a.AccessSize == b.AccessSize;
}

YELKIN_STRACE_EVENT _TraceEvent(const TP& tp) {
  YELKIN_STRACE_EVENT e;
  memset(&e, 0, sizeof(e));
  e.SizeOfStruct = sizeof(e);
  e.Op = tp.Op != 0 ? YELKIN_STRACE_OP_STOP : YELKIN_STRACE_OP_START;
  e.Addr = tp.Addr;
  return e;
}

} // namespace

//
// Breakpoint list primitives
//

I32 CDevice::BpListFind(U64 Addr) {
  return BpList.Find(Addr);
}

I32 CDevice::BpListGetInsertPos() {
  return BpList.FirstFree();
}

bool CDevice::BpListOccupied(I32 i) {
  return BpList.IsUsed(i);
}

// An entry already listed keeps its hit count and condition flag.
I32 CDevice::BpListInsert(U64 Addr, I32 State, I32 Type) {
  // ImplType falls back to 0 until UpdateBPImplTypes reads it from the probe again.
  const I32 i = BpList.Put(BpList.Find(Addr), [&](BP& e) {
    e.Addr = Addr;
    e.State = (U32)State;
    e.Type = (U32)Type;
    e.ImplType = 0;
  });
  if (i < 0) LogErrorMsg("breakpoint list full.");
  return i;
}

I32 CDevice::BpListRemove(I32 i) {
  return BpList.Remove(i);
}

//
// Breakpoints
//

// Removes the probe's breakpoint at an address, leaving the list alone; 0, or -1 when the
// probe refused.
I32 CDevice::_ClearProbeBP(U64 Addr) {
  if (!IsConnected()) return 0;
  const I32 Handle = YELKIN_CALL(YELKINARM_FindBP, (U32)Addr);
  if (Handle <= 0) return 0;
  return YELKIN_CALL(YELKINARM_ClrBPEx, (U32)Handle) == 0 ? 0 : -1;
}

// The steps of SetBreakpoint; *pDone tells whether the address counts as done.
I32 CDevice::_SetBreakpoint(U64 Addr, I32 State, I32 Type, bool* pDone) {
  *pDone = false;
  // Switching off is a plain removal; the type is not looked at.
  if (State == BP_STATE_OFF) {
    const I32 r = ClearBreakpoint(Addr);
    *pDone = r == 0;
    return r;
  }
  I32 i = BpListFind(Addr);
  // A hidden request must not hide or replace a breakpoint of the user. An enabled one is left as
  // it is; a disabled one is switched on and its address noted, so that
  // ClearAllBreakpoints(BP_STATE_ON_HIDDEN) can disable it again.
  if (State == BP_STATE_ON_HIDDEN && i >= 0) {
    if (BpList[i].State == BP_STATE_ON) return *pDone = true, 0; // the user's one serves
    if (BpList[i].State == BP_STATE_DISABLED) {
      for (U64& Slot : aHiddenOverDisabled) {
        if (Slot == _FREE_SLOT) {
          Slot = Addr;
          break;
        }
      }
      State = BP_STATE_ON;
    }
  }
  if (i < 0 && BpListGetInsertPos() < 0) { // no room: plant nothing the list cannot show
    LogErrorMsg("breakpoint list full.");
    return -1;
  }
  if (IsConnected()) {
    bool Removed = false;
    const bool Planted = YELKIN_CALL(YELKINARM_FindBP, (U32)Addr) > 0;
    // A planted breakpoint stays untouched when it is listed with the same type and is not being
    // disabled; going from hidden to on, for example, changes only the list. One that is planted
    // but not listed is removed and planted anew.
    const bool Keep =
        Planted && State != BP_STATE_DISABLED && i >= 0 && BpList[i].Type == (U32)Type;
    if (Planted && !Keep) {
      // On refusal the list is left unchanged, since the old breakpoint is still planted.
      if (_ClearProbeBP(Addr) < 0) return LogApiCallFailed("SetBreakpoint", true);
      Removed = true;
    }
    if (!Keep && (State == BP_STATE_ON || State == BP_STATE_ON_HIDDEN)) {
      U32 Flags = _BPTypeFlags(Type);
      const I32 Mode = _BPMode(Addr);
      if (Mode >= 0) Flags |= (U32)Mode; // no mode: the requested type stays as asked
      if (YELKIN_CALL(YELKIN_SetBPEx_64, Addr, Flags) == 0) {
        LogApiCallFailed("SetBreakpoint", true);
        // If nothing was removed, the list still tells the truth and the call fails. If the old
        // breakpoint is already gone, as after a change of type, the entry is listed as disabled
        // instead, and the call returns 0 with the address counted as done.
        if (!Removed) return -1;
        State = BP_STATE_DISABLED;
      }
    }
  }
  if (BpListInsert(Addr, State, Type) < 0) return -1;
  *pDone = true;
  return 0;
}

I32 CDevice::SetBreakpoint(U64 Addr, I32 State, I32 Type) {
  bool Done;
  return _SetBreakpoint(Addr, State, Type, &Done);
}

I32 CDevice::SetBreakpoint(const BP& bp) {
  const I32 r = SetBreakpoint(bp.Addr, (I32)bp.State, (I32)bp.Type);
  // Carries over the fields the three-argument form does not take, such as the hit count and the
  // condition flag. InUse is set after the copy so that the caller's value of it does not reach
  // the list.
  BpList.Change(BpListFind(bp.Addr), [&bp](BP& e) {
    e = bp;
    e.InUse = 1;
  });
  return r < 0 ? r : 0;
}

// Returns how many addresses are done, not an error code. A failure does not stop the rest, and an
// address that ended up listed as disabled counts as done.
I32 CDevice::SetBreakpoints(U32 Cnt, const U64* paAddrs, I32 State, I32 Type) {
  if (paAddrs == nullptr) return 0;
  I32 n = 0;
  for (U32 k = 0; k < Cnt; k++) {
    bool Done;
    _SetBreakpoint(paAddrs[k], State, Type, &Done);
    n += Done ? 1 : 0;
  }
  return n;
}

I32 CDevice::ClearBreakpoint(U64 Addr) {
  // The probe comes first: if it refuses, the entry stays listed, because the breakpoint is still
  // planted. An address without a breakpoint gives 0.
  if (_ClearProbeBP(Addr) < 0) return LogApiCallFailed("ClearBreakpoint");
  BpListRemove(BpListFind(Addr));
  return 0;
}

// Returns the number of addresses cleared; those that had no breakpoint count too.
I32 CDevice::ClearBreakpoints(U32 Cnt, const U64* paAddrs) {
  if (paAddrs == nullptr) return 0;
  I32 n = 0;
  for (U32 k = 0; k < Cnt; k++) {
    n += ClearBreakpoint(paAddrs[k]) == 0 ? 1 : 0;
  }
  return n;
}

I32 CDevice::ClearAllBreakpoints() {
  // One call clears the whole probe; the list is emptied only if that succeeded or there is no
  // connection.
  if (IsConnected() && YELKIN_CALL(YELKINARM_ClrBPEx, YELKINARM_HANDLE_ALL) != 0) {
    return LogApiCallFailed("ClearAllBreakpoints");
  }
  BpList.Clear();
  return 0;
}

I32 CDevice::ClearAllBreakpoints(I32 State) {
  I32 Result = 0;
  // Entries are packed from the front, so the first unused one ends the walk. Each restart follows
  // a removal, so the loop ends; an entry the probe refuses is stepped over and makes the result
  // -1. With hidden A, on B, hidden C: A goes, restart, B is passed, C goes, restart, B is passed,
  // end.
  for (I32 i = 0; BpList.IsUsed(i);) {
    if (BpList[i].State != (U32)State) {
      i++;
    } else if (ClearBreakpoint(BpList[i].Addr) == 0) {
      i = 0; // the list has moved
    } else {
      Result = -1, i++;
    }
  }
  if (State != BP_STATE_ON_HIDDEN) return Result;
  // Undoes what _SetBreakpoint did for hidden requests on disabled breakpoints. An entry that was
  // removed or is no longer on is left alone; the slot is freed in either case.
  for (U64& Slot : aHiddenOverDisabled) {
    const I32 i = Slot == _FREE_SLOT ? -1 : BpListFind(Slot);
    if (i >= 0 && BpList[i].State == BP_STATE_ON) {
      SetBreakpoint(Slot, BP_STATE_DISABLED, (I32)BpList[i].Type);
    }
    Slot = _FREE_SLOT;
  }
  return Result;
}

// Only the hit counts go back to zero; the breakpoints stay listed and planted.
I32 CDevice::ResetBreakpoints() {
  BpList.ChangeAll([](BP& e) { e.HitCount = 0; });
  return 0;
}

I32 CDevice::IsHiddenBPSet(U64 Addr) {
  const I32 i = BpListFind(Addr);
  if (i < 0) return 0;
  if (BpList[i].State == BP_STATE_ON_HIDDEN) return 1;
  // An entry that is on may still serve a hidden request, if it was disabled before and its
  // address is in the table.
  if (BpList[i].State != BP_STATE_ON) return 0;
  for (U64 Slot : aHiddenOverDisabled) {
    if (Slot == _FREE_SLOT) break;
    if (Slot == Addr) return 1;
  }
  return 0;
}

I32 CDevice::UpdateBPImplTypes() {
  for (I32 i = 0; i < BpList.Count(); i++) {
    // This value remains when there is no connection, the probe has no breakpoint at the address,
    // or the query fails.
    U32 Impl = BP_TYPE_HARD;
    const I32 Handle = IsConnected() ? YELKIN_CALL(YELKINARM_FindBP, (U32)BpList[i].Addr) : 0;
    if (Handle > 0) {
      YELKINARM_BP_INFO Info;
      memset(&Info, 0, sizeof(Info));
      Info.SizeOfStruct = sizeof(Info);
      // The query passes index -1, so the breakpoint is selected by this handle.
      Info.Handle = (U32)Handle;
      if (YELKIN_CALL(YELKINARM_GetBPInfoEx, -1, &Info) >= 0) Impl = _ImplType(Info.ImpFlags);
    }
    BpList.Change(i, [Impl](BP& e) { e.ImplType = Impl; });
  }
  return 0;
}

// Takes all breakpoints out of the probe but puts the list back, so that it still shows them
// during the download. RestoreBreakpointsAfterFlashDL must follow to plant them again; with an
// empty list the saved count is 0 and it does nothing.
I32 CDevice::ClearBreakpointsBeforeFlashDL() {
  SavedBpCount = BpList.Count();
  if (SavedBpCount <= 0) return 0;
  BpList.SaveAll(aSavedBP);
  ClearAllBreakpoints();
  BpList.Restore(aSavedBP, SavedBpCount);
  return 0;
}

I32 CDevice::RestoreBreakpointsAfterFlashDL() {
  // Works from a copy of the list as it is now, because SetBreakpoint changes the list during the
  // loop. With nothing planted, SetBreakpoint plants each enabled or hidden entry afresh and
  // merely lists the disabled ones.
  BP aCopy[DEVBP_LIST_SIZE];
  BpList.SaveAll(aCopy);
  for (I32 i = 0; i < SavedBpCount && i < DEVBP_LIST_SIZE; i++) {
    if (SetBreakpoint(aCopy[i].Addr, (I32)aCopy[i].State, (I32)aCopy[i].Type) < 0) {
      LogWarnMsg("Failed to restore breakpoint following flash download at address %X",
                 (U32)aCopy[i].Addr);
    }
  }
  // A second call without a new save then restores nothing.
  SavedBpCount = 0;
  return 0;
}

void CDevice::SetSemihostingBP() {
  const U64 Addr = Config.SemihostBPAddr;
  // All ones means that no semihosting address is configured.
  if (Addr == ~0ull) return;
  SetBreakpoint(Addr, BP_STATE_ON_HIDDEN, (I32)SYSVAR_GetInt(VAR_BREAKPOINT_TYPE));
}

//
// Copies for other threads
//

void CDevice::GetBreakpoint(U64 Addr, BP* pOut) {
  BpList.Copy(Addr, pOut);
}

I32 CDevice::GetBreakpoints(BP* paOut) {
  return BpList.CopyUsed(paOut);
}

void CDevice::SetBreakpointHasCondition(U64 Addr, U8 HasCondition) {
  BpList.ChangeAt(Addr, [HasCondition](BP& e) { e.HasCondition = HasCondition; });
}

void CDevice::GetTracepoint(U64 Addr, TP* pOut) {
  TpList.Copy(Addr, pOut);
}

I32 CDevice::GetTracepoints(TP* paOut) {
  return TpList.CopyUsed(paOut);
}

// No size is passed, so the caller must provide room for a full list; _NoteFiredWatchpoints passes
// DEVBP_LIST_SIZE records.
I32 CDevice::GetWatchpoints(WP* paOut) {
  return WpList.CopyUsed(paOut);
}

//
// Watchpoints
//

I32 CDevice::WpListFind(const WP& wp) {
  return WpList.FindIf([&wp](const WP& e) { return _SameKey(e, wp); });
}

I32 CDevice::WpListGetInsertPos() {
  return WpList.FirstFree();
}

bool CDevice::WpListOccupied(I32 i) {
  return WpList.IsUsed(i);
}

I32 CDevice::WpListInsert(const WP& wp) {
  // The whole record is replaced, including State and ErrorCode, unlike BpListInsert, which sets
  // single fields.
  const I32 i = WpList.Put(WpListFind(wp), [&wp](WP& e) { e = wp; });
  if (i < 0) LogWarnMsg("data breakpoint list full");
  return i;
}

I32 CDevice::WpListRemove(I32 i) {
  return WpList.Remove(i);
}

namespace {

// The probe's data events, as it lists them now.
std::vector<YELKINARM_WP_INFO> _ReadProbeDataEvents() {
  std::vector<YELKINARM_WP_INFO> aInfo;
  YELKINARM_WP_INFO Info;
  memset(&Info, 0, sizeof(Info));
  Info.SizeOfStruct = sizeof(Info);
  // Index -1 asks for the number of events. A negative result skips the loop and gives an empty
  // vector.
  const I32 n = YELKIN_CALL(YELKINARM_GetWPInfoEx, -1, &Info);
  for (I32 k = 0; k < n; k++) {
    memset(&Info, 0, sizeof(Info));
    Info.SizeOfStruct = sizeof(Info);
    // An event that cannot be read is left out, so the vector may be shorter than n.
    if (YELKIN_CALL(YELKINARM_GetWPInfoEx, k, &Info) >= 0) aInfo.push_back(Info);
  }
  return aInfo;
}

} // namespace

// Returns the probe's handle of the first matching event, or -1. The probe is asked on every call,
// so a stale handle is never used.
I32 CDevice::_FindDataEvent(const WP& wp) {
  for (const YELKINARM_WP_INFO& Info : _ReadProbeDataEvents())
    if (_MatchesEvent(Info, wp)) return (I32)Info.Handle;
  return -1;
}

// The listed data breakpoints whose probe data event uses a comparator of UnitMask.
void CDevice::_NoteFiredWatchpoints(U32 UnitMask) {
  std::vector<WP> Fired;
  // A mask of 0 leaves Fired empty, which wipes the result of the previous stop. Otherwise one
  // shared bit is enough: UnitMask 0x6 selects an event that uses unit mask 0x2.
  if (UnitMask != 0) {
    std::vector<WP> aWPs(DEVBP_LIST_SIZE);
    const I32 nWPs = GetWatchpoints(aWPs.data());
    for (const YELKINARM_WP_INFO& Info : _ReadProbeDataEvents()) {
      if ((Info.UnitMask & UnitMask) == 0) continue;
      for (I32 i = 0; i < nWPs && i < DEVBP_LIST_SIZE; i++)
        if (_MatchesEvent(Info, aWPs[(size_t)i])) Fired.push_back(aWPs[(size_t)i]);
    }
  }
  // The slow probe queries are finished before the lock is taken, so GetFiredWatchpoints waits
  // only for the swap.
  const std::lock_guard<std::mutex> Lock(_FiredWPMutex);
  _aFiredWP.swap(Fired);
}

// Copies at most MaxCnt records and returns how many. The stored list is kept, so repeated calls
// give the same answer until _NoteFiredWatchpoints replaces it.
I32 CDevice::GetFiredWatchpoints(WP* paOut, I32 MaxCnt) {
  const std::lock_guard<std::mutex> Lock(_FiredWPMutex);
  I32 n = 0;
  for (const WP& wp : _aFiredWP) {
    if (n >= MaxCnt) break;
    paOut[n++] = wp;
  }
  return n;
}

// Writes the outcome into the caller's record, which is then listed, and returns its ErrorCode.
// Offline, the watchpoint is only listed. If a matching event already exists for an enabled
// watchpoint, the probe is not touched.
I32 CDevice::SetWatchpoint(WP* pWP) {
  WP& wp = *pWP;
  if (wp.State == BP_STATE_OFF) return ClearWatchpoint(pWP);
  if (!IsConnected()) return WpListInsert(wp) < 0 ? -1 : 0;
  const I32 h = _FindDataEvent(wp);
  const bool On = wp.State == BP_STATE_ON || wp.State == BP_STATE_ON_HIDDEN;
  if (h < 0 && On) {
    const YELKINARM_DATA_EVENT e = _DataEvent(wp);
    U32 Handle = 0;
    const I32 r = YELKIN_CALL(YELKINARM_SetDataEvent, &e, &Handle);
    // The negative code is kept as unsigned bits and restored by the cast on return: -1 is stored
    // as 0xFFFFFFFF and comes back as -1.
    wp.ErrorCode = r < 0 ? (U32)r : 0;
    if (r < 0) {
      // A watchpoint the probe rejects is still listed, as disabled and with its error code, so
      // that the failure can be shown.
      wp.State = BP_STATE_DISABLED;
      LogWarnMsg("SetWatchpoint: YELKIN API call failed with error code %d", r);
    }
  } else if (h >= 0 && wp.State == BP_STATE_DISABLED) {
    const I32 r = YELKIN_CALL(YELKINARM_ClrDataEvent, (U32)h);
    if (r != 0) {
      wp.ErrorCode = (U32)r;
      LogApiCallFailed("SetWatchpoint");
    }
  }
  WpListInsert(wp);
  return (I32)wp.ErrorCode;
}

namespace {

// The operation on a copy of each of the first Cnt records (at most Limit); the number for
// which it returned true.
template <typename T, typename F> I32 _CountDone(U32 Cnt, const T* pa, U32 Limit, F Op) {
  if (pa == nullptr) return 0;
  I32 n = 0;
  for (U32 k = 0; k < Cnt && k < Limit; k++) {
    // The operations write State, ErrorCode or Handle into their record, which the const input
    // does not allow. Those changes reach the list, not the caller's array.
    T Copy = pa[k];
    n += Op(&Copy) ? 1 : 0;
  }
  return n;
}

} // namespace

I32 CDevice::SetWatchpoints(U32 Cnt, const WP* paWPs) {
  return _CountDone(Cnt, paWPs, DEVBP_LIST_SIZE, [this](WP* p) { return SetWatchpoint(p) == 0; });
}

I32 CDevice::ClearWatchpoint(WP* pWP) {
  const I32 h = IsConnected() ? _FindDataEvent(*pWP) : -1;
  // A watchpoint without a matching event goes straight to the list removal; if the probe refuses,
  // the entry stays listed.
  if (h >= 0 && YELKIN_CALL(YELKINARM_ClrDataEvent, (U32)h) != 0) {
    return LogApiCallFailed("ClearWatchpoint");
  }
  WpListRemove(WpListFind(*pWP));
  return 0;
}

I32 CDevice::ClearWatchpoints(U32 Cnt, const WP* paWPs) {
  return _CountDone(Cnt, paWPs, ~0u, [this](WP* p) { return ClearWatchpoint(p) == 0; });
}

I32 CDevice::ClearAllWatchpoints() {
  if (IsConnected() && YELKIN_CALL(YELKINARM_ClrDataEvent, YELKINARM_HANDLE_ALL) != 0) {
    return LogApiCallFailed("ClearAllWatchpoints");
  }
  WpList.Clear();
  return 0;
}

// Returns the number cleared, not 0 or -1 like its breakpoint counterpart.
I32 CDevice::ClearAllWatchpoints(I32 State) {
  I32 n = 0;
  for (I32 i = 0; i < DEVBP_LIST_SIZE; i++) {
    if (!WpList.IsUsed(i) || WpList[i].State != (U32)State) continue;
    // ClearWatchpoint gets a copy, since it removes the list entry itself.
    WP Copy = WpList[i];
    n += ClearWatchpoint(&Copy) == 0 ? 1 : 0;
  }
  return n;
}

//
// Tracepoints
//

I32 CDevice::TpListFind(U64 Addr) {
  return TpList.Find(Addr);
}

I32 CDevice::TpListGetInsertPos() {
  return TpList.FirstFree();
}

bool CDevice::TpListOccupied(I32 i) {
  return TpList.IsUsed(i);
}

I32 CDevice::TpListInsert(const TP& tp) {
  const I32 i = TpList.Put(TpList.Find(tp.Addr), [&tp](TP& e) { e = tp; });
  if (i < 0) LogWarnMsg("tracepoint list full");
  return i;
}

I32 CDevice::TpListRemove(I32 i) {
  return TpList.Remove(i);
}

// State 0 clears, 2 lists as disabled, anything else enables. Returns the event handle when
// enabled on the probe, 0 when only listed, and -1 on failure, so success is >= 0 and not == 0.
I32 CDevice::SetTracepoint(TP* pTP) {
  TP& tp = *pTP;
  if (tp.State == 0) return ClearTracepoint(pTP);
  if (tp.State == 2) {
    // Disabled: listed without a trace event; an enabled one's event is cleared.
    const I32 i = TpListFind(tp.Addr);
    tp.Handle = -1;
    // The live handle is taken from the list, as the caller's has just been overwritten. Only an
    // entry with State 1 has an event to clear; if clearing fails, that is logged and the
    // tracepoint is listed as disabled all the same.
    I32 Handle = i >= 0 ? TpList[i].Handle : -1;
    if (i >= 0 && TpList[i].State == 1 && IsConnected() &&
        YELKIN_CALL(YELKIN_STRACE_Control, (U32)YELKIN_STRACE_CMD_CLR_EVENT, &Handle) < 0) {
      LOG_Error(QStringLiteral("Yelkin API call failed: clear tracepoint at %1")
                    .arg(QString::number(tp.Addr, 16).toUpper()));
    }
    return TpListInsert(tp) < 0 ? -1 : 0;
  }
  if (!IsConnected()) return TpListInsert(tp) < 0 ? -1 : 0;
  YELKIN_STRACE_EVENT e = _TraceEvent(tp);
  const I32 r = YELKIN_CALL(YELKIN_STRACE_Control, (U32)YELKIN_STRACE_CMD_SET_EVENT, &e);
  if (r < 0) {
    // An older entry at this address is dropped too, so the list does not show a tracepoint the
    // probe refused.
    TpListRemove(TpListFind(tp.Addr));
    LOG_Error(QStringLiteral("Yelkin API call failed: set tracepoint at %1")
                  .arg(QString::number(tp.Addr, 16).toUpper()));
    return -1;
  }
  // Kept in the listed record, because ClearTracepoint needs the handle to clear this one event.
  tp.Handle = r;
  TpListInsert(tp);
  return r;
}

I32 CDevice::SetTracepoints(U32 Cnt, const TP* paTps) {
  return _CountDone(Cnt, paTps, DEVBP_LIST_SIZE, [this](TP* p) { return SetTracepoint(p) >= 0; });
}

I32 CDevice::ClearTracepoint(TP* pTP) {
  TP& tp = *pTP;
  const I32 i = TpListFind(tp.Addr);
  // The last listed tracepoint goes with all trace events; another address touches none.
  const I32 Count = TpList.Count();
  // With one entry listed, its own address clears everything and any other address does nothing.
  // With three listed, only the event of the given one is cleared. With an empty list, the probe's
  // events are cleared as well.
  if (Count <= 1 && (Count == 0 || i >= 0)) return ClearAllTracepoints();
  if (i < 0) return 0;
  // Copied before the removal, since the handle is needed for the probe call below. The entry is
  // gone from the list even when that call fails.
  tp = TpList[i];
  TpListRemove(i);
  if (!IsConnected()) return 0;
  if (YELKIN_CALL(YELKIN_STRACE_Control, (U32)YELKIN_STRACE_CMD_CLR_EVENT, &tp.Handle) < 0) {
    LOG_Error(QStringLiteral("Yelkin API call failed: clear tracepoint at %1")
                  .arg(QString::number(tp.Addr, 16).toUpper()));
    return -1;
  }
  return 0;
}

I32 CDevice::ClearTracepoints(U32 Cnt, const TP* paTps) {
  return _CountDone(Cnt, paTps, ~0u, [this](TP* p) { return ClearTracepoint(p) == 0; });
}

I32 CDevice::ClearAllTracepoints() {
  if (IsConnected()) {
    const I32 r =
        YELKIN_CALL(YELKIN_STRACE_Control, (U32)YELKIN_STRACE_CMD_CLR_ALL_EVENTS, (void*)nullptr);
    if (r != 0) {
      LogApiCallFailed("ClearAllTracepoints");
      // Hands on the probe's own code, which need not be -1, and keeps the list.
      return r;
    }
  }
  TpList.Clear();
  return 0;
}

//
// Vector catch
//

I32 CDevice::WriteVectorCatch(U32 IndexMask) {
  const CORE_PLUGIN_API* pAPI = Core::GetPluginAPI();
  // Both functions of the plug-in must be present, though only the setter is called. A missing
  // plug-in and a failed call end in the same warning and -1.
  if (pAPI != nullptr && pAPI->pfGetVectorCatch != nullptr && pAPI->pfSetVectorCatch != nullptr &&
      pAPI->pfSetVectorCatch(IndexMask) == 0) {
    return 0;
  }
  LogWarnMsg("SetVectorCatch: CORE API call failed");
  return -1;
}

//
// Asynchronous front ends
//

I32 CDevice::SetBreakpointAsync(U64 Addr, I32 State, I32 Type) {
  DEVICE_JOB Job = {};
  Job.JobType = JT_SET_BP;
  // Widening through I64 keeps the sign: -1 travels as all ones and is -1 again after the
  // executor's cast to I32.
  Job.Para0 = Addr, Job.Para1 = (U64)(I64)State, Job.Para2 = (U64)(I64)Type;
  // 0 says only that the job was queued; the breakpoint is set later, by the device thread.
  return ScheduleJob(&Job, PRIO_DEFAULT) < 0 ? -1 : 0;
}

I32 CDevice::SetBreakpointsAsync(U32 Cnt, const U64* paAddrs, I32 State, I32 Type) {
  DEVICE_JOB Job = {};
  Job.JobType = JT_SET_BPS;
  Job.Para0 = Cnt, Job.Para1 = (U64)(I64)State, Job.Para2 = (U64)(I64)Type;
  // The addresses are copied into the job, so the caller's array may go away after the call. The
  // size is computed in 64 bits: 0x20000000 addresses times 8 would wrap to 0 in 32.
  if (SetJobDynParam(&Job, 0, (U64)Cnt * 8, paAddrs) < 0) return -1;
  return ScheduleJob(&Job, PRIO_DEFAULT) < 0 ? -1 : 0;
}

I32 CDevice::ClearBreakpointAsync(U64 Addr) {
  DEVICE_JOB Job = {};
  Job.JobType = JT_CLEAR_BP;
  Job.Para0 = Addr;
  return ScheduleJob(&Job, PRIO_DEFAULT) < 0 ? -1 : 0;
}

I32 CDevice::ResetBreakpointsAsync() {
  DEVICE_JOB Job = {};
  Job.JobType = JT_RESET_BPS;
  return ScheduleJob(&Job, PRIO_DEFAULT) < 0 ? -1 : 0;
}

//
// Job executors
//

namespace {

// The records of a list job (dynamic parameter 0), null when it holds fewer than Cnt.
template <typename T> const T* _Records(const DEVICE_JOB* pJob, U32 Cnt) {
  const U64 Need = (U64)Cnt * sizeof(T);
  // The size must exceed Need, in line with the extra byte that AllocJobDynParam allocates. For
  // three addresses Need is 24: a size of 25 passes, 24 is refused.
  if (pJob->apDynPara[0] == nullptr || pJob->aDynParaSize[0] <= Need) return nullptr;
  return static_cast<const T*>(pJob->apDynPara[0]);
}

// A list job: the operation over the job's records; the number done goes into Result.
template <typename T>
I32 _RunListJob(CDevice* p, DEVICE_JOB* pJob, I32 (CDevice::*pfOp)(U32, const T*)) {
  const T* pa = _Records<T>(pJob, (U32)pJob->Para0);
  if (pa == nullptr) return -1;
  // The job succeeds even if only some of the records were done; the count in Result tells. -1 is
  // returned only for a missing or short parameter.
  pJob->Result = (U64)(I64)(p->*pfOp)((U32)pJob->Para0, pa);
  return 0;
}

// The breakpoint jobs read the implementation types back.
I32 _UpdateImplTypes(CDevice* p, I32 Result) {
  p->UpdateBPImplTypes();
  return Result;
}

} // namespace

I32 DEVEXEC_SetBP(CDevice* p, DEVICE_JOB* pJob) {
  return _UpdateImplTypes(p, p->SetBreakpoint(pJob->Para0, (I32)pJob->Para1, (I32)pJob->Para2));
}

I32 DEVEXEC_SetBPs(CDevice* p, DEVICE_JOB* pJob) {
  const U64* pa = _Records<U64>(pJob, (U32)pJob->Para0);
  if (pa == nullptr) return -1;
  // Called directly rather than through _RunListJob, because the state and type have to go along
  // with the addresses.
  const I32 n = p->SetBreakpoints((U32)pJob->Para0, pa, (I32)pJob->Para1, (I32)pJob->Para2);
  pJob->Result = (U64)(I64)n;
  return _UpdateImplTypes(p, 0);
}

I32 DEVEXEC_ClearBP(CDevice* p, DEVICE_JOB* pJob) {
  return _UpdateImplTypes(p, p->ClearBreakpoint(pJob->Para0));
}

I32 DEVEXEC_ClearBPs(CDevice* p, DEVICE_JOB* pJob) {
  return _UpdateImplTypes(p, _RunListJob<U64>(p, pJob, &CDevice::ClearBreakpoints));
}

I32 DEVEXEC_ClearAllBPs(CDevice* p, DEVICE_JOB*) {
  // The parameter type of DEVEXEC_RunOp picks the overload of ClearAllBreakpoints. No types are
  // read back, as success leaves the list empty.
  return DEVEXEC_RunOp(p, &CDevice::ClearAllBreakpoints);
}

I32 DEVEXEC_ResetBPs(CDevice* p, DEVICE_JOB*) {
  return DEVEXEC_RunOp(p, &CDevice::ResetBreakpoints);
}

I32 DEVEXEC_SetWPs(CDevice* p, DEVICE_JOB* pJob) {
  return _RunListJob<WP>(p, pJob, &CDevice::SetWatchpoints);
}

I32 DEVEXEC_ClearWPs(CDevice* p, DEVICE_JOB* pJob) {
  return _RunListJob<WP>(p, pJob, &CDevice::ClearWatchpoints);
}

I32 DEVEXEC_ClearAllWPs(CDevice* p, DEVICE_JOB*) {
  return DEVEXEC_RunOp(p, &CDevice::ClearAllWatchpoints);
}

I32 DEVEXEC_SetTPs(CDevice* p, DEVICE_JOB* pJob) {
  return _RunListJob<TP>(p, pJob, &CDevice::SetTracepoints);
}

I32 DEVEXEC_ClearTPs(CDevice* p, DEVICE_JOB* pJob) {
  return _RunListJob<TP>(p, pJob, &CDevice::ClearTracepoints);
}

I32 DEVEXEC_ClearAllTPs(CDevice* p, DEVICE_JOB*) {
  // Folds whatever code the probe gave into -1, the failure result of the other executors here.
  return (p->ClearAllTracepoints() == 0) ? 0 : -1;
}

I32 DEVEXEC_WriteVectorCatch(CDevice* p, DEVICE_JOB* pJob) {
  return p->WriteVectorCatch((U32)pJob->Para0);
}
