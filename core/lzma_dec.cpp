// LZMA decoder. Input passes through a 128-byte ring; a step runs only when the ring is full
// or no more input follows, so a symbol (at most 48 bits, each reading at most one byte) is
// decoded without input checks and resuming happens only between symbols. The stream is
// outside input: the header's dictionary size is bounded by the fixed window, its data size
// is only a counter, and every match is checked against the bytes produced so far.

#include <algorithm>
#include <cstring>

#include "core/lzma_internal.h"
#include "core/util.h"

namespace {

const U32 _NUM_INIT_BYTES = 5;       // range decoder start: a zero byte and the code
const U32 _END_MARKER = 0xFFFFFFFFu; // distance of the end marker, which is not accepted

// Input ring

void _FillRing(LZMA_DECODER* pDec, LZMA_STREAM* pStream) {
  while (pDec->RingFill < LZMA_RING_SIZE && pStream->NumBytesIn > 0) {
    pDec->aRing[(pDec->RingPos + pDec->RingFill) % LZMA_RING_SIZE] = *pStream->pIn++;
    pStream->NumBytesIn--;
    pDec->RingFill++;
  }
}

// Next compressed byte; running dry inside a symbol means the stream is cut short.
U8 _NextByte(LZMA_DECODER* pDec) {
  if (pDec->RingFill == 0) {
    pDec->Error = LZMA_ERR_DATA;
    return 0;
  }
  U8 Byte = pDec->aRing[pDec->RingPos];
  pDec->RingPos = (pDec->RingPos + 1) % LZMA_RING_SIZE;
  pDec->RingFill--;
  return Byte;
}

// Range decoder

void _Normalize(LZMA_DECODER* pDec) {
  if (pDec->Range < LZMA_RANGE_TOP) {
    pDec->Range <<= 8;
    pDec->Code = (pDec->Code << 8) | _NextByte(pDec);
  }
}

U32 _Bit(LZMA_DECODER* pDec, U16* pProb) {
  U32 Bound = (pDec->Range >> LZMA_PROB_BITS) * *pProb;
  U32 Bit = pDec->Code >= Bound;
  if (Bit) {
    pDec->Range -= Bound;
    pDec->Code -= Bound;
    *pProb -= *pProb >> LZMA_MOVE_BITS;
  } else {
    pDec->Range = Bound;
    *pProb += ((1u << LZMA_PROB_BITS) - *pProb) >> LZMA_MOVE_BITS;
  }
  _Normalize(pDec);
  return Bit;
}

U32 _Tree(LZMA_DECODER* pDec, U16* pProbs, U32 NumBits) {
  U32 m = 1;
  for (U32 i = 0; i < NumBits; i++)
    m = (m << 1) | _Bit(pDec, pProbs + m);
  return m - (1u << NumBits);
}

U32 _ReverseTree(LZMA_DECODER* pDec, U16* pProbs, U32 NumBits) {
  U32 m = 1;
  U32 Value = 0;
  for (U32 i = 0; i < NumBits; i++) {
    U32 Bit = _Bit(pDec, pProbs + m);
    m = (m << 1) | Bit;
    Value |= Bit << i;
  }
  return Value;
}

U32 _DirectBits(LZMA_DECODER* pDec, U32 NumBits) {
  U32 Value = 0;
  for (U32 i = 0; i < NumBits; i++) {
    pDec->Range >>= 1;
    U32 Bit = pDec->Code >= pDec->Range;
    if (Bit) pDec->Code -= pDec->Range;
    if (pDec->Code >= pDec->Range) pDec->Error = LZMA_ERR_DATA; // no sound stream gets here
    Value = (Value << 1) | Bit;
    _Normalize(pDec);
  }
  return Value;
}

// Window and output

U8 _ByteBack(const LZMA_DECODER* pDec, U32 Dist) {
  U32 i = pDec->WinPos >= Dist ? pDec->WinPos - Dist : pDec->WinPos + pDec->DictSize - Dist;
  return pDec->aWindow[i];
}

void _PutByte(LZMA_DECODER* pDec, LZMA_STREAM* pStream, U8 Byte) {
  pDec->aWindow[pDec->WinPos] = Byte;
  pDec->WinPos = pDec->WinPos + 1 == pDec->DictSize ? 0 : pDec->WinPos + 1;
  *pStream->pOut++ = Byte;
  pStream->NumBytesOut--;
  pDec->NumProduced++;
  pDec->NumLeft--;
}

// Symbols

U8 _Literal(LZMA_DECODER* pDec) {
  U16* pProbs = LZMA_LiteralProbs(&pDec->Probs, pDec->lc, pDec->LpMask, U32(pDec->NumProduced),
                                  _ByteBack(pDec, 1));
  U32 Sym = 1;
  if (pDec->State >= LZMA_LIT_STATES) { // after a match: follow the byte at the last distance
    U32 Match = _ByteBack(pDec, pDec->aRep[0] + 1);
    for (int i = 7; i >= 0; i--) {
      U32 MatchBit = (Match >> i) & 1;
      U32 Bit = _Bit(pDec, pProbs + ((1 + MatchBit) << 8) + Sym);
      Sym = (Sym << 1) | Bit;
      if (Bit != MatchBit) break;
    }
  }
  while (Sym < 0x100)
    Sym = (Sym << 1) | _Bit(pDec, pProbs + Sym);
  return U8(Sym);
}

// Match length minus 2.
U32 _Length(LZMA_DECODER* pDec, LZMA_LEN_PROBS* pLen, U32 PosState) {
  if (!_Bit(pDec, &pLen->Choice)) return _Tree(pDec, pLen->aLow[PosState], LZMA_LEN_LOW_BITS);
  if (!_Bit(pDec, &pLen->Choice2)) {
    return LZMA_LEN_LOW_COUNT + _Tree(pDec, pLen->aMid[PosState], LZMA_LEN_MID_BITS);
  }
  return LZMA_LEN_LOW_COUNT + LZMA_LEN_MID_COUNT + _Tree(pDec, pLen->aHigh, LZMA_LEN_HIGH_BITS);
}

// Match distance minus 1.
U32 _Distance(LZMA_DECODER* pDec, U32 Len) {
  LZMA_PROBS* pProbs = &pDec->Probs;
  U32 Slot = _Tree(pDec, pProbs->aSlot[LZMA_LenState(Len)], LZMA_SLOT_BITS);
  if (Slot < LZMA_FIRST_SPEC_SLOT) return Slot;
  U32 NumBits = (Slot >> 1) - 1;
  U32 Dist = (2 | (Slot & 1)) << NumBits;
  if (Slot < LZMA_FIRST_DIRECT_SLOT) {
    return Dist + _ReverseTree(pDec, LZMA_SpecProbs(pProbs, Slot, Dist), NumBits);
  }
  Dist += _DirectBits(pDec, NumBits - LZMA_ALIGN_BITS) << LZMA_ALIGN_BITS;
  return Dist + _ReverseTree(pDec, pProbs->aAlign, LZMA_ALIGN_BITS);
}

U32 _NewMatch(LZMA_DECODER* pDec, U32 PosState) {
  U32 Len = LZMA_MIN_MATCH + _Length(pDec, &pDec->Probs.Len, PosState);
  pDec->State = LZMA_StateAfterMatch(pDec->State);
  std::memmove(pDec->aRep + 1, pDec->aRep, 3 * sizeof(U32));
  pDec->aRep[0] = _Distance(pDec, Len);
  return Len;
}

// A match at one of the last four distances; returns its length.
U32 _RepMatch(LZMA_DECODER* pDec, U32 PosState) {
  LZMA_PROBS* pProbs = &pDec->Probs;
  U32 State = pDec->State;
  if (!_Bit(pDec, &pProbs->aIsRepG0[State])) {
    if (!_Bit(pDec, &pProbs->aIsRep0Long[State][PosState])) { // one byte at the last distance
      pDec->State = LZMA_StateAfterShortRep(State);
      return 1;
    }
  } else {
    U32 Index = 1;
    if (_Bit(pDec, &pProbs->aIsRepG1[State])) Index = _Bit(pDec, &pProbs->aIsRepG2[State]) ? 3 : 2;
    U32 Dist = pDec->aRep[Index];
    std::memmove(pDec->aRep + 1, pDec->aRep, Index * sizeof(U32));
    pDec->aRep[0] = Dist;
  }
  pDec->State = LZMA_StateAfterRep(State);
  return LZMA_MIN_MATCH + _Length(pDec, &pProbs->RepLen, PosState);
}

bool _MatchValid(const LZMA_DECODER* pDec, U32 Len) {
  U32 Dist = pDec->aRep[0];
  return Dist != _END_MARKER && Dist < pDec->DictSize && Dist < pDec->NumProduced &&
         Len <= pDec->NumLeft;
}

// Steps

void _HeaderStep(LZMA_DECODER* pDec) {
  if (pDec->RingFill < LZMA_HEADER_SIZE) {
    pDec->Error = LZMA_ERR_DATA;
    return;
  }
  U8 aHeader[LZMA_HEADER_SIZE];
  for (U8& Byte : aHeader)
    Byte = _NextByte(pDec);
  U32 DictSize = UTIL_LoadU32(aHeader + 1, false);
  if (aHeader[0] >= 9 * 5 * 5 || DictSize > LZMA_MAX_DICT) { // pb above 4, or too large a window
    pDec->Error = LZMA_ERR_PARAM;
    return;
  }
  pDec->lc = aHeader[0] % 9;
  pDec->lp = aHeader[0] / 9 % 5;
  pDec->pb = aHeader[0] / 45;
  pDec->LpMask = (1u << pDec->lp) - 1;
  pDec->PbMask = (1u << pDec->pb) - 1;
  pDec->DictSize = std::max<U32>(DictSize, LZMA_MIN_DICT);
  pDec->DeclaredSize = UTIL_LoadU64(aHeader + 5, false);
  pDec->NumLeft = pDec->DeclaredSize;
  // A header that declares no content may end the input without range-coder bytes.
  if (pDec->RingFill == 0 && pDec->DeclaredSize == 0) {
    pDec->Step = LZMA_DEC_DONE;
    return;
  }
  if (pDec->RingFill < _NUM_INIT_BYTES) {
    pDec->Error = LZMA_ERR_DATA;
    return;
  }
  U8 First = _NextByte(pDec);
  for (U32 i = 1; i < _NUM_INIT_BYTES; i++)
    pDec->Code = (pDec->Code << 8) | _NextByte(pDec);
  if (First != 0 || pDec->Code == pDec->Range) {
    pDec->Error = LZMA_ERR_DATA;
    return;
  }
  pDec->Step = LZMA_DEC_SYMBOLS;
}

void _SymbolStep(LZMA_DECODER* pDec, LZMA_STREAM* pStream) {
  LZMA_PROBS* pProbs = &pDec->Probs;
  U32 PosState = U32(pDec->NumProduced) & pDec->PbMask;
  if (!_Bit(pDec, &pProbs->aIsMatch[pDec->State][PosState])) {
    U8 Byte = _Literal(pDec);
    if (pDec->Error) return;
    _PutByte(pDec, pStream, Byte);
    pDec->State = LZMA_StateAfterLiteral(pDec->State);
    return;
  }
  U32 Len;
  if (_Bit(pDec, &pProbs->aIsRep[pDec->State]))
    Len = _RepMatch(pDec, PosState);
  else
    Len = _NewMatch(pDec, PosState);
  if (pDec->Error) return;
  if (!_MatchValid(pDec, Len)) {
    pDec->Error = LZMA_ERR_DATA;
    return;
  }
  pDec->CopyLen = Len;
  pDec->Step = LZMA_DEC_COPY;
}

void _CopyStep(LZMA_DECODER* pDec, LZMA_STREAM* pStream) {
  U32 Dist = pDec->aRep[0] + 1;
  while (pDec->CopyLen > 0 && pStream->NumBytesOut > 0) {
    _PutByte(pDec, pStream, _ByteBack(pDec, Dist));
    pDec->CopyLen--;
  }
  if (pDec->CopyLen == 0) pDec->Step = LZMA_DEC_SYMBOLS;
}

bool _UsageValid(const LZMA_STREAM* pStream, int Final) {
  if (!pStream->pOut || pStream->NumBytesOut == 0) return false;
  if (pStream->NumBytesIn > 0 && !pStream->pIn) return false;
  return pStream->NumBytesIn > 0 || Final;
}

} // namespace

void LZMA_DecodeInit(LZMA_DECODER* pDec) {
  pDec->lc = 0;
  pDec->lp = 0;
  pDec->pb = 0;
  pDec->LpMask = 0;
  pDec->PbMask = 0;
  pDec->DictSize = LZMA_MIN_DICT;
  pDec->DeclaredSize = 0;
  pDec->NumLeft = 0;
  pDec->NumProduced = 0;
  pDec->Range = 0xFFFFFFFFu;
  pDec->Code = 0;
  pDec->Error = 0;
  pDec->RingFill = 0;
  pDec->RingPos = 0;
  LZMA_InitProbs(&pDec->Probs);
  std::memset(pDec->aWindow, 0, sizeof(pDec->aWindow));
  pDec->WinPos = 0;
  std::fill(pDec->aRep, pDec->aRep + 4, 0);
  pDec->State = 0;
  pDec->CopyLen = 0;
  pDec->Step = LZMA_DEC_HEADER;
}

I32 LZMA_Decode(LZMA_DECODER* pDec, LZMA_STREAM* pStream, int Final) {
  if (pDec->Error) return pDec->Error;
  if (!_UsageValid(pStream, Final)) return LZMA_ERR_USAGE;
  for (;;) {
    _FillRing(pDec, pStream);
    if (pDec->Step == LZMA_DEC_SYMBOLS && pDec->NumLeft == 0) pDec->Step = LZMA_DEC_DONE;
    if (pDec->Step == LZMA_DEC_DONE) return 1;
    if (pStream->NumBytesOut == 0) return 0;
    if (pDec->Step == LZMA_DEC_COPY) {
      _CopyStep(pDec, pStream);
      continue;
    }
    if (pDec->RingFill < LZMA_RING_SIZE && !Final) return 0;
    if (pDec->Step == LZMA_DEC_HEADER)
      _HeaderStep(pDec);
    else
      _SymbolStep(pDec, pStream);
    if (pDec->Error) {
      pDec->Step = LZMA_DEC_FAILED;
      return pDec->Error;
    }
  }
}
