// SIMHSS_: high-speed sampling of a board. At start + k x interval of simulated time the
// bytes of a set of memory blocks are read without side effects and queued as one record:
// the U32 stamp k x interval in microseconds, then the blocks' bytes in order. A record is
// taken at the first instruction boundary at or after its instant (the board stops there,
// as at any deadline), or at the instant itself while the core sleeps. The queue holds
// SIMHSS_QUEUE_SIZE bytes; records that do not fit are dropped. Readers take whole records only.
// A mark taken before a stretch of execution that may be undone brings the sampling back to
// it. Everything here runs under the core lock.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "core/types.h"

enum : U32 { SIMHSS_QUEUE_SIZE = 8u << 20 };

struct SIMHSS_BLOCK {
  U32 Addr;        // start address
  U32 Size;        // size in bytes
  const U8* pHost; // its bytes, when they lie in host memory that only stores change and
                   // that lives as long as the sampling; else null: read through the
                   // callback
};

// Reads NumBytes at Addr without side effects; false when some could not be read.
typedef bool SIMHSS_READ(void* pCtx, U32 Addr, U32 NumBytes, U8* pData);

struct SIMHSS {
  bool Active;                      // between Start and Stop
  std::vector<SIMHSS_BLOCK> aBlock; // blocks read at each instant
  U32 RecordSize;                   // 4 + their bytes
  U32 IntervalUs;                   // microseconds between records
  U32 ClockKHz;                     // core clock
  U64 StartCycle;                   // cycle of record 0
  U64 Index;                        // k of the next record
  U64 NextCycle;                    // cycle at which it is due, U64 max while stopped
  U64 Step;                         // cycles between records when a whole number, else 0
  bool InMemory;                    // every block lies in memory, which only stores change
  std::vector<U8> Queue;            // room for records; those from Head to End are not yet read
  size_t Head;                      // offset of the first unread byte in Queue
  size_t End;                       // offset after the last record
  U64 Dropped;                      // records dropped for want of room
};

// Where the sampling stood at a mark.
struct SIMHSS_MARK {
  U64 Index;       // k of the next record
  U64 NextCycle;   // its cycle
  size_t QueueEnd; // bytes in the queue
  U64 Dropped;     // records dropped
};

void SIMHSS_Init(SIMHSS* h);
// Starts sampling aBlock every IntervalUs (0: 1) microseconds from Cycles; empties the queue.
// InMemory: every block lies in memory, whose bytes only the program's stores change (none
// in a peripheral, whose registers may change with time).
void SIMHSS_Start(SIMHSS* h, const std::vector<SIMHSS_BLOCK>& aBlock, U32 IntervalUs, U32 ClockKHz,
                  U64 Cycles, bool InMemory);
void SIMHSS_Stop(SIMHSS* h);
inline U64 SIMHSS_NextDeadline(const SIMHSS* h) {
  return h->NextCycle;
}
// Appends record Index to the queue (the caller knows it has room for it, and advances Index
// and NextCycle): the queue's room is kept between reads and grows by doubling, so taking
// one allocates and clears nothing once the queue has grown.
inline void SIMHSS_Take(SIMHSS* h, SIMHSS_READ* pfRead, void* pCtx) {
  size_t At = h->End;
  if (At + h->RecordSize > h->Queue.size()) {
    h->Queue.resize(std::max(At + h->RecordSize, 2 * h->Queue.size()));
  }
  h->End = At + h->RecordSize;
  U8* pRecord = h->Queue.data() + At;
  U32 Stamp = (U32)(h->Index * h->IntervalUs);
  memcpy(pRecord, &Stamp, 4);
  U32 Off = 4;
  for (const SIMHSS_BLOCK& Block : h->aBlock) {
    if (Block.pHost) {
      memcpy(pRecord + Off, Block.pHost, Block.Size);
    } else if (!pfRead(pCtx, Block.Addr, Block.Size, pRecord + Off)) {
      memset(pRecord + Off, 0, Block.Size);
    }
    Off += Block.Size;
  }
}

// Takes every record due up to Cycles (SIMHSS_Advance's general case).
void SIMHSS_CatchUp(SIMHSS* h, U64 Cycles, SIMHSS_READ* pfRead, void* pCtx);

// Takes every record due up to Cycles. Called at every sampling instant: one record due with
// room in the queue, at a whole number of cycles per interval, is taken here.
inline void SIMHSS_Advance(SIMHSS* h, U64 Cycles, SIMHSS_READ* pfRead, void* pCtx) {
  if (Cycles < h->NextCycle) {
    return;
  }
  if (Cycles - h->NextCycle < h->Step && h->End - h->Head + h->RecordSize <= SIMHSS_QUEUE_SIZE) {
    SIMHSS_Take(h, pfRead, pCtx);
    ++h->Index;
    h->NextCycle += h->Step;
    return;
  }
  SIMHSS_CatchUp(h, Cycles, pfRead, pCtx);
}
SIMHSS_MARK SIMHSS_Mark(const SIMHSS* h);
// Drops the records taken since the mark, which no reader took (both under one lock hold).
void SIMHSS_Undo(SIMHSS* h, const SIMHSS_MARK& Mark);
// Copies as many whole records as fit into NumBytes; returns the bytes copied.
U32 SIMHSS_Read(SIMHSS* h, U8* pData, U32 NumBytes);
