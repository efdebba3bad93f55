#include "platform/probe/sim_hss.h"

#include <algorithm>
#include <cstring>

#include "platform/probe/sim_device.h"

namespace {

const U64 kNever = ~0ull;

// k of the last record due at or before Cycles (the caller knows record 0 is due).
U64 _LastDue(const SIMHSS* h, U64 Cycles) {
  return (Cycles - h->StartCycle) * 1000 / ((U64)h->IntervalUs * h->ClockKHz);
}

void _Take(SIMHSS* h, SIMHSS_READ* pfRead, void* pCtx) {
  std::vector<U8>& Record = h->aRecord;
  U32 Stamp = (U32)(h->Index * h->IntervalUs);
  memcpy(Record.data(), &Stamp, 4);
  U32 Off = 4;
  for (const SIMHSS_BLOCK& Block : h->aBlock) {
    if (!pfRead(pCtx, Block.Addr, Block.Size, Record.data() + Off)) {
      memset(Record.data() + Off, 0, Block.Size);
    }
    Off += Block.Size;
  }
  h->Queue.insert(h->Queue.end(), Record.begin(), Record.end());
}

} // namespace

void SIMHSS_Init(SIMHSS* h) {
  *h = SIMHSS();
  h->NextCycle = kNever;
}

void SIMHSS_Start(SIMHSS* h, const std::vector<SIMHSS_BLOCK>& aBlock, U32 IntervalUs, U32 ClockKHz,
                  U64 Cycles) {
  h->aBlock = aBlock;
  h->RecordSize = 4;
  for (const SIMHSS_BLOCK& Block : aBlock) {
    h->RecordSize += Block.Size;
  }
  h->IntervalUs = IntervalUs == 0 ? 1 : IntervalUs;
  h->ClockKHz = ClockKHz;
  h->StartCycle = Cycles;
  h->aRecord.assign(h->RecordSize, 0);
  h->Index = 0;
  h->NextCycle = Cycles;
  h->Queue.clear();
  h->Dropped = 0;
  h->Active = true;
}

void SIMHSS_Stop(SIMHSS* h) {
  h->Active = false;
  h->NextCycle = kNever;
}

U64 SIMHSS_NextDeadline(const SIMHSS* h) {
  return h->NextCycle;
}

void SIMHSS_Advance(SIMHSS* h, U64 Cycles, SIMHSS_READ* pfRead, void* pCtx) {
  if (Cycles < h->NextCycle) {
    return;
  }
  U64 Last = _LastDue(h, Cycles);
  for (; h->Index <= Last; ++h->Index) {
    if (h->Queue.size() + h->RecordSize > SIMHSS_QUEUE_SIZE) {
      h->Dropped += Last + 1 - h->Index; // full: the rest of this catch-up is dropped too
      h->Index = Last + 1;
      break;
    }
    _Take(h, pfRead, pCtx);
  }
  h->NextCycle = h->StartCycle + SIMDEV_UsToCycles(h->Index * h->IntervalUs, h->ClockKHz);
}

U32 SIMHSS_Read(SIMHSS* h, U8* pData, U32 NumBytes) {
  if (h->RecordSize == 0) {
    return 0;
  }
  U32 n = (U32)std::min<size_t>(NumBytes / h->RecordSize * h->RecordSize, h->Queue.size());
  std::copy(h->Queue.begin(), h->Queue.begin() + n, pData);
  h->Queue.erase(h->Queue.begin(), h->Queue.begin() + n);
  return n;
}
