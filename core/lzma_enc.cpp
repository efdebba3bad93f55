// LZMA encoder: takes input in blocks into the match finder's window, chooses at each
// symbol start between a literal, a match at one of the four recent distances and a match at
// a new distance, and flushes the range encoder at the end without an end marker.
//
// The choice looks one position ahead: a match gives way to a literal when the next
// position starts a longer or a nearer match, or repeats a recent distance. A symbol is
// chosen only with LZMA_LOOKAHEAD bytes of input after it (or all input there), so the
// stream does not depend on how the input is split between calls.
//
// Output goes straight to the caller's buffer; once that is full, the rest of the current
// symbol goes to a small staging area. A symbol codes at most 48 bits and each bit shifts
// out at most one byte, so only the bytes held back for a carry can exceed the area: a
// run of them (one value) that meets a full buffer is kept as a count instead.

#include <algorithm>
#include <cstring>

#include "core/lzma_internal.h"

namespace {

const U32 _NUM_FLUSH_SHIFTS = 5;      // shifts out the low end completely
const U32 _LITERAL = 0xFFFFFFFFu;     // choice: a literal
const U32 _FIRST_NEW = LZMA_NUM_REPS; // choice: below, a recent distance; from here, a new one
const U32 _FAR_2 = 0x80;              // a 2-byte match this far away costs more than literals
const U32 _FAR_3 = 0x2000;            // so does a 3-byte match this far away
const U32 _REP_FAR_1 = 0x200;         // a match only this much longer than a repeated one ...
const U32 _REP_FAR_2 = 0x8000;        // ... or this, at a distance beyond, is not worth its cost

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

// Without branches on the bit, which is often hard to predict: a probability moves a 32nd of
// the way to 2048 after a 0 and to 31 after a 1, which with the arithmetic shift is exactly
// the format's update for both.
void _Bit(LZMA_ENCODER* pEnc, LZMA_STREAM* pStream, U16* pProb, U32 Bit) {
  U32 Prob = *pProb;
  U32 Bound = (pEnc->Range >> LZMA_PROB_BITS) * Prob;
  U32 Mask = 0u - Bit;
  pEnc->Low += Bound & Mask;
  pEnc->Range = (Bound & ~Mask) | ((pEnc->Range - Bound) & Mask);
  I32 Target = I32((1u << LZMA_PROB_BITS) - (Mask & ((1u << LZMA_PROB_BITS) - 31)));
  *pProb = U16(I32(Prob) + ((Target - I32(Prob)) >> LZMA_MOVE_BITS));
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
    pEnc->Low += pEnc->Range & (0u - ((Value >> i) & 1)); // random bits: no branch on them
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
  const U8* pCur = pMf->pBuf + pMf->Cur;
  U8 Prev = pEnc->CodedPos > 0 ? pCur[-1] : 0;
  U16* pProbs = LZMA_LiteralProbs(pEnc->pLiteral, pParams->lc, (1u << pParams->lp) - 1,
                                  U32(pEnc->CodedPos), Prev);
  U32 Byte = pCur[0];
  bool Matched = pEnc->State >= LZMA_LIT_STATES; // after a match: follow the byte there
  U32 Match = Matched ? pCur[-I32(pEnc->aRep[0]) - 1] : 0;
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
  pEnc->State = LZMA_StateAfterLiteral(pEnc->State);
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

void _Distance(LZMA_ENCODER* pEnc, LZMA_STREAM* pStream, U32 Value, U32 Len) {
  LZMA_PROBS* pProbs = &pEnc->Probs;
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

// A match at a new distance (Dist - 1 = Value).
void _Match(LZMA_ENCODER* pEnc, LZMA_STREAM* pStream, U32 Value, U32 Len, U32 PosState) {
  _Bit(pEnc, pStream, &pEnc->Probs.aIsRep[pEnc->State], 0);
  _Length(pEnc, pStream, &pEnc->Probs.Len, Len, PosState);
  _Distance(pEnc, pStream, Value, Len);
  std::memmove(pEnc->aRep + 1, pEnc->aRep, 3 * sizeof(U32));
  pEnc->aRep[0] = Value;
  pEnc->State = LZMA_StateAfterMatch(pEnc->State);
}

// A match at recent distance Index; length 1 is the one-byte form at the last distance.
void _RepMatch(LZMA_ENCODER* pEnc, LZMA_STREAM* pStream, U32 Index, U32 Len, U32 PosState) {
  LZMA_PROBS* pProbs = &pEnc->Probs;
  U32 State = pEnc->State;
  _Bit(pEnc, pStream, &pProbs->aIsRep[State], 1);
  _Bit(pEnc, pStream, &pProbs->aIsRepG0[State], Index != 0);
  if (Index == 0) {
    _Bit(pEnc, pStream, &pProbs->aIsRep0Long[State][PosState], Len != 1);
  } else {
    _Bit(pEnc, pStream, &pProbs->aIsRepG1[State], Index != 1);
    if (Index != 1) _Bit(pEnc, pStream, &pProbs->aIsRepG2[State], Index != 2);
    U32 Dist = pEnc->aRep[Index];
    std::memmove(pEnc->aRep + 1, pEnc->aRep, Index * sizeof(U32));
    pEnc->aRep[0] = Dist;
  }
  if (Len == 1) {
    pEnc->State = LZMA_StateAfterShortRep(State);
    return;
  }
  _Length(pEnc, pStream, &pProbs->RepLen, Len, PosState);
  pEnc->State = LZMA_StateAfterRep(State);
}

// Parsing

// Whether a match at distance Big costs clearly more than one at distance Small.
bool _FarBeyond(U32 Small, U32 Big) {
  return (Big >> 7) > Small;
}

// Longest match at a recent distance from index At, at most Cap bytes: its length (0 when
// none reaches 2 bytes) and *pIndex.
U32 _LongestRep(const LZMA_ENCODER* pEnc, U32 At, U32 Cap, U32* pIndex) {
  const LZMA_MATCH_FINDER* pMf = &pEnc->Mf;
  U32 MaxDist = LZMA_MfMaxDist(pMf, At);
  const U8* p = pMf->pBuf + At;
  U32 Best = 1;
  for (U32 i = 0; i < LZMA_NUM_REPS; i++) {
    U32 Dist = pEnc->aRep[i] + 1;
    if (Dist > MaxDist || p[0] != p[-I32(Dist)] || p[1] != p[1 - I32(Dist)]) continue;
    U32 Len = LZMA_MfMatchLen(pMf, At, Dist, Cap);
    if (Len > Best) {
      Best = Len;
      *pIndex = i;
    }
  }
  return Best >= LZMA_MIN_MATCH ? Best : 0;
}

// The longest match of the last search, shortened by one byte where that brings it much
// nearer; its length is 0 when no match at a new distance is worth coding.
LZMA_MATCH _MainMatch(const LZMA_ENCODER* pEnc) {
  const LZMA_MATCH_FINDER* pMf = &pEnc->Mf;
  U32 n = pMf->NumMatches;
  if (n == 0) return LZMA_MATCH{0, 0};
  LZMA_MATCH m = pMf->aMatch[n - 1];
  for (; n > 1; n--) {
    const LZMA_MATCH& Shorter = pMf->aMatch[n - 2];
    if (Shorter.Len + 1 != m.Len || !_FarBeyond(Shorter.Dist, m.Dist)) break;
    m = Shorter;
  }
  bool Far = (m.Len == 2 && m.Dist >= _FAR_2) || (m.Len == 3 && m.Dist >= _FAR_3);
  if (m.Len < pEnc->Params.MinMatch || Far) m.Len = 0;
  return m;
}

// Whether the position after the current one starts a better match than Main.
bool _BetterNext(LZMA_ENCODER* pEnc, LZMA_MATCH Main) {
  LZMA_MATCH_FINDER* pMf = &pEnc->Mf;
  U32 At = pMf->Cur + 1;
  U32 Avail = std::min(pEnc->Params.MaxMatch, pMf->End - At);
  LZMA_MfFind(pMf, At, Avail);
  pEnc->HaveMatches = true;
  if (pMf->NumMatches > 0) {
    LZMA_MATCH Next = pMf->aMatch[pMf->NumMatches - 1];
    if ((Next.Len >= Main.Len && Next.Dist < Main.Dist) ||
        (Next.Len == Main.Len + 1 && !_FarBeyond(Main.Dist, Next.Dist)) ||
        Next.Len > Main.Len + 1 ||
        (Next.Len + 1 >= Main.Len && Main.Len >= 3 && _FarBeyond(Next.Dist, Main.Dist))) {
      return true;
    }
  }
  U32 Limit = std::max<U32>(Main.Len - 1, LZMA_MIN_MATCH);
  if (Limit > Avail) return false;
  U32 Index = 0;
  return _LongestRep(pEnc, At, Limit, &Index) == Limit;
}

// Chooses the symbol at the current position: its length and _LITERAL, a recent
// distance's index, or _FIRST_NEW + distance - 1.
U32 _Choose(LZMA_ENCODER* pEnc, U32* pBack) {
  LZMA_MATCH_FINDER* pMf = &pEnc->Mf;
  U32 Avail = std::min(pEnc->Params.MaxMatch, pMf->End - pMf->Cur);
  if (!pEnc->HaveMatches) LZMA_MfFind(pMf, pMf->Cur, Avail);
  pEnc->HaveMatches = false;
  *pBack = _LITERAL;
  if (Avail < LZMA_MIN_MATCH) return 1;
  U32 RepIndex = 0;
  U32 RepLen = _LongestRep(pEnc, pMf->Cur, Avail, &RepIndex);
  if (RepLen >= pMf->NiceLen) {
    *pBack = RepIndex;
    return RepLen;
  }
  LZMA_MATCH Main = _MainMatch(pEnc);
  if (Main.Len >= pMf->NiceLen) {
    *pBack = _FIRST_NEW + Main.Dist - 1;
    return Main.Len;
  }
  if (RepLen > 0 && (RepLen + 1 >= Main.Len || (RepLen + 2 >= Main.Len && Main.Dist > _REP_FAR_1) ||
                     (RepLen + 3 >= Main.Len && Main.Dist > _REP_FAR_2))) {
    *pBack = RepIndex;
    return RepLen;
  }
  if (Main.Len == 0 || _BetterNext(pEnc, Main)) return 1;
  *pBack = _FIRST_NEW + Main.Dist - 1;
  return Main.Len;
}

// Codes the symbol at the current position and moves past it.
void _CodeSymbol(LZMA_ENCODER* pEnc, LZMA_STREAM* pStream) {
  LZMA_MATCH_FINDER* pMf = &pEnc->Mf;
  U32 PosState = U32(pEnc->CodedPos) & ((1u << pEnc->Params.pb) - 1);
  U32 Back;
  U32 Len = _Choose(pEnc, &Back);
  U16* pIsMatch = &pEnc->Probs.aIsMatch[pEnc->State][PosState];
  if (Back == _LITERAL) {
    const U8* p = pMf->pBuf + pMf->Cur;
    bool ShortRep = pEnc->CodedPos > pEnc->aRep[0] && p[0] == p[-I32(pEnc->aRep[0]) - 1];
    _Bit(pEnc, pStream, pIsMatch, ShortRep);
    if (ShortRep)
      _RepMatch(pEnc, pStream, 0, 1, PosState);
    else
      _Literal(pEnc, pStream);
  } else {
    _Bit(pEnc, pStream, pIsMatch, 1);
    if (Back < _FIRST_NEW)
      _RepMatch(pEnc, pStream, Back, Len, PosState);
    else
      _Match(pEnc, pStream, Back - _FIRST_NEW, Len, PosState);
  }
  pEnc->CodedPos += Len;
  pMf->Cur += Len;
  if (Len > 1) LZMA_MfSkip(pMf, pMf->Cur);
  if (pEnc->HaveMatches && pMf->Hashed != pMf->Cur + 1) pEnc->HaveMatches = false;
}

void _Flush(LZMA_ENCODER* pEnc, LZMA_STREAM* pStream) {
  for (U32 i = 0; i < _NUM_FLUSH_SHIFTS; i++)
    _ShiftLow(pEnc, pStream);
  pEnc->Step = LZMA_ENC_DONE;
}

// Takes input until a symbol can be chosen; false when that needs input not there yet.
bool _TakeInput(LZMA_ENCODER* pEnc, LZMA_STREAM* pStream, int Final) {
  LZMA_MATCH_FINDER* pMf = &pEnc->Mf;
  while (!pEnc->InputEnded && pMf->End - pMf->Cur < LZMA_LOOKAHEAD) {
    if (pStream->NumBytesIn == 0) {
      if (!Final) return false;
      pEnc->InputEnded = true;
      break;
    }
    U32 n = LZMA_MfTake(pMf, pStream->pIn, pStream->NumBytesIn);
    pStream->pIn += n;
    pStream->NumBytesIn -= n;
  }
  return true;
}

// Codes symbols while there is input ahead and room for output.
void _CodeSymbols(LZMA_ENCODER* pEnc, LZMA_STREAM* pStream) {
  LZMA_MATCH_FINDER* pMf = &pEnc->Mf;
  U32 Ahead = pEnc->InputEnded ? 1 : LZMA_LOOKAHEAD;
  while (pStream->NumBytesOut > 0 && pMf->End - pMf->Cur >= Ahead)
    _CodeSymbol(pEnc, pStream);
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
  U32 NumLiteral = LZMA_NumLiteralProbs(pParams->lc, pParams->lp);
  if (!LZMA_Reserve(&pEnc->pLiteral, &pEnc->LiteralCap, NumLiteral) ||
      !LZMA_MfInit(&pEnc->Mf, pParams)) {
    LZMA_EncodeFree(pEnc);
    return LZMA_ERR_MEMORY;
  }
  pEnc->Params = *pParams;
  pEnc->Low = 0;
  pEnc->Range = 0xFFFFFFFFu;
  pEnc->Cache = 0;
  pEnc->NumPending = 1;
  pEnc->NumStaged = 0;
  pEnc->RunByte = 0;
  pEnc->RunLen = 0;
  LZMA_InitProbs(&pEnc->Probs, pEnc->pLiteral, NumLiteral);
  pEnc->State = 0;
  std::fill(pEnc->aRep, pEnc->aRep + LZMA_NUM_REPS, 0);
  pEnc->CodedPos = 0;
  pEnc->HaveMatches = false;
  pEnc->InputEnded = false;
  pEnc->Step = LZMA_ENC_RUNNING;
  return 0;
}

I32 LZMA_Encode(LZMA_ENCODER* pEnc, LZMA_STREAM* pStream, int Final) {
  if (!pStream->pOut || pStream->NumBytesOut == 0) return LZMA_ERR_USAGE;
  if (pStream->NumBytesIn > 0 && !pStream->pIn) return LZMA_ERR_USAGE;
  if (pStream->NumBytesIn == 0 && !Final) return LZMA_ERR_USAGE;
  if (!pEnc->pLiteral) return LZMA_ERR_USAGE; // not initialised
  _Drain(pEnc, pStream);
  while (pStream->NumBytesOut > 0 && pEnc->Step != LZMA_ENC_DONE) {
    if (!_TakeInput(pEnc, pStream, Final)) break;
    if (pEnc->InputEnded && pEnc->Mf.Cur == pEnc->Mf.End)
      _Flush(pEnc, pStream);
    else
      _CodeSymbols(pEnc, pStream);
  }
  bool Delivered = pEnc->RunLen == 0 && pEnc->NumStaged == 0;
  return pEnc->Step == LZMA_ENC_DONE && Delivered ? 1 : 0;
}

void LZMA_EncodeFree(LZMA_ENCODER* pEnc) {
  LZMA_Release(&pEnc->pLiteral, &pEnc->LiteralCap);
  LZMA_MfFree(&pEnc->Mf);
  *pEnc = LZMA_ENCODER{};
}
