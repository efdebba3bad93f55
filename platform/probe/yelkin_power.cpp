// Exported functions: power trace.
#include "platform/probe/sim_log.h"
#include "platform/probe/sim_session.h"
#include "platform/probe/yelkin_probe.h"

namespace {

// Used as a bit mask: _SetUp refuses bits outside it and _Caps reports it, so both follow from
// this one value.
const U32 kChannels = 1; // channel 0, the target supply

// The size is compared before other fields are read, so a record of another layout is not
// interpreted. RefSelect, EnableCond and Flags are not looked at. The result is the frequency
// SIMPOWER_SetUp returns, which callers should use in place of the one requested.
int _SetUp(SIMAPI& Api, const YELKIN_POWERTRACE_SETUP* pSetUp) {
  if (pSetUp == nullptr || pSetUp->SizeOfStruct != sizeof(YELKIN_POWERTRACE_SETUP)) {
    return Api.Fail(YELKIN_ERR_BAD_ARG, "set-up record missing or of another size");
  }
  // Mask 0x3 leaves 0x2 after removing channel 0 and is refused; mask 0 selects nothing and is
  // refused too.
  if (pSetUp->ChannelMask == 0 || (pSetUp->ChannelMask & ~kChannels) != 0) {
    return Api.Fail(YELKIN_ERR_BAD_ARG,
                    SIMLOG_Format("channel mask 0x%X: only channel 0 exists", pSetUp->ChannelMask));
  }
  if (pSetUp->SampleFreq == 0) {
    return Api.Fail(YELKIN_ERR_BAD_ARG, "sampling frequency 0");
  }
  return (int)SIMPOWER_SetUp(&Api.Board()->Power, pSetUp->SampleFreq);
}

// The caller must set SizeOfStruct beforehand; only the other two fields are written.
int _Caps(SIMAPI& Api, YELKIN_POWERTRACE_CAPS* pCaps) {
  if (pCaps == nullptr || pCaps->SizeOfStruct != sizeof(YELKIN_POWERTRACE_CAPS)) {
    return Api.Fail(YELKIN_ERR_BAD_ARG, "capability record missing or of another size");
  }
  pCaps->ChannelMask = kChannels;
  pCaps->Flags = YELKIN_POWERTRACE_FLAG_MICROAMPS;
  return 0;
}

} // namespace

// The meaning of a non-negative result depends on Cmd: a frequency for SETUP, a sample count for
// STOP, otherwise 0. Only SETUP uses pIn and only CAPS uses pOut.
int YELKIN_POWERTRACE_Control(int Cmd, void* pIn, void* pOut) {
  return SIMAPI_Call("POWERTRACE_Control", SIMAPI_NEED_PROBE, [&](SIMAPI& Api) {
    SIMBOARD* b = Api.Board();
    switch (Cmd) {
    case YELKIN_POWERTRACE_CMD_SETUP:
      return _SetUp(Api, static_cast<const YELKIN_POWERTRACE_SETUP*>(pIn));
    case YELKIN_POWERTRACE_CMD_START:
      SIMPOWER_Start(&b->Power, b->Cycles, b->DataAccesses);
      return 0;
    case YELKIN_POWERTRACE_CMD_STOP:
      return (int)SIMPOWER_Stop(&b->Power);
    case YELKIN_POWERTRACE_CMD_FLUSH:
      SIMPOWER_Flush(&b->Power);
      return 0;
    case YELKIN_POWERTRACE_CMD_CAPS:
      return _Caps(Api, static_cast<YELKIN_POWERTRACE_CAPS*>(pOut));
    default:
      return Api.Fail(YELKIN_ERR_BAD_ARG, SIMLOG_Format("unknown command %d", Cmd));
    }
  });
}

// A null buffer is accepted only with NumItems 0. The cap at 0x7FFFFFFF keeps the returned count
// within int, so it cannot look like an error code.
int YELKIN_POWERTRACE_Read(U64* paData, U32 NumItems) {
  const char* sBad = paData == nullptr && NumItems != 0 ? "no buffer" : nullptr;
  return SIMAPI_Call("POWERTRACE_Read", SIMAPI_NEED_PROBE, sBad, [&](SIMAPI& Api) {
    return (int)SIMPOWER_Read(&Api.Board()->Power, paData,
                              NumItems > 0x7FFFFFFFu ? 0x7FFFFFFFu : NumItems);
  });
}
