// Exported functions: the terminal channel.
#include "platform/probe/sim_qbx.h"
#include "platform/probe/sim_session.h"
#include "platform/probe/yelkin_probe.h"

namespace {

// Serves the terminal channel by passing host reads and writes to the SIMQBX functions, with the
// session's configured address and search ranges. Both directions share QBXFound, the remembered
// lookup result; an accepted control command clears it.
SIMQBX_WHERE _Where(const SIMSES& Ses) {
  return {Ses.QBXAddr, Ses.aQBXRanges};
}

} // namespace

int YELKIN_QBXTERMINAL_Control(U32 Cmd, void*) {
  // Commands above the stop value get a refusal text; a null text means the arguments passed.
  const char* sBad = Cmd > YELKIN_QBXTERMINAL_CMD_STOP ? "unknown command" : nullptr;
  return SIMAPI_Call("QBXTERMINAL_Control", SIMAPI_NEED_BOARD, sBad, [&](SIMAPI& Api) {
    if (Cmd == YELKIN_QBXTERMINAL_CMD_START && Api.Ses().Bma == 0) {
      return Api.Fail(YELKIN_ERR_NOT_SIMULATED, "background memory access is off (SimBMA=0)");
    }
    Api.Ses().QBXFound = 0; // looked up again on the next read or write
    return 0;
  });
}

int YELKIN_QBXTERMINAL_Read(U32 BuffIdx, U8* paData, U32 NumBytes) {
  // A null buffer is accepted when NumBytes is 0, since nothing would be stored.
  const char* sBad = paData == nullptr && NumBytes != 0 ? "no buffer" : nullptr;
  return SIMAPI_Call("QBXTERMINAL_Read", SIMAPI_NEED_ACCESS, sBad, [&](SIMAPI& Api) {
    std::string sErr;
    int r = SIMQBX_Read(Api.Board(), _Where(Api.Ses()), &Api.Ses().QBXFound, BuffIdx, paData,
                        NumBytes, &sErr);
    // The error text decides: without one, r goes back unchanged, be it a count or a code.
    return sErr.empty() ? r : Api.Fail(r, sErr);
  });
}

int YELKIN_QBXTERMINAL_Write(U32 BuffIdx, const U8* paData, U32 NumBytes) {
  const char* sBad = paData == nullptr && NumBytes != 0 ? "no data" : nullptr;
  return SIMAPI_Call("QBXTERMINAL_Write", SIMAPI_NEED_ACCESS, sBad, [&](SIMAPI& Api) {
    std::string sErr;
    int r = SIMQBX_Write(Api.Board(), _Where(Api.Ses()), &Api.Ses().QBXFound, BuffIdx, paData,
                         NumBytes, &sErr);
    return sErr.empty() ? r : Api.Fail(r, sErr);
  });
}
