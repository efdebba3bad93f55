// LZMA encoder match finder: hash chains over a circular window of dictionary size + 1
// bytes. Keys of up to 3 bytes are hashed exactly into 24 bits, so a chain walk starts at
// real candidates; the walk is bounded by the level. Positions are kept as wrapping U32
// values and turned into window slots through their distance from the current position,
// so input longer than 4 GiB needs no rebasing: every match is measured on the window
// itself, and a stale chain entry can only cost a candidate.

#include <algorithm>
#include <cstring>

#include "core/lzma_internal.h"

namespace {

const U32 _EMPTY = 0xFFFFFFFFu; // hash head or link without a position
const U32 _HASH_MASK = (1u << LZMA_HASH_BITS) - 1;

U32 _NextSlot(const LZMA_MATCH_FINDER* pMf, U32 Slot) {
  return Slot + 1 == pMf->WinSize ? 0 : Slot + 1;
}

U32 _Key(const LZMA_MATCH_FINDER* pMf) {
  U32 Key = 0;
  U32 Slot = pMf->Slot;
  for (U32 i = 0; i < pMf->KeyLen; i++) {
    Key = (Key << 8) ^ pMf->aWindow[Slot];
    Slot = _NextSlot(pMf, Slot);
  }
  return Key & _HASH_MASK;
}

// Common run of the bytes at CandSlot and at the current position, at most Cap bytes.
U32 _RunLength(const LZMA_MATCH_FINDER* pMf, U32 CandSlot, U32 Cap) {
  const U8* pWin = pMf->aWindow;
  U32 Cur = pMf->Slot;
  U32 Len = 0;
  if (CandSlot + Cap <= pMf->WinSize && Cur + Cap <= pMf->WinSize) {
    while (Len < Cap && pWin[CandSlot + Len] == pWin[Cur + Len])
      Len++;
    return Len;
  }
  while (Len < Cap && pWin[CandSlot] == pWin[Cur]) {
    Len++;
    CandSlot = _NextSlot(pMf, CandSlot);
    Cur = _NextSlot(pMf, Cur);
  }
  return Len;
}

// Only a candidate that agrees on its first byte and on the byte that would make it longer
// than the best so far can improve the best.
bool _CanImprove(const LZMA_MATCH_FINDER* pMf, U32 CandSlot) {
  const U8* pWin = pMf->aWindow;
  if (pWin[CandSlot] != pWin[pMf->Slot]) return false;
  U32 a = (CandSlot + pMf->BestLen) % pMf->WinSize;
  U32 b = (pMf->Slot + pMf->BestLen) % pMf->WinSize;
  return pWin[a] == pWin[b];
}

} // namespace

void LZMA_MfInit(LZMA_MATCH_FINDER* pMf, const LZMA_PARAMS* pParams) {
  pMf->WinSize = pParams->DictSize + 1;
  std::fill(pMf->aHead, pMf->aHead + (1u << LZMA_HASH_BITS), _EMPTY);
  std::fill(pMf->aLink, pMf->aLink + pMf->WinSize, _EMPTY);
  std::memset(pMf->aWindow, 0, pMf->WinSize);
  pMf->NumAhead = 0;
  pMf->Pos = 0;
  pMf->Slot = 0;
  pMf->NumToSkip = 0;
  pMf->MaxCandidates = std::max<U32>(pParams->DictSize >> (9 - pParams->Level), 2) - 1;
  pMf->KeyLen = std::min<U32>(pParams->MinMatch, 3);
  pMf->MaxLen = pParams->MaxMatch;
  pMf->MaxDist = pParams->DictSize - pParams->MaxMatch;
  pMf->BestLen = 0;
  pMf->BestDist = 0;
  pMf->InputEnded = false;
}

void LZMA_MfPutByte(LZMA_MATCH_FINDER* pMf, U8 Byte) {
  U32 Slot = pMf->Slot + pMf->NumAhead;
  if (Slot >= pMf->WinSize) Slot -= pMf->WinSize;
  pMf->aWindow[Slot] = Byte;
  pMf->NumAhead++;
}

void LZMA_MfSkip(LZMA_MATCH_FINDER* pMf) {
  if (pMf->NumAhead >= pMf->KeyLen) {
    U32 Key = _Key(pMf);
    pMf->aLink[pMf->Slot] = pMf->aHead[Key];
    pMf->aHead[Key] = pMf->Pos;
  }
  pMf->Pos++;
  pMf->Slot = _NextSlot(pMf, pMf->Slot);
  pMf->NumAhead--;
  pMf->NumToSkip--;
}

void LZMA_MfFind(LZMA_MATCH_FINDER* pMf) {
  pMf->BestLen = 0;
  pMf->BestDist = 0;
  U32 Cap = std::min(pMf->NumAhead, pMf->MaxLen);
  if (pMf->NumAhead < pMf->KeyLen) return;
  U32 Cand = pMf->aHead[_Key(pMf)];
  for (U32 n = pMf->MaxCandidates; n > 0 && Cand != _EMPTY; n--) {
    U32 Dist = pMf->Pos - Cand;
    if (Dist == 0 || Dist >= pMf->MaxDist) break;
    U32 CandSlot = pMf->Slot >= Dist ? pMf->Slot - Dist : pMf->Slot + pMf->WinSize - Dist;
    if (_CanImprove(pMf, CandSlot)) {
      U32 Len = _RunLength(pMf, CandSlot, Cap);
      if (Len > pMf->BestLen) { // newer candidates come first: ties keep the nearer one
        pMf->BestLen = Len;
        pMf->BestDist = Dist;
        if (Len == Cap) break;
      }
    }
    Cand = pMf->aLink[CandSlot];
  }
}
