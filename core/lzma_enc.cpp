// LZMA encoder: takes input a byte at a time into the match finder, codes a literal or a
// match (never a repeated distance) at each symbol start, and flushes the range encoder at
// the end without an end marker.
//
// Output goes straight to the caller's buffer; once that is full, the rest of the current
// symbol goes to a small staging area. A symbol codes at most 48 bits and each bit shifts
// out at most one byte, so only the bytes held back for a carry can exceed the area: a
// run of them (one value) that meets a full buffer is kept as a count instead.

#include <algorithm>
#include <cstring>

#include "core/lzma_internal.h"

namespace {

const U32 _NUM_FLUSH_SHIFTS = 5; // shifts out the low end completely
const U32 _FAR_MATCH_LEN = 3;    // a match this short ...
const U32 _FAR_MATCH_DIST = 512; // ... this far away costs more than its literals

// Output

void _Stage(LZMA_ENCODER* pEnc, U8 Byte) {
  if (pEnc->NumStaged < LZMA_STAGE_SIZE) pEnc->aStage[pEnc->NumStaged++] = Byte; // always room
}

bool _DirectOut(const LZMA_ENCODER* pEnc, const LZMA_STREAM* pStream) {
  return pEnc->RunLen == 0 && pEnc->NumStaged == 0 && pStream->NumBytesOut > 0;
}

void _PutByte(LZMA_ENCODER* pEnc, LZMA_STREAM* pStream, U8 Byte) {
  if (!_DirectOut(pEnc, pStream)) {
    _Stage(pEnc, Byte);
    return;
  }
  *pStream->pOut++ = Byte;
  pStream->NumBytesOut--;
}

void _PutRun(LZMA_ENCODER* pEnc, LZMA_STREAM* pStream, U8 Byte, U64 Count) {
  if (pEnc->RunLen > 0 || pEnc->NumStaged > 0) { // only a short run can follow staged bytes
    for (; Count > 0; Count--)
      _Stage(pEnc, Byte);
    return;
  }
  for (; Count > 0 && pStream->NumBytesOut > 0; Count--) {
    *pStream->pOut++ = Byte;
    pStream->NumBytesOut--;
  }
  pEnc->RunByte = Byte;
  pEnc->RunLen = Count;
}

// Delivers the held run, then the staged bytes.
void _Drain(LZMA_ENCODER* pEnc, LZMA_STREAM* pStream) {
  for (; pEnc->RunLen > 0 && pStream->NumBytesOut > 0; pEnc->RunLen--) {
    *pStream->pOut++ = pEnc->RunByte;
    pStream->NumBytesOut--;
  }
  if (pEnc->RunLen > 0) return;
  U32 n = std::min(pEnc->NumStaged, pStream->NumBytesOut);
  std::memcpy(pStream->pOut, pEnc->aStage, n);
  std::memmove(pEnc->aStage, pEnc->aStage + n, pEnc->NumStaged - n);
  pStream->pOut += n;
  pStream->NumBytesOut -= n;
  pEnc->NumStaged -= n;
}

// Range encoder

void _ShiftLow(LZMA_ENCODER* pEnc, LZMA_STREAM* pStream) {
  if (U32(pEnc->Low) < 0xFF000000u || (pEnc->Low >> 32) != 0) { // the held bytes are settled
    U8 Carry = U8(pEnc->Low >> 32);
    _PutByte(pEnc, pStream, U8(pEnc->Cache + Carry));
    _PutRun(pEnc, pStream, U8(0xFF + Carry), pEnc->NumPending - 1);
    pEnc->NumPending = 0;
    pEnc->Cache = U8(pEnc->Low >> 24);
  }
  pEnc->NumPending++;
  pEnc->Low = (pEnc->Low & 0x00FFFFFFu) << 8;
}

void _Bit(LZMA_ENCODER* pEnc, LZMA_STREAM* pStream, U16* pProb, U32 Bit) {
  U32 Bound = (pEnc->Range >> LZMA_PROB_BITS) * *pProb;
  if (Bit) {
    pEnc->Low += Bound;
    pEnc->Range -= Bound;
    *pProb -= *pProb >> LZMA_MOVE_BITS;
  } else {
    pEnc->Range = Bound;
    *pProb += ((1u << LZMA_PROB_BITS) - *pProb) >> LZMA_MOVE_BITS;
  }
  while (pEnc->Range < LZMA_RANGE_TOP) {
    pEnc->Range <<= 8;
    _ShiftLow(pEnc, pStream);
  }
}

void _Tree(LZMA_ENCODER* pEnc, LZMA_STREAM* pStream, U16* pProbs, U32 NumBits, U32 Value) {
  U32 m = 1;
  for (U32 i = NumBits; i-- > 0;) {
    U32 Bit = (Value >> i) & 1;
    _Bit(pEnc, pStream, pProbs + m, Bit);
    m = (m << 1) | Bit;
  }
}

void _ReverseTree(LZMA_ENCODER* pEnc, LZMA_STREAM* pStream, U16* pProbs, U32 NumBits, U32 Value) {
  U32 m = 1;
  for (U32 i = 0; i < NumBits; i++) {
    U32 Bit = (Value >> i) & 1;
    _Bit(pEnc, pStream, pProbs + m, Bit);
    m = (m << 1) | Bit;
  }
}

void _DirectBits(LZMA_ENCODER* pEnc, LZMA_STREAM* pStream, U32 NumBits, U32 Value) {
  for (U32 i = NumBits; i-- > 0;) {
    pEnc->Range >>= 1;
    if ((Value >> i) & 1) pEnc->Low += pEnc->Range;
    while (pEnc->Range < LZMA_RANGE_TOP) {
      pEnc->Range <<= 8;
      _ShiftLow(pEnc, pStream);
    }
  }
}

// Symbols

void _Literal(LZMA_ENCODER* pEnc, LZMA_STREAM* pStream) {
  const LZMA_MATCH_FINDER* pMf = &pEnc->Mf;
  const LZMA_PARAMS* pParams = &pEnc->Params;
  U16* pProbs = LZMA_LiteralProbs(&pEnc->Probs, pParams->lc, (1u << pParams->lp) - 1,
                                  pEnc->CodedPos, LZMA_MfByteBack(pMf, 1));
  U32 Byte = LZMA_MfByteBack(pMf, 0);
  bool Matched = pEnc->State >= LZMA_LIT_STATES; // after a match: follow the byte there
  U32 Match = Matched ? LZMA_MfByteBack(pMf, pEnc->LastDist) : 0;
  U32 Sym = 1;
  for (int i = 7; i >= 0; i--) {
    U32 Bit = (Byte >> i) & 1;
    U16* pProb = pProbs + Sym;
    if (Matched) {
      U32 MatchBit = (Match >> i) & 1;
      pProb += (1 + MatchBit) << 8;
      Matched = Bit == MatchBit;
    }
    _Bit(pEnc, pStream, pProb, Bit);
    Sym = (Sym << 1) | Bit;
  }
}

void _Length(LZMA_ENCODER* pEnc, LZMA_STREAM* pStream, LZMA_LEN_PROBS* pLen, U32 Len,
             U32 PosState) {
  U32 Value = Len - LZMA_MIN_MATCH;
  bool Low = Value < LZMA_LEN_LOW_COUNT;
  _Bit(pEnc, pStream, &pLen->Choice, !Low);
  if (Low) return _Tree(pEnc, pStream, pLen->aLow[PosState], LZMA_LEN_LOW_BITS, Value);
  Value -= LZMA_LEN_LOW_COUNT;
  bool Mid = Value < LZMA_LEN_MID_COUNT;
  _Bit(pEnc, pStream, &pLen->Choice2, !Mid);
  if (Mid) return _Tree(pEnc, pStream, pLen->aMid[PosState], LZMA_LEN_MID_BITS, Value);
  _Tree(pEnc, pStream, pLen->aHigh, LZMA_LEN_HIGH_BITS, Value - LZMA_LEN_MID_COUNT);
}

U32 _SlotOf(U32 Value) {
  if (Value < LZMA_FIRST_SPEC_SLOT) return Value;
  U32 TopBit = 31 - U32(__builtin_clz(Value));
  return 2 * TopBit + ((Value >> (TopBit - 1)) & 1);
}

void _Distance(LZMA_ENCODER* pEnc, LZMA_STREAM* pStream, U32 Dist, U32 Len) {
  LZMA_PROBS* pProbs = &pEnc->Probs;
  U32 Value = Dist - 1;
  U32 Slot = _SlotOf(Value);
  _Tree(pEnc, pStream, pProbs->aSlot[LZMA_LenState(Len)], LZMA_SLOT_BITS, Slot);
  if (Slot < LZMA_FIRST_SPEC_SLOT) return;
  U32 NumBits = (Slot >> 1) - 1;
  U32 Base = (2 | (Slot & 1)) << NumBits;
  U32 Rest = Value - Base;
  if (Slot < LZMA_FIRST_DIRECT_SLOT) {
    return _ReverseTree(pEnc, pStream, LZMA_SpecProbs(pProbs, Slot, Base), NumBits, Rest);
  }
  _DirectBits(pEnc, pStream, NumBits - LZMA_ALIGN_BITS, Rest >> LZMA_ALIGN_BITS);
  _ReverseTree(pEnc, pStream, pProbs->aAlign, LZMA_ALIGN_BITS,
               Rest & ((1u << LZMA_ALIGN_BITS) - 1));
}

// Codes the symbol at the current position; returns the number of bytes it covers.
U32 _CodeSymbol(LZMA_ENCODER* pEnc, LZMA_STREAM* pStream) {
  LZMA_MATCH_FINDER* pMf = &pEnc->Mf;
  LZMA_PROBS* pProbs = &pEnc->Probs;
  U32 PosState = pEnc->CodedPos & ((1u << pEnc->Params.pb) - 1);
  LZMA_MfFind(pMf);
  U32 Len = pMf->BestLen;
  bool Far = Len == _FAR_MATCH_LEN && pMf->BestDist >= _FAR_MATCH_DIST;
  if (Len < pEnc->Params.MinMatch || Far) {
    _Bit(pEnc, pStream, &pProbs->aIsMatch[pEnc->State][PosState], 0);
    _Literal(pEnc, pStream);
    pEnc->State = LZMA_StateAfterLiteral(pEnc->State);
    Len = 1;
  } else {
    _Bit(pEnc, pStream, &pProbs->aIsMatch[pEnc->State][PosState], 1);
    _Bit(pEnc, pStream, &pProbs->aIsRep[pEnc->State], 0);
    _Length(pEnc, pStream, &pProbs->Len, Len, PosState);
    _Distance(pEnc, pStream, pMf->BestDist, Len);
    pEnc->State = LZMA_StateAfterMatch(pEnc->State);
    pEnc->LastDist = pMf->BestDist;
  }
  pEnc->CodedPos += Len;
  return Len;
}

void _Flush(LZMA_ENCODER* pEnc, LZMA_STREAM* pStream) {
  for (U32 i = 0; i < _NUM_FLUSH_SHIFTS; i++)
    _ShiftLow(pEnc, pStream);
  pEnc->Step = LZMA_ENC_DONE;
}

// One unit of work: take an input byte, enter a coded position into the chains, code a
// symbol or finish. Returns false when it needs input that is not there yet.
bool _Advance(LZMA_ENCODER* pEnc, LZMA_STREAM* pStream, int Final) {
  LZMA_MATCH_FINDER* pMf = &pEnc->Mf;
  if (!pMf->InputEnded && pMf->NumAhead <= pEnc->Params.MaxMatch) { // keep MaxMatch + 1 ahead
    if (pStream->NumBytesIn > 0) {
      LZMA_MfPutByte(pMf, *pStream->pIn++);
      pStream->NumBytesIn--;
      return true;
    }
    if (!Final) return false;
    pMf->InputEnded = true;
  }
  if (pMf->NumToSkip > 0)
    LZMA_MfSkip(pMf);
  else if (pMf->NumAhead == 0)
    _Flush(pEnc, pStream);
  else
    pMf->NumToSkip = _CodeSymbol(pEnc, pStream);
  return true;
}

bool _ParamsValid(const LZMA_PARAMS* p) {
  if (p->lc > 8 || p->lp > 4 || p->pb > 4 || p->Level > 9) return false;
  if (p->MinMatch < LZMA_MIN_MATCH || p->MinMatch > LZMA_MAX_MATCH) return false;
  if (p->MaxMatch < p->MinMatch || p->MaxMatch > LZMA_MAX_MATCH) return false;
  return p->DictSize > p->MaxMatch && p->DictSize <= LZMA_MAX_DICT;
}

} // namespace

I32 LZMA_EncodeInit(LZMA_ENCODER* pEnc, const LZMA_PARAMS* pParams) {
  if (!_ParamsValid(pParams)) return LZMA_ERR_PARAM;
  pEnc->Params = *pParams;
  pEnc->Low = 0;
  pEnc->Range = 0xFFFFFFFFu;
  pEnc->Cache = 0;
  pEnc->NumPending = 1;
  pEnc->NumStaged = 0;
  pEnc->RunByte = 0;
  pEnc->RunLen = 0;
  LZMA_InitProbs(&pEnc->Probs);
  pEnc->State = 0;
  pEnc->LastDist = 0;
  pEnc->CodedPos = 0;
  LZMA_MfInit(&pEnc->Mf, pParams);
  pEnc->Step = LZMA_ENC_RUNNING;
  return 0;
}

I32 LZMA_Encode(LZMA_ENCODER* pEnc, LZMA_STREAM* pStream, int Final) {
  if (!pStream->pOut || pStream->NumBytesOut == 0) return LZMA_ERR_USAGE;
  if (pStream->NumBytesIn > 0 && !pStream->pIn) return LZMA_ERR_USAGE;
  if (pStream->NumBytesIn == 0 && !Final) return LZMA_ERR_USAGE;
  _Drain(pEnc, pStream);
  while (pStream->NumBytesOut > 0 && pEnc->Step != LZMA_ENC_DONE) {
    if (!_Advance(pEnc, pStream, Final)) break;
  }
  bool Delivered = pEnc->RunLen == 0 && pEnc->NumStaged == 0;
  return pEnc->Step == LZMA_ENC_DONE && Delivered ? 1 : 0;
}
