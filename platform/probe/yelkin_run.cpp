// Exported functions: run control, breakpoints, data events, trace events, and our register,
// halt and option additions.
#include <strings.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/probe/sim_cmd.h"
#include "platform/probe/sim_log.h"
#include "platform/probe/sim_notify.h"
#include "platform/probe/sim_session.h"
#include "platform/probe/yelkin_probe.h"

namespace {

// Implementation flags for a breakpoint at Addr, 0 when no unit may take it.
U32 _ChooseBpImpl(SIMAPI& Api, U32 Addr, U32 TypeFlags) {
  // Hardware units are tried first. With NumFPB at 6 and six hardware breakpoints set, 6 < 6
  // fails: a request that also carries the software flag goes on to the tests below, while a
  // hardware-only one gets 0.
  SIMBOARD* b = Api.Board();
  if ((TypeFlags & YELKINARM_BP_TYPE_HW) && SIMEV_CountHwBps(&b->Ev) < b->pDev->NumFPB) {
    return YELKINARM_BP_IMP_HW;
  }
  if (!(TypeFlags & YELKINARM_BP_TYPE_SW) || !Api.Ses().SoftBPs) {
    return 0;
  }
  // A software breakpoint depends on the kind of memory, so an address in no region or in data RAM
  // is refused. Flash gets its own flag and every other kind counts as RAM.
  const SIMBOARD_REGION* r = SIMBOARD_FindRegion(b, Addr);
  if (r == nullptr || r->Kind == SIMDEV_MEM_RAM_DATA) {
    return 0;
  }
  return r->Kind == SIMDEV_MEM_FLASH ? YELKINARM_BP_IMP_SW_FLASH : YELKINARM_BP_IMP_SW_RAM;
}

// The refusal text for missing register arrays, null when both are there.
const char* _BadRegArgs(const void* paIdx, const void* paVal) {
  // Only these two arrays are required; the status array is optional and is tested where it is
  // filled.
  return paIdx == nullptr || paVal == nullptr ? "no register index or value array" : nullptr;
}

} // namespace

int YELKINARM_Reset(void) {
  return SIMAPI_Call("Reset", SIMAPI_NEED_BOARD, [](SIMAPI& Api) {
    SIMBOARD_Reset(Api.Board());
    return 0;
  });
}

int YELKINARM_Halt(void) {
  return SIMAPI_Call("Halt", SIMAPI_NEED_BOARD, [](SIMAPI& Api) {
    // The 0 below says the request was passed on, not that the target has stopped;
    // YELKINARM_IsHalted tells that.
    SIMBOARD_HaltRequest(Api.Board());
    return 0;
  });
}

namespace {

// What a probe's round trip takes at the least: a host that polls a running target without
// pause then leaves the target thread its core.
const auto kRunningPollPause = std::chrono::microseconds(20);

// Returns 1 for halted, 0 for running, or an error code. The session fields are tested here first,
// so pBoard is known to be set before its state is read.
int _IsHalted() {
  SIMAPI Api("IsHalted");
  SIMSES& Ses = Api.Ses();
  if (!Ses.IsOpen || !Ses.IsConnected || Ses.pBoard == nullptr) {
    return YELKIN_ERR_NOT_CONNECTED;
  }
  // Read once, so that the off test and the halted test judge the same value even if the target
  // thread changes the state in between.
  int State = SIMBOARD_GetState(Ses.pBoard);
  if (Ses.Lost || State == SIMBOARD_OFF) {
    return YELKIN_ERR_NO_SUPPLY;
  }
  if (State != SIMBOARD_HALTED) {
    return 0;
  }
  Api.NeedBoard(); // a parked board: cheap; its error lines go out when Api ends
  return 1;
}

} // namespace

// The work sits in a helper so that its SIMAPI object is destroyed before the pause; sleeping
// while it lived would hold up other callers. Only a running target costs the 20 microseconds, as
// halted and error results return at once.
int YELKINARM_IsHalted(void) {
  int Result = _IsHalted();
  if (Result == 0) {
    std::this_thread::sleep_for(kRunningPollPause); // outside the API lock
  }
  return Result;
}

int YELKINARM_GoEx(U32 MaxInsts, U32) {
  return SIMAPI_Call("GoEx", SIMAPI_NEED_BOARD, [&](SIMAPI& Api) {
    SIMBOARD_Go(Api.Board(), MaxInsts);
    return 0;
  });
}

int YELKINARM_Step(void) {
  // Stepping needs a halted target, whereas GoEx asks only for the board.
  return SIMAPI_Call("Step", SIMAPI_NEED_HALTED, [](SIMAPI& Api) {
    SIMBOARD_Step(Api.Board());
    return 0;
  });
}

// Returns the handle, or 0 both when nothing is set at Addr and when the board can't be used, so 0
// alone doesn't tell the two apart.
int YELKINARM_FindBP(U32 Addr) {
  SIMAPI Api("FindBP");
  if (!Api.Ses().IsConnected || Api.NeedBoard() < 0) {
    return 0;
  }
  // Bit 0 marks Thumb code and isn't part of the location. SetBPEx_64 clears it as well, so
  // 0x08000101 finds the breakpoint stored at 0x08000100.
  SIMEV_BP* pBp = SIMEV_FindBp(&Api.Board()->Ev, Addr & ~1u);
  return pBp ? (int)pBp->Handle : 0;
}

int YELKIN_SetBPEx_64(U64 Addr, U32 TypeFlags) {
  SIMAPI Api("SetBPEx_64");
  // Must come before the cast to 32 bits, which would turn 0x100000010 into 0x10 and set a
  // breakpoint at the wrong place.
  if (Addr > 0xFFFFFFFFull) {
    Api.Fail(YELKIN_ERR_MEMORY,
             SIMLOG_Format("address 0x%llX is above 4 GiB", (unsigned long long)Addr));
    return 0;
  }
  if (Api.NeedBoard() < 0) {
    return 0;
  }
  U32 a = (U32)Addr & ~1u;
  SIMEV* pEv = &Api.Board()->Ev;
  // Removing the old entry before choosing keeps one breakpoint per address and frees its unit.
  // Even with all hardware units taken, an address that holds one can thus be set again in
  // hardware.
  SIMEV_BP* pOld = SIMEV_FindBp(pEv, a);
  if (pOld) {
    SIMEV_RemoveBp(pEv, pOld->Handle); // set again with the new type
  }
  U32 Imp = _ChooseBpImpl(Api, a, TypeFlags);
  if (Imp == 0) {
    Api.Fail(YELKIN_ERR_NO_RESOURCE,
             SIMLOG_Format("no breakpoint unit of type 0x%08X left for 0x%08X", TypeFlags, a));
    return 0;
  }
  return (int)SIMEV_AddBp(pEv, a, TypeFlags, Imp);
}

int YELKINARM_ClrBPEx(U32 Handle) {
  return SIMAPI_Call("ClrBPEx", SIMAPI_NEED_BOARD, [&](SIMAPI& Api) {
    if (Handle == YELKINARM_HANDLE_ALL) {
      SIMEV_RemoveAllBps(&Api.Board()->Ev);
      return 0;
    }
    if (!SIMEV_RemoveBp(&Api.Board()->Ev, Handle)) {
      return Api.Fail(YELKIN_ERR_BAD_ARG, SIMLOG_Format("no breakpoint with handle %u", Handle));
    }
    return 0;
  });
}

// Every successful call returns the number of breakpoints. A null pInfo asks for just that, Index
// -1 looks up the handle the caller put in pInfo, and other values count from 0: with three
// breakpoints, 2 is the last and 3 fails.
int YELKINARM_GetBPInfoEx(int Index, YELKINARM_BP_INFO* pInfo) {
  return SIMAPI_Call("GetBPInfoEx", SIMAPI_NEED_BOARD, [&](SIMAPI& Api) {
    std::vector<SIMEV_BP>& aBp = Api.Board()->Ev.aBp;
    if (pInfo == nullptr) {
      return (int)aBp.size();
    }
    const SIMEV_BP* pBp = nullptr;
    if (Index == -1) {
      pBp = SIMEV_FindBpByHandle(&Api.Board()->Ev, pInfo->Handle);
    } else if (Index >= 0 && (size_t)Index < aBp.size()) {
      pBp = &aBp[(size_t)Index];
    }
    if (pBp == nullptr) {
      return Api.Fail(YELKIN_ERR_BAD_ARG,
                      SIMLOG_Format("no breakpoint %d (handle %u)", Index, pInfo->Handle));
    }
    SIMEV_FillBpInfo(*pBp, pInfo);
    return (int)aBp.size();
  });
}

int YELKINARM_SetDataEvent(const YELKINARM_DATA_EVENT* pEvent, U32* pHandle) {
  // The null test comes first so that Type is read only from a real event. The lambda dereferences
  // pEvent untested and so relies on the refusal text stopping the call.
  bool Bad = pEvent == nullptr || pEvent->Type != YELKINARM_DE_TYPE_ADDR;
  return SIMAPI_Call("SetDataEvent", SIMAPI_NEED_BOARD, Bad ? "not an address data event" : nullptr,
                     [&](SIMAPI& Api) {
                       int Units = Api.Board()->pDev->NumDWT;
                       // The number of comparators is passed as the limit, and handle 0 means that
                       // none was free.
                       U32 Handle = SIMEV_AddDe(&Api.Board()->Ev, *pEvent, Units);
                       if (Handle == 0) {
                         return Api.Fail(YELKIN_ERR_NO_RESOURCE,
                                         SIMLOG_Format("all %d data comparators in use", Units));
                       }
                       if (pHandle) {
                         *pHandle = Handle;
                       }
                       return 0;
                     });
}

int YELKINARM_ClrDataEvent(U32 Handle) {
  return SIMAPI_Call("ClrDataEvent", SIMAPI_NEED_BOARD, [&](SIMAPI& Api) {
    if (Handle == YELKINARM_HANDLE_ALL) {
      Api.Board()->Ev.aDe.clear();
      return 0;
    }
    if (!SIMEV_RemoveDe(&Api.Board()->Ev, Handle)) {
      return Api.Fail(YELKIN_ERR_BAD_ARG, SIMLOG_Format("no data event with handle %u", Handle));
    }
    return 0;
  });
}

// Here -1 asks for the count and leaves pInfo untouched, unlike in GetBPInfoEx. With two events,
// indexes 0 and 1 fill the record and return 2.
int YELKINARM_GetWPInfoEx(int Index, YELKINARM_WP_INFO* pInfo) {
  return SIMAPI_Call("GetWPInfoEx", SIMAPI_NEED_BOARD, [&](SIMAPI& Api) {
    const std::vector<SIMEV_DE>& aDe = Api.Board()->Ev.aDe;
    if (Index == -1 || pInfo == nullptr) {
      return (int)aDe.size();
    }
    if (Index < 0 || (size_t)Index >= aDe.size()) {
      return Api.Fail(YELKIN_ERR_BAD_ARG, SIMLOG_Format("no data event %d", Index));
    }
    SIMEV_FillWpInfo(aDe[(size_t)Index], pInfo);
    return (int)aDe.size();
  });
}

namespace {

// Cmd decides what pData points to: an event to set, a handle to clear, or nothing that is read
// when all are cleared.
int _StraceControl(SIMAPI& Api, U32 Cmd, void* pData) {
  SIMEV* pEv = &Api.Board()->Ev;
  switch (Cmd) {
  case YELKIN_STRACE_CMD_SET_EVENT: {
    const YELKIN_STRACE_EVENT* p = static_cast<const YELKIN_STRACE_EVENT*>(pData);
    if (p == nullptr || p->Op > YELKIN_STRACE_OP_STOP) {
      return Api.Fail(YELKIN_ERR_BAD_ARG, "not a trace event");
    }
    return (int)SIMEV_AddTe(pEv, p->Op, p->Addr);
  }
  case YELKIN_STRACE_CMD_CLR_EVENT: {
    const U32* pHandle = static_cast<const U32*>(pData);
    if (pHandle == nullptr || !SIMEV_RemoveTe(pEv, *pHandle)) {
      return Api.Fail(YELKIN_ERR_BAD_ARG, "no such trace event");
    }
    return 0;
  }
  case YELKIN_STRACE_CMD_CLR_ALL_EVENTS:
    pEv->aTe.clear();
    return 0;
  default:
    return Api.Fail(YELKIN_ERR_BAD_ARG, SIMLOG_Format("unknown command %u", Cmd));
  }
}

} // namespace

int YELKIN_STRACE_Control(U32 Cmd, void* pData) {
  return SIMAPI_Call("STRACE_Control", SIMAPI_NEED_BOARD,
                     [&](SIMAPI& Api) { return _StraceControl(Api, Cmd, pData); });
}

// A register that can't be read doesn't end the loop or change the result. If the second of three
// fails, paStatus holds 0, 1, 0 and the call still returns 0, so a caller without paStatus can't
// see it.
int YELKINSIM_ReadRegs(const U32* paRegIndex, U64* paValue, U8* paStatus, U32 NumRegs) {
  return SIMAPI_Call("ReadRegs", SIMAPI_NEED_HALTED, _BadRegArgs(paRegIndex, paValue),
                     [&](SIMAPI& Api) {
                       for (U32 i = 0; i < NumRegs; ++i) {
                         bool Ok = SIMBOARD_ReadReg(Api.Board(), paRegIndex[i], &paValue[i]);
                         if (paStatus) {
                           paStatus[i] = Ok ? 0 : 1;
                         }
                       }
                       return 0;
                     });
}

int YELKINSIM_WriteRegs(const U32* paRegIndex, const U64* paValue, U8* paStatus, U32 NumRegs) {
  return SIMAPI_Call("WriteRegs", SIMAPI_NEED_HALTED, _BadRegArgs(paRegIndex, paValue),
                     [&](SIMAPI& Api) {
                       for (U32 i = 0; i < NumRegs; ++i) {
                         // Registers are written one by one with no rollback: those before and
                         // after a refused one keep their new values.
                         bool Ok = SIMBOARD_WriteReg(Api.Board(), paRegIndex[i], paValue[i]);
                         if (paStatus) {
                           paStatus[i] = Ok ? 0 : 1;
                         }
                       }
                       return 0;
                     });
}

int YELKINSIM_GetHaltInfo(YELKINSIM_HALT_INFO* pInfo) {
  return SIMAPI_Call("GetHaltInfo", SIMAPI_NEED_BOARD, pInfo ? nullptr : "no record",
                     [&](SIMAPI& Api) {
                       *pInfo = Api.Board()->Halt;
                       // The halt record describes a stop, so for a target that isn't halted the
                       // copy is wiped. The size goes in again after memset, and Cycles takes the
                       // board's current count.
                       if (SIMBOARD_GetState(Api.Board()) != SIMBOARD_HALTED) {
                         memset(pInfo, 0, sizeof(*pInfo));
                         pInfo->SizeOfStruct = sizeof(*pInfo);
                         pInfo->Cycles = Api.Board()->Cycles;
                       }
                       return 0;
                     });
}

int YELKINSIM_GetCycles(U64* pCycles) {
  // Asks for access only, not for the halted target that register reads need.
  return SIMAPI_Call("GetCycles", SIMAPI_NEED_ACCESS, pCycles ? nullptr : "no result",
                     [&](SIMAPI& Api) {
                       *pCycles = Api.Board()->Cycles;
                       return 0;
                     });
}

int YELKINSIM_SetOption(const char* sName, I64 Value) {
  SIMAPI Api("SetOption");
  // The prefix test ignores case and keeps other commands from reaching SIMCMD_Exec through this
  // call. A name of simBMA with value 1 is run as "simBMA=1".
  if (sName == nullptr || strncasecmp(sName, "Sim", 3) != 0) {
    return Api.Fail(YELKIN_ERR_BAD_ARG, "not a simulation option");
  }
  std::string sErr;
  int r2 = SIMCMD_Exec(Api.Ses(), SIMLOG_Format("%s=%lld", sName, (long long)Value), &sErr);
  if (r2 < 0) {
    SIMLOG_Error(sErr);
  }
  // Passed on as it came, so a result above 0 reaches the caller too.
  return r2;
}

// Creates no SIMAPI object and so checks for neither a session nor a board; the result is always
// 0.
int YELKINSIM_SetHaltNotify(YELKINSIM_HALT_NOTIFY* pfNotify, void* pContext) {
  SIMNOTIFY_Set(pfNotify, pContext);
  return 0;
}
