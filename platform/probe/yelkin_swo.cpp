// Exported functions: SWO capture of the ITM stimulus ports.
#include "platform/probe/sim_log.h"
#include "platform/probe/sim_session.h"
#include "platform/probe/yelkin_probe.h"

namespace {

// True when SwoHz is one of the speeds the probe offers for CpuHz.
bool _IsCompatible(U32 CpuHz, U32 SwoHz) {
  if (CpuHz == 0 || SwoHz == 0 || SwoHz > SIMSWO_MAX_SPEED_HZ) {
    return false;
  }
  // The speed must be the clock divided by a whole number, with the remainder dropped. For a clock
  // of 10000000 Hz, 3333333 gives d = 3 and divides back to 3333333, so it fits; 3000000 also
  // gives d = 3 but comes back as 3333333 and does not. A speed above the clock gives d = 0.
  U32 d = CpuHz / SwoHz;
  return d != 0 && CpuHz / d == SwoHz;
}

} // namespace

int YELKINARM_SWO_EnableTarget(U32 CPUSpeed, U32 SWOSpeed, int Mode, U32 PortMask) {
  // The speed is judged for mode 0 only, so another mode reaches the body and is answered there as
  // not simulated instead of as a bad speed.
  const char* sBad = Mode != 0 ? nullptr
                     : !_IsCompatible(CPUSpeed, SWOSpeed)
                         ? "the SWO speed is not one the CPU clock allows"
                         : nullptr;
  return SIMAPI_Call("SWO_EnableTarget", SIMAPI_NEED_BOARD, sBad, [&](SIMAPI& Api) {
    SIMBOARD* b = Api.Board();
    if (!b->pDev->ArchV7) {
      return Api.Fail(YELKIN_ERR_NOT_SIMULATED, SIMLOG_Format("%s has no ITM", b->pDev->sName));
    }
    if (Mode != 0) {
      return Api.Fail(YELKIN_ERR_NOT_SIMULATED, "only UART (NRZ) encoding is simulated");
    }
    b->Per.Demcr |= SIMPER_DEMCR_TRCENA;
    b->Per.ItmTcr |= SIMPER_ITM_TCR_ITMENA;
    // The mask replaces the enabled ports; it is not added to those of an earlier call.
    b->Per.ItmTer = PortMask;
    // SWOSpeed is not zero here: other modes have returned above, and for mode 0 _IsCompatible
    // turns zero down.
    b->Swo.Prescaler = CPUSpeed / SWOSpeed;
    SIMSWO_StartCapture(&b->Swo);
    return 0;
  });
}

int YELKINARM_SWO_DisableTarget(U32 PortMask) {
  return SIMAPI_Call("SWO_DisableTarget", SIMAPI_NEED_BOARD, [&](SIMAPI& Api) {
    SIMBOARD* b = Api.Board();
    b->Per.ItmTer &= ~PortMask;
    // Ports are switched off one mask at a time, and capture ends only when the last is gone. With
    // ports 0 and 1 enabled, a mask of 1 leaves capture running.
    if (b->Per.ItmTer == 0) {
      SIMSWO_StopCapture(&b->Swo);
    }
    return 0;
  });
}

int YELKINARM_SWO_Control(U32 Cmd, void* pData) {
  const char* sBad = Cmd != YELKINARM_SWO_CMD_FLUSH ? "unknown SWO command" : nullptr;
  return SIMAPI_Call("SWO_Control", SIMAPI_NEED_BOARD, sBad, [&](SIMAPI& Api) {
    SIMSWO* s = &Api.Board()->Swo;
    // A null pData drops everything captured; otherwise it must point to a U32 that is handed to
    // SIMSWO_Release.
    if (pData == nullptr) {
      SIMSWO_Clear(s);
    } else {
      SIMSWO_Release(s, *static_cast<const U32*>(pData));
    }
    return 0;
  });
}

int YELKINARM_SWO_ReadStimulus(int Port, U8* pData, U32 NumBytes) {
  // The port is checked while still signed, so a negative one cannot turn into a large number in
  // the cast below. A null buffer is accepted when no bytes are asked for.
  const char* sBad = Port < 0 || Port >= (int)SIMSWO_NUM_PORTS ? "no such stimulus port"
                     : pData == nullptr && NumBytes != 0       ? "no buffer"
                                                               : nullptr;
  return SIMAPI_Call("SWO_ReadStimulus", SIMAPI_NEED_BOARD, sBad, [&](SIMAPI& Api) {
    return (int)SIMSWO_ReadStimulus(&Api.Board()->Swo, (U32)Port, pData, NumBytes);
  });
}

int YELKINARM_SWO_GetCompatibleSpeeds(U32 CPUSpeed, U32 MaxSWOSpeed, U32* paSpeed, U32 NumEntries) {
  SIMAPI Api("SWO_GetCompatibleSpeeds");
  if (paSpeed == nullptr || NumEntries == 0 || CPUSpeed == 0) {
    return Api.Fail(YELKIN_ERR_BAD_ARG, "no CPU clock or no room for speeds");
  }
  return (int)SIMSWO_CompatibleSpeeds(CPUSpeed, MaxSWOSpeed, paSpeed, NumEntries);
}

int YELKINSIM_SWO_ReadRaw(U8* pData, U32 NumBytes) {
  const char* sBad = pData == nullptr && NumBytes != 0 ? "no buffer" : nullptr;
  return SIMAPI_Call("SWO_ReadRaw", SIMAPI_NEED_BOARD, sBad, [&](SIMAPI& Api) {
    return (int)SIMSWO_ReadRaw(&Api.Board()->Swo, pData, NumBytes);
  });
}
