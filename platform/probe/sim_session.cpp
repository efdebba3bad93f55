/*
 * Keeps the library's one session object and implements the frame around exported calls.
 * Constructing a SIMAPI takes the API lock, a Need method then checks the session and acquires the
 * board, and the destructor reports the board's pending errors and releases it. m_pBoard is set
 * only while this frame holds the board, and both the Need methods and the destructor go by it.
 */
#include "platform/probe/sim_session.h"

#include "platform/probe/sim_log.h"

namespace {

struct SIMSES_HOLDER {
  SIMSES Ses;
  SIMSES_HOLDER() {
    Ses.ProbeSelected = false;
    Ses.IsOpen = false;
    Ses.IsConnected = false;
    Ses.Lost = false;
    Ses.DeviceIndex = -1;
    Ses.pBoard = nullptr;
    Ses.SupplyOff = false;
    Ses.SpeedKHz = 4000;
    Ses.SoftBPs = false;
    Ses.HideDeviceSelection = false;
    Ses.PacePercent = 100;
    Ses.FastPath = true;
    Ses.Bma = 1;
    Ses.TraceBufferSize = 1u << 20;
    Ses.StreamingTrace = true;
    Ses.QBXAddr = 0;
    Ses.QBXFound = 0;
    Ses.TraceSource = 0;
    Ses.TraceTimestamps = 0;
    Ses.PortWidth = 4;
    Ses.WarnedScanChain = false;
    Ses.InScript = false;
  }
  // Library unload stops the target thread.
  ~SIMSES_HOLDER() { SIMBOARD_Destroy(Ses.pBoard); }
};

} // namespace

SIMSES& SIMSES_Get() {
  static SIMSES_HOLDER Holder;
  return Holder.Ses;
}

void SIMSES_FlushBoardErrors(SIMBOARD* b) {
  for (const std::string& s : SIMBOARD_TakeErrors(b)) {
    SIMLOG_Error(s);
  }
}

// m_Ses is declared before m_Lock, so the reference is bound before its mutex is locked. The mutex
// is not recursive: a thread must not create a second SIMAPI while one is alive.
SIMAPI::SIMAPI(const char* sName)
    : m_Ses(SIMSES_Get()), m_Lock(m_Ses.ApiLock), m_sName(sName), m_pBoard(nullptr) {}

// The body runs before m_Lock is destroyed, so the board is flushed and released with the API lock
// still held.
SIMAPI::~SIMAPI() {
  if (m_pBoard) {
    SIMSES_FlushBoardErrors(m_pBoard);
    SIMBOARD_Release(m_pBoard);
  }
}

int SIMAPI::Fail(int Code, const std::string& sWhy) {
  SIMLOG_Error(std::string(m_sName) + ": " + sWhy);
  return Code;
}

int SIMAPI::NeedProbe() {
  // Already acquired by an earlier check in this call; a second acquire would have no matching
  // release.
  if (m_pBoard) {
    return 0;
  }
  if (!m_Ses.IsOpen) {
    return Fail(YELKIN_ERR_NOT_CONNECTED, "probe not open");
  }
  if (m_Ses.Lost) {
    return Fail(YELKIN_ERR_NO_SUPPLY, "connection to the probe lost");
  }
  if (!m_Ses.IsConnected || m_Ses.pBoard == nullptr) {
    return Fail(YELKIN_ERR_NOT_CONNECTED, "not connected");
  }
  if (!SIMBOARD_Acquire(m_Ses.pBoard)) {
    return Fail(YELKIN_ERR_FAILED, "the simulated core did not stop within 1 s");
  }
  m_pBoard = m_Ses.pBoard;
  return 0;
}

int SIMAPI::NeedBoard() {
  if (m_pBoard) {
    return 0;
  }
  int r = NeedProbe();
  if (r == 0 && SIMBOARD_GetState(m_pBoard) == SIMBOARD_OFF) {
    // Clearing the pointer keeps the destructor from releasing the board a second time.
    SIMBOARD_Release(m_pBoard);
    m_pBoard = nullptr;
    return Fail(YELKIN_ERR_NO_SUPPLY, "target has no supply");
  }
  return r;
}

int SIMAPI::NeedHalted() {
  int r = NeedBoard();
  if (r < 0) {
    return r;
  }
  // A refusal here leaves the board acquired; the destructor releases it.
  if (SIMBOARD_GetState(m_pBoard) != SIMBOARD_HALTED) {
    return Fail(YELKIN_ERR_NOT_HALTED, "target is running");
  }
  return 0;
}

int SIMAPI::NeedAccess() {
  int r = NeedBoard();
  if (r < 0) {
    return r;
  }
  if (m_Ses.Bma == 0 && SIMBOARD_GetState(m_pBoard) != SIMBOARD_HALTED) {
    return Fail(YELKIN_ERR_NOT_HALTED, "target is running and background access is off");
  }
  return 0;
}

int SIMAPI::Need(SIMAPI_NEED What) {
  switch (What) {
  case SIMAPI_NEED_HALTED:
    return NeedHalted();
  case SIMAPI_NEED_ACCESS:
    return NeedAccess();
  case SIMAPI_NEED_PROBE:
    return NeedProbe();
  default:
    return NeedBoard();
  }
}
