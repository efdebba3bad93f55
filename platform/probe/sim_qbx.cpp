#include "platform/probe/sim_qbx.h"

#include <cstring>

#include "platform/probe/sim_board.h"
#include "platform/probe/sim_log.h"
#include "platform/probe/yelkin_probe.h"

namespace {

const char kId[8] = "QBX-CTL";
const U32 kHeaderSize = 32;
const U32 kDescSize = 20;

// Host pointer to Size bytes of RAM at Addr, null when they are not all in one RAM block.
U8* _Ram(SIMBOARD* b, U32 Addr, U32 Size) {
  const SIMBOARD_REGION* r = SIMBOARD_FindRegion(b, Addr);
  if (r == nullptr || r->Kind == SIMDEV_MEM_FLASH || Size > r->Size - (Addr - r->Addr)) {
    return nullptr;
  }
  return r->pHost + (Addr - r->Addr);
}

bool _HasId(SIMBOARD* b, U32 Addr) {
  const U8* p = (Addr & 3) == 0 ? _Ram(b, Addr, sizeof kId) : nullptr;
  return p && memcmp(p, kId, sizeof kId) == 0;
}

U32 _Scan(SIMBOARD* b, U32 Start, U32 Size) {
  for (U64 a = (Start + 3u) & ~3u; a + sizeof kId <= (U64)Start + Size; a += 4) {
    if (_HasId(b, (U32)a)) {
      return (U32)a;
    }
  }
  return 0;
}

// Address of the control block, 0 when none is found.
U32 _Find(SIMBOARD* b, const SIMQBX_WHERE& Where, U32* pCache) {
  if (*pCache != 0 && _HasId(b, *pCache)) {
    return *pCache;
  }
  U32 Found = 0;
  if (Where.Addr != 0) {
    Found = _HasId(b, Where.Addr) ? Where.Addr : 0;
  } else if (!Where.aRanges.empty()) {
    for (size_t i = 0; i < Where.aRanges.size() && Found == 0; ++i) {
      Found = _Scan(b, Where.aRanges[i].first, Where.aRanges[i].second);
    }
  } else {
    for (int i = 0; i < b->NumRegions && Found == 0; ++i) {
      if (b->aRegion[i].Kind != SIMDEV_MEM_FLASH) {
        Found = _Scan(b, b->aRegion[i].Addr, b->aRegion[i].Size);
      }
    }
  }
  *pCache = Found;
  return Found;
}

// A checked channel: its descriptor and ring in host memory.
struct CHANNEL {
  U8* pDesc; // descriptor: ring, size, head, tail, name
  U8* pRing; // ring bytes
  U32 Size;  // ring size
  U32 Head;  // writer's index
  U32 Tail;  // reader's index
};

U32 _Get32(const U8* p) {
  U32 v;
  memcpy(&v, p, 4);
  return v;
}

// Checks channel Index of the up (Up) or down channels of the block at Ctl: 1 usable,
// 0 damaged (*psErr says how), YELKIN_ERR_BAD_ARG for a channel the block does not have.
int _Channel(SIMBOARD* b, U32 Ctl, bool Up, U32 Index, CHANNEL* pCh, std::string* psErr) {
  const U8* pHdr = _Ram(b, Ctl, kHeaderSize);
  U16 Version, HdrSize, DescSize;
  memcpy(&Version, pHdr + 8, 2);
  memcpy(&HdrSize, pHdr + 10, 2);
  memcpy(&DescSize, pHdr + 14, 2);
  U32 NumUp = pHdr[12];
  U32 NumDown = pHdr[13];
  if (Version != 1 || HdrSize != kHeaderSize || DescSize != kDescSize) {
    *psErr = SIMLOG_Format("control block at 0x%08X is damaged (version, sizes)", Ctl);
    return 0;
  }
  if (Index >= (Up ? NumUp : NumDown)) {
    *psErr = SIMLOG_Format("no %s channel %u", Up ? "up" : "down", Index);
    return YELKIN_ERR_BAD_ARG;
  }
  U32 Desc = Ctl + kHeaderSize + kDescSize * (Up ? Index : NumUp + Index);
  pCh->pDesc = _Ram(b, Desc, kDescSize);
  if (pCh->pDesc == nullptr) {
    *psErr = SIMLOG_Format("control block at 0x%08X is damaged (descriptor)", Ctl);
    return 0;
  }
  pCh->Size = _Get32(pCh->pDesc + 4);
  pCh->Head = _Get32(pCh->pDesc + 8);
  pCh->Tail = _Get32(pCh->pDesc + 12);
  pCh->pRing = pCh->Size >= 2 ? _Ram(b, _Get32(pCh->pDesc), pCh->Size) : nullptr;
  if (pCh->pRing == nullptr || pCh->Head >= pCh->Size || pCh->Tail >= pCh->Size) {
    *psErr = SIMLOG_Format("control block at 0x%08X is damaged (ring of %s channel %u)", Ctl,
                           Up ? "up" : "down", Index);
    return 0;
  }
  return 1;
}

// Finds the block and checks the channel: 1 ready, 0 no block yet or a damaged one (then
// with *psErr), negative with *psErr.
int _Open(SIMBOARD* b, const SIMQBX_WHERE& Where, U32* pCache, bool Up, U32 Index, CHANNEL* pCh,
          std::string* psErr) {
  U32 Ctl = _Find(b, Where, pCache);
  if (Ctl == 0 || _Ram(b, Ctl, kHeaderSize) == nullptr) {
    return 0;
  }
  return _Channel(b, Ctl, Up, Index, pCh, psErr);
}

} // namespace

int SIMQBX_Read(SIMBOARD* b, const SIMQBX_WHERE& Where, U32* pCache, U32 Index, U8* pData,
                U32 NumBytes, std::string* psErr) {
  CHANNEL Ch;
  int r = _Open(b, Where, pCache, true, Index, &Ch, psErr);
  if (r <= 0) {
    return r;
  }
  U32 n = 0;
  U32 Tail = Ch.Tail;
  while (n < NumBytes && Tail != Ch.Head) {
    pData[n++] = Ch.pRing[Tail];
    Tail = Tail + 1 == Ch.Size ? 0 : Tail + 1;
  }
  memcpy(Ch.pDesc + 12, &Tail, 4);
  return (int)n;
}

int SIMQBX_Write(SIMBOARD* b, const SIMQBX_WHERE& Where, U32* pCache, U32 Index, const U8* pData,
                 U32 NumBytes, std::string* psErr) {
  CHANNEL Ch;
  int r = _Open(b, Where, pCache, false, Index, &Ch, psErr);
  if (r <= 0) {
    return r;
  }
  U32 n = 0;
  U32 Head = Ch.Head;
  for (U32 Next = Head + 1 == Ch.Size ? 0 : Head + 1; n < NumBytes && Next != Ch.Tail;
       Next = Head + 1 == Ch.Size ? 0 : Head + 1) {
    Ch.pRing[Head] = pData[n++];
    Head = Next;
  }
  memcpy(Ch.pDesc + 8, &Head, 4); // the data first, then head
  return (int)n;
}
