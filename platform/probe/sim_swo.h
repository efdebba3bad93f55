// SIMSWO_: the SWO stream of a board. Accepted writes to the ITM stimulus ports become
// software source packets (header port << 3 | 1, 2 or 3 for 1, 2 or 4 payload bytes, the
// payload little-endian) on a stream of at most SIMSWO_STREAM_SIZE bytes; the start of a
// capture writes a synchronisation packet; a packet that does not fit is dropped and the
// stream gets one overflow packet. Readers decode the stream into per-port queues, peek at
// a port and then release what they used. Local time stamps, hardware source packets and
// the line's bandwidth are not modelled. Everything here runs under the core lock.
#pragma once

#include <deque>

#include "core/types.h"

enum : U32 {
  SIMSWO_NUM_PORTS = 32,
  SIMSWO_STREAM_SIZE = 1u << 20, // bytes the stream holds before it overflows
  SIMSWO_MAX_SPEED_HZ = 12000000 // fastest SWO line speed offered
};

// ITM packet bytes.
enum : U8 {
  SIMSWO_PKT_SYNC_END = 0x80, // ends a synchronisation packet after at least 47 zero bits
  SIMSWO_PKT_OVERFLOW = 0x70  // data were dropped
};

struct SIMSWO {
  bool Capture;                           // packets are written to the stream
  bool Overflowed;                        // the last packet was dropped (overflow written)
  std::deque<U8> Stream;                  // raw packets not yet decoded
  std::deque<U8> aPort[SIMSWO_NUM_PORTS]; // decoded payload bytes per port
  int LastPort;                           // port of the last stimulus read, -1 none
  U32 Prescaler;                          // TPIU prescaler: CPU clock / SWO speed
};

void SIMSWO_Init(SIMSWO* s);
void SIMSWO_StartCapture(SIMSWO* s); // writes a synchronisation packet when not capturing
void SIMSWO_StopCapture(SIMSWO* s);
void SIMSWO_Clear(SIMSWO* s); // empties the stream and every port

// A write of Size bytes (1, 2 or 4) to stimulus port Port that the ITM accepted.
void SIMSWO_OnStimulus(SIMSWO* s, U32 Port, U32 Size, U32 Value);

// Decodes the stream and copies up to NumBytes of Port's bytes without consuming them.
U32 SIMSWO_ReadStimulus(SIMSWO* s, U32 Port, U8* pData, U32 NumBytes);
// Consumes NumBytes of the port read last (fewer when it holds fewer); returns the number.
U32 SIMSWO_Release(SIMSWO* s, U32 NumBytes);
// Takes up to NumBytes raw stream bytes (not decoded).
U32 SIMSWO_ReadRaw(SIMSWO* s, U8* pData, U32 NumBytes);

// Line speeds CpuHz / d for d = 1, 2, ... not above MaxHz (0: the fastest offered),
// fastest first; up to NumItems into paSpeed. Returns the number written.
U32 SIMSWO_CompatibleSpeeds(U32 CpuHz, U32 MaxHz, U32* paSpeed, U32 NumItems);
