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

} // namespace

void SIMHSS_Init(SIMHSS* h) {
  *h = SIMHSS();
  h->NextCycle = kNever;
}

void SIMHSS_Start(SIMHSS* h, const std::vector<SIMHSS_BLOCK>& aBlock, U32 IntervalUs, U32 ClockKHz,
                  U64 Cycles, bool InMemory) {
  h->aBlock = aBlock;
  h->RecordSize = 4;
  for (const SIMHSS_BLOCK& Block : aBlock) {
    h->RecordSize += Block.Size;
  }
  h->IntervalUs = IntervalUs == 0 ? 1 : IntervalUs;
  h->ClockKHz = ClockKHz;
  U64 Per1000 = (U64)h->IntervalUs * ClockKHz; // cycles per interval, times 1000
  h->Step = Per1000 % 1000 == 0 ? Per1000 / 1000 : 0;
  h->StartCycle = Cycles;
  h->InMemory = InMemory;
  h->Index = 0;
  h->NextCycle = Cycles;
  h->Head = 0;
  h->End = 0;
  h->Dropped = 0;
  h->Active = true;
}

void SIMHSS_Stop(SIMHSS* h) {
  h->Active = false;
  h->NextCycle = kNever;
}

// Record k is due at the first cycle C with (C - start) x 1000 >= k x interval x clock, which
// is the cycle UsToCycles gives; so the records due are taken one by one, each with the next
// one's cycle, without the division by the interval that finding the last one due takes
// (that is needed only when the queue is full).
void SIMHSS_CatchUp(SIMHSS* h, U64 Cycles, SIMHSS_READ* pfRead, void* pCtx) {
  while (Cycles >= h->NextCycle) {
    if (h->End - h->Head + h->RecordSize > SIMHSS_QUEUE_SIZE) {
      U64 Last = _LastDue(h, Cycles);
      h->Dropped += Last + 1 - h->Index; // full: the rest of this catch-up is dropped too
      h->Index = Last + 1;
    } else {
      SIMHSS_Take(h, pfRead, pCtx);
      ++h->Index;
    }
    h->NextCycle = h->StartCycle + SIMDEV_UsToCycles(h->Index * h->IntervalUs, h->ClockKHz);
  }
}

SIMHSS_MARK SIMHSS_Mark(const SIMHSS* h) {
  return {h->Index, h->NextCycle, h->End, h->Dropped};
}

void SIMHSS_Undo(SIMHSS* h, const SIMHSS_MARK& Mark) {
  h->Index = Mark.Index;
  h->NextCycle = Mark.NextCycle;
  h->End = Mark.QueueEnd;
  h->Dropped = Mark.Dropped;
}

// The bytes read stay in place until they are half of the queue (or all of it), so that a
// read moves each byte at most once.
U32 SIMHSS_Read(SIMHSS* h, U8* pData, U32 NumBytes) {
  if (h->RecordSize == 0) {
    return 0;
  }
  U32 n = (U32)std::min<size_t>(NumBytes / h->RecordSize * h->RecordSize, h->End - h->Head);
  if (n == 0) {
    return 0;
  }
  memcpy(pData, h->Queue.data() + h->Head, n);
  h->Head += n;
  if (h->Head == h->End) {
    h->Head = h->End = 0;
  } else if (h->Head >= h->End / 2) {
    memmove(h->Queue.data(), h->Queue.data() + h->Head, h->End - h->Head);
    h->End -= h->Head;
    h->Head = 0;
  }
  return n;
}
