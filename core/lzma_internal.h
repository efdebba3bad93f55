// Internals of the LZMA codec shared by its files: the probability model and the
// encoder's match finder.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/lzma.h"

enum {
  LZMA_PROB_BITS = 11,                        // probabilities are scaled to 1 << 11
  LZMA_PROB_INIT = 1 << (LZMA_PROB_BITS - 1), // even odds
  LZMA_MOVE_BITS = 5,                         // adaptation speed
  LZMA_RANGE_TOP = 1u << 24,                  // the range coders shift out a byte below this
  LZMA_LEN_LOW_BITS = 3,                      // tree size for lengths 2 to 9
  LZMA_LEN_MID_BITS = 3,                      // tree size for lengths 10 to 17
  LZMA_LEN_HIGH_BITS = 8,                     // tree size for lengths 18 to 273
  LZMA_LEN_LOW_COUNT = 1 << LZMA_LEN_LOW_BITS,
  LZMA_LEN_MID_COUNT = 1 << LZMA_LEN_MID_BITS,
  LZMA_SLOT_BITS = 6,                  // distance slot tree size
  LZMA_FIRST_SPEC_SLOT = 4,            // slots below code the distance itself
  LZMA_FIRST_DIRECT_SLOT = 14,         // slots from here use direct and alignment bits
  LZMA_ALIGN_BITS = 4,                 // alignment bits of large distances
  LZMA_LIT_STATES = 7,                 // states below follow a literal
  LZMA_LOOKAHEAD = LZMA_MAX_MATCH + 5, // input the encoder keeps after a position it codes:
                                       // the longest match at the next position, and a
                                       // hash key after that
};

static_assert(sizeof(LZMA_PROBS) % sizeof(U16) == 0, "the model is an array of probabilities");

// Sets every probability of the model and of the literal trees to even odds.
inline void LZMA_InitProbs(LZMA_PROBS* pProbs, U16* pLiteral, U32 NumLiteral) {
  U16* p = reinterpret_cast<U16*>(pProbs);
  std::fill(p, p + sizeof(LZMA_PROBS) / sizeof(U16), U16(LZMA_PROB_INIT));
  std::fill(pLiteral, pLiteral + NumLiteral, U16(LZMA_PROB_INIT));
}

// Literal probabilities for lc + lp context bits.
inline U32 LZMA_NumLiteralProbs(U32 lc, U32 lp) {
  return U32(LZMA_LIT_PROBS) << (lc + lp);
}

// Makes *ppTable hold at least Count elements, keeping a large enough table; Zeroed: with
// the first Count elements zero (a new table comes from calloc, whose untouched pages cost
// no memory). False when it could not be allocated (the table is then released).
template <typename T> bool LZMA_Reserve(T** ppTable, U32* pCap, U32 Count, bool Zeroed = false) {
  if (*pCap >= Count && *ppTable) {
    if (Zeroed) std::memset(*ppTable, 0, size_t(Count) * sizeof(T));
    return true;
  }
  std::free(*ppTable);
  size_t Size = size_t(Count) * sizeof(T);
  *ppTable = static_cast<T*>(Zeroed ? std::calloc(1, Size) : std::malloc(Size));
  *pCap = *ppTable ? Count : 0;
  return *ppTable != nullptr;
}

template <typename T> void LZMA_Release(T** ppTable, U32* pCap) {
  std::free(*ppTable);
  *ppTable = nullptr;
  *pCap = 0;
}

inline U32 LZMA_StateAfterLiteral(U32 State) {
  return State < 4 ? 0 : (State < 10 ? State - 3 : State - 6);
}
inline U32 LZMA_StateAfterMatch(U32 State) {
  return State < LZMA_LIT_STATES ? 7 : 10;
}
inline U32 LZMA_StateAfterRep(U32 State) {
  return State < LZMA_LIT_STATES ? 8 : 11;
}
inline U32 LZMA_StateAfterShortRep(U32 State) {
  return State < LZMA_LIT_STATES ? 9 : 11;
}

// Slot tree chosen by the length of the match a distance belongs to.
inline U32 LZMA_LenState(U32 Len) {
  return std::min<U32>(Len - LZMA_MIN_MATCH, LZMA_NUM_LEN_STATES - 1);
}

// Literal tree for the byte at Pos that follows PrevByte.
inline U16* LZMA_LiteralProbs(U16* pLiteral, U32 lc, U32 LpMask, U32 Pos, U8 PrevByte) {
  U32 Context = ((Pos & LpMask) << lc) + (U32(PrevByte) >> (8 - lc));
  return pLiteral + LZMA_LIT_PROBS * Context;
}

// Probabilities of the middle bits of a distance in Slot (4 to 13), indexed from 1 by the
// reverse tree; Base is the slot's smallest distance.
inline U16* LZMA_SpecProbs(LZMA_PROBS* pProbs, U32 Slot, U32 Base) {
  return pProbs->aSpec + Base - Slot;
}

// Match finder of the encoder (lzma_match.cpp). Window positions before Hashed are in the
// hash chains, except the last three of the input, which no search needs.

// Sizes the tables for the settings and clears them; false when they could not be allocated.
bool LZMA_MfInit(LZMA_MATCH_FINDER* pMf, const LZMA_PARAMS* pParams);

void LZMA_MfFree(LZMA_MATCH_FINDER* pMf);

// Copies input after the look-ahead, sliding the window down first when its end is reached
// (every position before Cur must have been coded); returns the number of bytes taken.
U32 LZMA_MfTake(LZMA_MATCH_FINDER* pMf, const U8* pIn, U32 NumBytes);

// Searches matches of up to Avail bytes at index At, which must be Hashed, and enters At into
// the chains: NumMatches and aMatch.
void LZMA_MfFind(LZMA_MATCH_FINDER* pMf, U32 At, U32 Avail);

// Enters the positions from Hashed up to index UpTo into the chains.
void LZMA_MfSkip(LZMA_MATCH_FINDER* pMf, U32 UpTo);

// Common run of the bytes at index At and Dist bytes before it, at most Cap.
inline U32 LZMA_MfMatchLen(const LZMA_MATCH_FINDER* pMf, U32 At, U32 Dist, U32 Cap) {
  const U8* pCur = pMf->pBuf + At;
  const U8* pOld = pCur - Dist;
  U32 Len = 0;
  while (Len < Cap) { // the window has 8 spare bytes after its end for the word reads
    U64 a, b;
    std::memcpy(&a, pCur + Len, 8);
    std::memcpy(&b, pOld + Len, 8);
    if (a != b) return std::min(Cap, Len + U32(__builtin_ctzll(a ^ b) >> 3));
    Len += 8;
  }
  return Cap;
}

// Largest distance a match at index At can have.
inline U32 LZMA_MfMaxDist(const LZMA_MATCH_FINDER* pMf, U32 At) {
  return std::min(At, pMf->MaxDist);
}
