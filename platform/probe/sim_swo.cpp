/*
 * Turns stimulus writes into packets on one byte stream and hands them out again. While capturing,
 * each accepted write is appended whole or dropped. Readers either have the stream decoded into
 * the port queues, peek and then release, or take its raw bytes. Both ways consume the same
 * stream, so bytes taken by one are gone for the other.
 */
#include "platform/probe/sim_swo.h"

#include <algorithm>

namespace {

const U32 kSyncZeros = 5; // zero bytes before SIMSWO_PKT_SYNC_END: 47 zero bits and more

void _Put(SIMSWO* s, const U8* p, U32 n) {
  // One byte stays free for the overflow packet.
  if (s->Stream.size() + n + 1 > SIMSWO_STREAM_SIZE) {
    // Only the first packet dropped in a row adds the overflow byte. With 1048571 bytes queued, a
    // 5-byte packet would need 1048577 with the spare byte, so it is dropped.
    if (!s->Overflowed) {
      s->Stream.push_back(SIMSWO_PKT_OVERFLOW);
      s->Overflowed = true;
    }
    return;
  }
  s->Stream.insert(s->Stream.end(), p, p + n);
  s->Overflowed = false;
}

// Bytes of a packet whose header is h: the header and its payload; 1 for headers without
// payload (synchronisation bytes, overflow, and the kinds we never write).
U32 _PacketSize(U8 h) {
  // The low two bits code the payload size, 3 standing for 4 bytes: header 0x0B is port 1 with 4
  // bytes, so 5 in all.
  U32 Ss = h & 3;
  if (Ss == 0 || (h & 4) != 0) {
    return 1;
  }
  return 1 + (Ss == 3 ? 4 : Ss);
}

void _Decode(SIMSWO* s) {
  while (!s->Stream.empty()) {
    U8 h = s->Stream.front();
    U32 n = _PacketSize(h);
    if (s->Stream.size() < n) {
      return; // we write whole packets only, so this does not happen
    }
    if (n > 1) {
      std::deque<U8>& Port = s->aPort[h >> 3];
      Port.insert(Port.end(), s->Stream.begin() + 1, s->Stream.begin() + n);
    }
    s->Stream.erase(s->Stream.begin(), s->Stream.begin() + n);
  }
}

} // namespace

void SIMSWO_Init(SIMSWO* s) {
  SIMSWO_Clear(s);
  s->Capture = false;
  s->Prescaler = 1;
}

void SIMSWO_StartCapture(SIMSWO* s) {
  if (s->Capture) {
    return;
  }
  s->Capture = true;
  // Five zero bytes give 40 zero bits, and the end byte 0x80, sent low bit first, adds 7 to make
  // 47.
  U8 aSync[kSyncZeros + 1] = {};
  aSync[kSyncZeros] = SIMSWO_PKT_SYNC_END;
  _Put(s, aSync, sizeof aSync);
}

void SIMSWO_StopCapture(SIMSWO* s) {
  s->Capture = false;
}

void SIMSWO_Clear(SIMSWO* s) {
  // Capture and Prescaler are left alone, so a running capture goes on after a clear.
  s->Stream.clear();
  for (std::deque<U8>& Port : s->aPort) {
    Port.clear();
  }
  s->Overflowed = false;
  s->LastPort = -1;
}

void SIMSWO_OnStimulus(SIMSWO* s, U32 Port, U32 Size, U32 Value) {
  if (!s->Capture || Port >= SIMSWO_NUM_PORTS) {
    return;
  }
  U8 aPkt[5];
  // A 2-byte write of 0x1234 to port 1 becomes 0x0A, 0x34, 0x12. Sizes other than 2 and 4 are sent
  // as one byte.
  U32 Ss = Size == 4 ? 3 : Size == 2 ? 2 : 1;
  U32 n = Size == 4 ? 4 : Size == 2 ? 2 : 1;
  aPkt[0] = (U8)(Port << 3 | Ss);
  for (U32 i = 0; i < n; ++i) {
    aPkt[1 + i] = (U8)(Value >> (8 * i));
  }
  _Put(s, aPkt, 1 + n);
}

U32 SIMSWO_ReadStimulus(SIMSWO* s, U32 Port, U8* pData, U32 NumBytes) {
  if (Port >= SIMSWO_NUM_PORTS) {
    return 0;
  }
  _Decode(s);
  // SIMSWO_Release consumes from this port, so it must follow the read it belongs to.
  s->LastPort = (int)Port;
  const std::deque<U8>& q = s->aPort[Port];
  U32 n = (U32)std::min<size_t>(NumBytes, q.size());
  std::copy(q.begin(), q.begin() + n, pData);
  return n;
}

U32 SIMSWO_Release(SIMSWO* s, U32 NumBytes) {
  if (s->LastPort < 0) {
    return 0;
  }
  std::deque<U8>& q = s->aPort[s->LastPort];
  U32 n = (U32)std::min<size_t>(NumBytes, q.size());
  q.erase(q.begin(), q.begin() + n);
  return n;
}

U32 SIMSWO_ReadRaw(SIMSWO* s, U8* pData, U32 NumBytes) {
  U32 n = (U32)std::min<size_t>(NumBytes, s->Stream.size());
  std::copy(s->Stream.begin(), s->Stream.begin() + n, pData);
  s->Stream.erase(s->Stream.begin(), s->Stream.begin() + n);
  return n;
}

U32 SIMSWO_CompatibleSpeeds(U32 CpuHz, U32 MaxHz, U32* paSpeed, U32 NumItems) {
  U32 Max = MaxHz == 0 || MaxHz > SIMSWO_MAX_SPEED_HZ ? SIMSWO_MAX_SPEED_HZ : MaxHz;
  U32 n = 0;
  // A zero clock would start the loop below at d = 0 and divide by it.
  if (CpuHz == 0) {
    return 0;
  }
  // Rounding up gives the smallest divider that keeps within Max: 100 MHz with 12 MHz starts at d
  // = 9, or 11111111 Hz.
  for (U32 d = (CpuHz + Max - 1) / Max; n < NumItems && d <= CpuHz; ++d) {
    paSpeed[n++] = CpuHz / d;
  }
  return n;
}
