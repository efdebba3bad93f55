// Internals of the LZMA codec shared by its files: the probability model and the
// encoder's match finder.
#pragma once

#include <algorithm>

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
  LZMA_SLOT_BITS = 6,          // distance slot tree size
  LZMA_FIRST_SPEC_SLOT = 4,    // slots below code the distance itself
  LZMA_FIRST_DIRECT_SLOT = 14, // slots from here use direct and alignment bits
  LZMA_ALIGN_BITS = 4,         // alignment bits of large distances
  LZMA_LIT_STATES = 7,         // states below follow a literal
};

static_assert(sizeof(LZMA_PROBS) % sizeof(U16) == 0, "the model is an array of probabilities");

inline void LZMA_InitProbs(LZMA_PROBS* pProbs) {
  U16* p = reinterpret_cast<U16*>(pProbs);
  std::fill(p, p + sizeof(LZMA_PROBS) / sizeof(U16), U16(LZMA_PROB_INIT));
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
inline U16* LZMA_LiteralProbs(LZMA_PROBS* pProbs, U32 lc, U32 LpMask, U32 Pos, U8 PrevByte) {
  U32 Context = ((Pos & LpMask) << lc) + (U32(PrevByte) >> (8 - lc));
  return pProbs->aLiteral + LZMA_LIT_PROBS * Context;
}

// Probabilities of the middle bits of a distance in Slot (4 to 13), indexed from 1 by the
// reverse tree; Base is the slot's smallest distance.
inline U16* LZMA_SpecProbs(LZMA_PROBS* pProbs, U32 Slot, U32 Base) {
  return pProbs->aSpec + Base - Slot;
}

// Match finder of the encoder (lzma_match.cpp). Positions before the current one are in
// the hash chains; the current one and the look-ahead after it are in the window only.

// Clears the chains and the window for the settings.
void LZMA_MfInit(LZMA_MATCH_FINDER* pMf, const LZMA_PARAMS* pParams);

// Appends an input byte to the look-ahead.
void LZMA_MfPutByte(LZMA_MATCH_FINDER* pMf, U8 Byte);

// Enters the current position into the chains and moves to the next one.
void LZMA_MfSkip(LZMA_MATCH_FINDER* pMf);

// Searches the longest match at the current position: BestLen (0 when none) and BestDist.
void LZMA_MfFind(LZMA_MATCH_FINDER* pMf);

// The byte Dist positions before the current one (0 = the current byte), Dist < WinSize.
inline U8 LZMA_MfByteBack(const LZMA_MATCH_FINDER* pMf, U32 Dist) {
  U32 i = pMf->Slot >= Dist ? pMf->Slot - Dist : pMf->Slot + pMf->WinSize - Dist;
  return pMf->aWindow[i];
}
