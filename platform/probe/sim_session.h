// SIMSES_: the library's session state (probe selection, open, connection, the chosen
// device, options of the text commands) and SIMAPI, the frame every exported function runs
// in: it holds the API lock, checks what the call needs, acquires the board and reports a
// refusal as one error line.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/types.h"
#include "platform/probe/sim_board.h"

struct SIMSES_LOADER {
  U64 BankAddr;      // bank base address
  std::string sName; // loader name
};

struct SIMSES {
  std::mutex ApiLock;       // serialises the exported functions
  bool ProbeSelected;       // the simulated probe was selected
  bool IsOpen;              // YELKINARM_Open succeeded
  bool IsConnected;         // YELKINARM_Connect succeeded
  bool Lost;                // SimLoseConnection until the next Open
  int DeviceIndex;          // device chosen with device=, -1 none
  SIMBOARD* pBoard;         // the board, created by the first Connect
  bool SupplyOff;           // SupplyPower=0
  U32 SpeedKHz;             // interface speed, stored and echoed
  bool SoftBPs;             // EnableSoftBPs(1)
  bool HideDeviceSelection; // HideDeviceSelection=1
  int PacePercent;          // SimPace
  bool FastPath;            // SimFastPath: blocks run without per-instruction hooks
  int Bma;                  // SimBMA: 0 refuse, 1 background, 2 halt around
  U32 TraceBufferSize;      // SimTraceBufferSize
  bool StreamingTrace;      // SimStreamingTrace: instruction statistics reported as capable
  U32 QBXAddr;              // SetQBXAddr, 0 none
  std::vector<std::pair<U32, U32>> aQBXRanges; // SetQBXSearchRanges {start, size}
  U32 QBXFound;                                // control block found last, 0 none
  int TraceSource;                             // SelectTraceSource
  int TraceTimestamps;                         // TRACE_SetEnableTimestamps
  int PortWidth;                               // PortWidth
  std::vector<SIMSES_LOADER> aLoaders;         // DEVICE_SelectLoader
  bool WarnedScanChain;                        // the warning of this connection was given
  bool InScript;                               // a ScriptFile= is being run
};

SIMSES& SIMSES_Get();

// What an exported function needs before its body runs.
enum SIMAPI_NEED {
  SIMAPI_NEED_BOARD,  // SIMAPI::NeedBoard
  SIMAPI_NEED_PROBE,  // SIMAPI::NeedProbe
  SIMAPI_NEED_HALTED, // SIMAPI::NeedHalted
  SIMAPI_NEED_ACCESS  // SIMAPI::NeedAccess
};

class SIMAPI {
public:
  explicit SIMAPI(const char* sName);
  ~SIMAPI();
  SIMAPI(const SIMAPI&) = delete;
  SIMAPI& operator=(const SIMAPI&) = delete;

  // Writes "<name>: <why>" to the error handler and returns Code.
  int Fail(int Code, const std::string& sWhy);
  // Connected board, powered and reachable, acquired; negative code after a line otherwise.
  int NeedBoard();
  // Connected board, acquired, whether its supply is on or off (the probe's own streams).
  int NeedProbe();
  // As NeedBoard, and the core halted.
  int NeedHalted();
  // As NeedBoard; while the core runs, background access must be allowed.
  int NeedAccess();
  // One of the four above.
  int Need(SIMAPI_NEED What);
  SIMBOARD* Board() { return m_pBoard; }
  SIMSES& Ses() { return m_Ses; }

private:
  SIMSES& m_Ses;
  std::lock_guard<std::mutex> m_Lock;
  const char* m_sName;
  SIMBOARD* m_pBoard;
};

// The call prologue of an exported function that works on the board: takes the API lock,
// refuses a bad argument (sBadArg, when not null: the error line's text) and then what Need
// does not meet, each with one error line and its negative code, and otherwise returns
// Body(Api).
template <typename F>
int SIMAPI_Call(const char* sName, SIMAPI_NEED Need, const char* sBadArg, F&& Body) {
  SIMAPI Api(sName);
  if (sBadArg) {
    return Api.Fail(YELKIN_ERR_BAD_ARG, sBadArg);
  }
  int r = Api.Need(Need);
  return r < 0 ? r : Body(Api);
}
template <typename F> int SIMAPI_Call(const char* sName, SIMAPI_NEED Need, F&& Body) {
  return SIMAPI_Call(sName, Need, nullptr, static_cast<F&&>(Body));
}

// Reports the error lines the target thread left (API lock held, board acquired).
void SIMSES_FlushBoardErrors(SIMBOARD* b);
