// Exported functions: instruction trace, its statistics, and the core clock measurement.
#include <cstring>
#include <sstream>

#include "platform/probe/sim_cmd.h"
#include "platform/probe/sim_log.h"
#include "platform/probe/sim_session.h"
#include "platform/probe/yelkin_probe.h"

namespace {

// The blocks that may hold code: flash (and its boot alias) and executable RAM.
std::vector<SIMTRACE_AREA> _CodeAreas(const SIMBOARD* b) {
  std::vector<SIMTRACE_AREA> aArea;
  for (int i = 0; i < b->NumRegions; ++i) {
    const SIMBOARD_REGION& r = b->aRegion[i];
    // Only data RAM is left out; every other kind of region counts as a place for code.
    if (r.Kind != SIMDEV_MEM_RAM_DATA) {
      aArea.push_back({r.Addr, r.Size, 0});
    }
  }
  return aArea;
}

const char* _BadReadArgs(const U32* paItem, U32 NumItems) {
  return paItem == nullptr && NumItems != 0 ? "no buffer for the trace" : nullptr;
}

// Shared by both read functions; sName keeps the name of the exported one in the call. Unlike
// starting, stopping and reading statistics, it requires a halted core.
int _Read(const char* sName, U32* paItem, U32 NumItems, YELKIN_STRACE_TIMESTAMP_INFO* paTs,
          int* pNumTs) {
  // Cleared before anything can fail, so a refused read leaves a count of 0.
  if (pNumTs) {
    *pNumTs = 0;
  }
  return SIMAPI_Call(sName, SIMAPI_NEED_HALTED, _BadReadArgs(paItem, NumItems), [&](SIMAPI& Api) {
    // Timestamps need both pointers and the session setting. They come one per item, so the count
    // equals the items read and paTs needs room for NumItems entries.
    bool WithTs = paTs != nullptr && pNumTs != nullptr && Api.Ses().TraceTimestamps != 0;
    U32 n = SIMTRACE_Read(&Api.Board()->Trace, paItem, NumItems, WithTs ? paTs : nullptr);
    if (WithTs) {
      *pNumTs = (int)n;
    }
    return (int)n;
  });
}

} // namespace

int YELKIN_STRACE_Config(const char* sConfig) {
  SIMAPI Api("STRACE_Config");
  std::stringstream Stream(sConfig ? sConfig : "");
  std::string sCmd;
  // The text is a list of commands separated by commas, run from left to right. The first failure
  // ends the list, while the commands before it stay in effect. A null text runs none and returns
  // 0.
  while (std::getline(Stream, sCmd, ',')) {
    std::string sErr;
    int r = SIMCMD_Exec(Api.Ses(), sCmd, &sErr);
    if (r < 0) {
      return Api.Fail(r, sErr);
    }
  }
  return 0;
}

int YELKIN_STRACE_Start(void) {
  return SIMAPI_Call("STRACE_Start", SIMAPI_NEED_BOARD, [](SIMAPI& Api) {
    SIMBOARD* b = Api.Board();
    // Buffer size and code areas are taken from the session and the board at this moment, so both
    // must be set up before the start.
    SIMTRACE_Start(&b->Trace, Api.Ses().TraceBufferSize, _CodeAreas(b), &b->Ev);
    return 0;
  });
}

int YELKIN_STRACE_Stop(void) {
  return SIMAPI_Call("STRACE_Stop", SIMAPI_NEED_BOARD, [](SIMAPI& Api) {
    SIMTRACE_Stop(&Api.Board()->Trace);
    return 0;
  });
}

int YELKIN_STRACE_Read(U32* paItem, U32 NumItems) {
  return _Read("STRACE_Read", paItem, NumItems, nullptr, nullptr);
}

int YELKIN_STRACE_ReadEx(U32* paItem, U32 NumItems, YELKIN_STRACE_TIMESTAMP_INFO* paTimestamp,
                         int* pNumTimestamps, U32) {
  return _Read("STRACE_ReadEx", paItem, NumItems, paTimestamp, pNumTimestamps);
}

int YELKIN_STRACE_GetInstStats(void* paItem, U32 Addr, U32 NumItems, U32 ItemSize, U32) {
  // The size is checked because the results are copied as 8-byte values straight over the caller's
  // entries.
  const char* sBad = paItem == nullptr                             ? "no buffer for the statistics"
                     : ItemSize != sizeof(YELKIN_STRACE_INST_STAT) ? "entries must have 8 bytes"
                                                                   : nullptr;
  return SIMAPI_Call("STRACE_GetInstStats", SIMAPI_NEED_BOARD, sBad, [&](SIMAPI& Api) {
    std::vector<U64> aOut(NumItems);
    U32 n = SIMTRACE_GetStats(&Api.Board()->Trace, Addr, NumItems, aOut.data());
    // Only the n entries obtained are copied; the rest of the caller's array keeps its old
    // contents.
    memcpy(paItem, aOut.data(), (size_t)n * sizeof(U64));
    return (int)n;
  });
}

int YELKINARM_MeasureCPUSpeedEx(U32 RAMAddr, int, int) {
  return SIMAPI_Call("MeasureCPUSpeedEx", SIMAPI_NEED_HALTED, [&](SIMAPI& Api) {
    const SIMBOARD_REGION* r = SIMBOARD_FindRegion(Api.Board(), RAMAddr);
    // The address is only checked, not used: it must lie in a region that is not flash, and data
    // RAM will do.
    if (r == nullptr || r->Kind == SIMDEV_MEM_FLASH) {
      return Api.Fail(YELKIN_ERR_BAD_ARG,
                      SIMLOG_Format("0x%08X is not inside a RAM area", RAMAddr));
    }
    // Nothing is measured. The clock comes from the device's description, so 168000 kHz is
    // answered as 168000000 Hz.
    return (int)(Api.Board()->pDev->ClockKHz * 1000u);
  });
}
