// LZMA encoder match finder: hash chains over a linear window. Every position with four
// bytes after it enters a chain of positions with the same 4-byte hash and, when matches
// shorter than four bytes are wanted, a table of the newest position per short key. A
// search tries the short key's position, then walks the chain up to the level's depth and
// stops at the first match of the nice length.
//
// The tables are sized by the dictionary: the chain has a slot per reachable distance and
// the hash tables about two heads per dictionary byte. Chain entries and heads are input
// positions that wrap at 4 GiB; a stale one (older than the dictionary, or from a position
// 4 GiB back) is caught by its distance, and every match is measured on the window, so
// input of any length needs no rebasing.

#include <algorithm>
#include <cstring>

#include "core/lzma_internal.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "match lengths compare words");

namespace {

const U32 _HASH_MUL = 0x9E3779B1u; // spreads keys over the top bits
const U32 _MIN_BLOCK = 0x10000;    // smallest input block between slides of the window
const U32 _WORD_SPARE = 8;         // bytes after the window for the word reads
const U32 _MIN_HEAD_BITS = 12;
const U32 _MAX_HEAD_BITS = 18;
const U32 _MAX_SHORT_BITS = 16;

// Search effort per level: chain entries tried and the length that ends the search.
struct LEVEL {
  U32 Depth;
  U32 NiceLen;
};
// clang-format off
const LEVEL _aLevel[10] = {
  {2, 16}, {4, 24}, {6, 32}, {8, 48}, {12, 64},
  {16, 96}, {24, 128}, {48, 192}, {96, 273}, {LZMA_MAX_DEPTH, 273},
};
// clang-format on

U32 _Log2Ceil(U32 v) {
  return v <= 1 ? 0 : 32 - U32(__builtin_clz(v - 1));
}

U32 _Read32(const U8* p) {
  U32 v;
  std::memcpy(&v, p, 4);
  return v;
}

U32 _Hash(U32 Key, U32 Shift) {
  return (Key * _HASH_MUL) >> Shift;
}

// Positions ahead whose head slot is fetched into the cache while entering one: the tables
// are larger than the caches, so each entry would otherwise wait for memory.
const U32 _PREFETCH_AHEAD = 8;

// Starts loading the table slots that entering index i will touch (a hint only: it changes
// no result). Index i needs four bytes before End. The prefetch helpers are always inlined:
// GCC drops the prefetches of a helper it judges free of side effects.
__attribute__((always_inline)) inline void _PrefetchEnter(const LZMA_MATCH_FINDER* pMf, U32 i) {
  U32 Key = _Read32(pMf->pBuf + i);
  __builtin_prefetch(pMf->pHead + _Hash(Key, pMf->HeadShift));
  if (pMf->ShortMask)
    __builtin_prefetch(pMf->pShort + _Hash(Key & pMf->ShortMask, pMf->ShortShift));
}

// Starts loading what a search at index i will read first: the chain slot of its newest
// candidate and that candidate's bytes (a hint only). i's head slot should be cached by then.
__attribute__((always_inline)) inline void _PrefetchSearch(const LZMA_MATCH_FINDER* pMf, U32 i) {
  U32 Cand = pMf->pHead[_Hash(_Read32(pMf->pBuf + i), pMf->HeadShift)];
  __builtin_prefetch(pMf->pChain + (Cand & pMf->ChainMask));
  U32 Dist = pMf->Base + i - Cand;
  if (Dist - 1 < LZMA_MfMaxDist(pMf, i)) __builtin_prefetch(pMf->pBuf + i - Dist);
}

// Enters index i into the tables; returns the chain's previous head.
inline U32 _Enter(LZMA_MATCH_FINDER* pMf, U32 i) {
  U32 Key = _Read32(pMf->pBuf + i);
  U32 Pos = pMf->Base + i;
  U32* pHead = pMf->pHead + _Hash(Key, pMf->HeadShift);
  U32 Prev = *pHead;
  *pHead = Pos;
  pMf->pChain[Pos & pMf->ChainMask] = Prev;
  if (pMf->ShortMask) pMf->pShort[_Hash(Key & pMf->ShortMask, pMf->ShortShift)] = Pos;
  return Prev;
}

// Notes the match at distance Dist when it is longer than the last one; true when the
// search can stop.
inline bool _Note(LZMA_MATCH_FINDER* pMf, U32 At, U32 Dist, U32 Avail) {
  U32 Best = pMf->NumMatches ? pMf->aMatch[pMf->NumMatches - 1].Len : 1; // below Avail
  if (pMf->pBuf[At + Best] != pMf->pBuf[At + Best - Dist]) return false;
  U32 Len = LZMA_MfMatchLen(pMf, At, Dist, Avail);
  if (Len <= Best) return false;
  pMf->aMatch[pMf->NumMatches++] = LZMA_MATCH{Len, Dist};
  return Len >= pMf->NiceLen || Len == Avail;
}

} // namespace

bool LZMA_MfInit(LZMA_MATCH_FINDER* pMf, const LZMA_PARAMS* pParams) {
  U32 Dict = pParams->DictSize;
  U32 HeadBits = std::min(std::max(_Log2Ceil(Dict) + 1, _MIN_HEAD_BITS), _MAX_HEAD_BITS);
  U32 ShortBits = std::min(HeadBits, _MAX_SHORT_BITS);
  U32 ChainSize = 1u << _Log2Ceil(Dict);
  pMf->BufSize = Dict + LZMA_LOOKAHEAD + std::max(Dict / 2, _MIN_BLOCK);
  pMf->ShortMask = pParams->MinMatch == 2 ? 0xFFFF : (pParams->MinMatch == 3 ? 0xFFFFFF : 0);
  U32 NumShort = pMf->ShortMask ? 1u << ShortBits : 1;
  if (!LZMA_Reserve(&pMf->pBuf, &pMf->aCap[0], pMf->BufSize + _WORD_SPARE) ||
      !LZMA_Reserve(&pMf->pHead, &pMf->aCap[1], 1u << HeadBits, true) ||
      !LZMA_Reserve(&pMf->pShort, &pMf->aCap[2], NumShort, true) ||
      !LZMA_Reserve(&pMf->pChain, &pMf->aCap[3], ChainSize)) {
    return false;
  }
  // Only the heads start cleared, so that the output never depends on what the tables held
  // before: every position they give is 0 or one entered since, a chain slot is read only
  // for a position within its reach, and window bytes past the end are never counted.
  pMf->Cur = 0;
  pMf->End = 0;
  pMf->Hashed = 0;
  pMf->Base = 0;
  pMf->HeadShift = 32 - HeadBits;
  pMf->ShortShift = 32 - ShortBits;
  pMf->ChainMask = ChainSize - 1;
  pMf->MaxDist = std::min(Dict, pMf->ChainMask);
  pMf->Depth = _aLevel[pParams->Level].Depth;
  pMf->NiceLen = std::min(_aLevel[pParams->Level].NiceLen, pParams->MaxMatch);
  pMf->NumMatches = 0;
  return true;
}

void LZMA_MfFree(LZMA_MATCH_FINDER* pMf) {
  LZMA_Release(&pMf->pBuf, &pMf->aCap[0]);
  LZMA_Release(&pMf->pHead, &pMf->aCap[1]);
  LZMA_Release(&pMf->pShort, &pMf->aCap[2]);
  LZMA_Release(&pMf->pChain, &pMf->aCap[3]);
}

U32 LZMA_MfTake(LZMA_MATCH_FINDER* pMf, const U8* pIn, U32 NumBytes) {
  if (pMf->End == pMf->BufSize) { // keep the dictionary before Cur and the look-ahead
    U32 Offset = pMf->Cur - std::min(pMf->Cur, pMf->MaxDist);
    std::memmove(pMf->pBuf, pMf->pBuf + Offset, pMf->End - Offset);
    pMf->Cur -= Offset;
    pMf->End -= Offset;
    pMf->Hashed -= Offset;
    pMf->Base += Offset;
  }
  U32 n = std::min(NumBytes, pMf->BufSize - pMf->End);
  std::memcpy(pMf->pBuf + pMf->End, pIn, n);
  pMf->End += n;
  return n;
}

void LZMA_MfFind(LZMA_MATCH_FINDER* pMf, U32 At, U32 Avail) {
  pMf->NumMatches = 0;
  pMf->Hashed = At + 1;
  if (pMf->End - At < 4) return;
  U32 MaxDist = LZMA_MfMaxDist(pMf, At);
  U32 Pos = pMf->Base + At;
  if (pMf->ShortMask) {
    U32 Key = _Read32(pMf->pBuf + At) & pMf->ShortMask;
    U32 Dist = Pos - pMf->pShort[_Hash(Key, pMf->ShortShift)];
    if (Dist - 1 < MaxDist && _Note(pMf, At, Dist, Avail)) {
      _Enter(pMf, At);
      return;
    }
  }
  // The next search is most often at At + 1: its tables and chain start load meanwhile.
  if (pMf->End - At > 5) _PrefetchEnter(pMf, At + 2);
  if (pMf->End - At > 4) _PrefetchSearch(pMf, At + 1);
  U32 Cand = _Enter(pMf, At);
  U32 LastDist = 0;
  for (U32 n = pMf->Depth; n > 0; n--) {
    U32 Dist = Pos - Cand;
    if (Dist <= LastDist || Dist > MaxDist) return; // end of the chain, or a stale entry
    // The next entry's load goes first, so that it overlaps with this one's comparison.
    U32 Next = pMf->pChain[Cand & pMf->ChainMask];
    if (_Note(pMf, At, Dist, Avail)) return;
    LastDist = Dist;
    Cand = Next;
    if (Pos - Cand <= MaxDist) __builtin_prefetch(pMf->pBuf + At - (Pos - Cand)); // its bytes
  }
}

void LZMA_MfSkip(LZMA_MATCH_FINDER* pMf, U32 UpTo) {
  U32 Last = pMf->End >= 4 ? std::min(UpTo, pMf->End - 3) : 0;
  for (U32 i = pMf->Hashed; i < Last; i++) {
    if (i + _PREFETCH_AHEAD < pMf->End - 3) _PrefetchEnter(pMf, i + _PREFETCH_AHEAD);
    _Enter(pMf, i);
  }
  if (UpTo + 4 <= pMf->End) _PrefetchSearch(pMf, UpTo);
  pMf->Hashed = std::max(pMf->Hashed, UpTo);
}
