// LZMA decoder. Symbols decode straight from the caller's input while at least
// LZMA_SYMBOL_BYTES of it are there; fewer bytes wait in a small tail buffer, from which the
// next call decodes until it reaches its new input (or, when they are the last, which is
// decoded with zeros behind them). A symbol starts only when its bytes are there, so resuming
// happens only between symbols and reading needs no checks.
//
// Output goes into the window, sized by the header's dictionary, and from there to the
// caller's buffer in blocks; matches are copied in blocks. The stream is outside input: the
// header's dictionary size is bounded, its data size is only a counter, and every match is
// checked against the bytes produced so far (only those are ever read from the window).

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "core/lzma_internal.h"
#include "core/util.h"

namespace {

const U32 _NUM_INIT_BYTES = 5;       // range decoder start: a zero byte and the code
const U32 _END_MARKER = 0xFFFFFFFFu; // distance of the end marker, which is not accepted
const U32 _START_SIZE = LZMA_HEADER_SIZE + _NUM_INIT_BYTES;
const U32 _COPY_SLACK = 8; // window bytes beyond the dictionary, for word copies

#define LZMA_INLINE inline __attribute__((always_inline))

// The decoder's hot state in locals while a run of symbols decodes: the range decoder over
// one run of input, and the window. Every helper of the run is inlined, so that the state
// stays in registers.
struct RUN {
  U32 Range;      // current range
  U32 Code;       // code value within the range
  const U8* p;    // next input byte
  const U8* pEnd; // end of the input
  bool Bad;       // the code left the range
  U8* pWin;       // window
  U32 WinSize;    // its circular size
  U32 Pos;        // window index of the next byte
  U32 State;      // symbol state machine
  U64 Produced;   // bytes produced so far
  U64 Left;       // bytes still to produce
};

// The caller makes sure that the bytes a symbol reads are there (see _Symbols).
LZMA_INLINE void _Normalize(RUN& r) {
  if (r.Range >= LZMA_RANGE_TOP) return;
  r.Range <<= 8;
  r.Code = (r.Code << 8) | *r.p++;
}

LZMA_INLINE U32 _Bit(RUN& r, U16* pProb) {
  U32 Prob = *pProb;
  U32 Bound = (r.Range >> LZMA_PROB_BITS) * Prob;
  U32 Bit = r.Code >= Bound;
  if (Bit) {
    r.Range -= Bound;
    r.Code -= Bound;
    *pProb = U16(Prob - (Prob >> LZMA_MOVE_BITS));
  } else {
    r.Range = Bound;
    *pProb = U16(Prob + (((1u << LZMA_PROB_BITS) - Prob) >> LZMA_MOVE_BITS));
  }
  _Normalize(r);
  return Bit;
}

// _Bit without branches on the bit, for the literal and tree bits, which are hard to predict:
// conditional moves and masks rather than conditions, which the compiler turns back into
// jumps (a quarter of the decoding time on mispredictions). A probability moves
// a 32nd of the way to 2048 after a 0 and to 31 after a 1; with the arithmetic shift that is
// exactly _Bit's update for both.
LZMA_INLINE U32 _UnpredictableBit(RUN& r, U16* pProb) {
  U32 Prob = *pProb;
  U32 Bound = (r.Range >> LZMA_PROB_BITS) * Prob;
  U32 Bit = r.Code >= Bound;
  U32 Mask = 0u - Bit;
#if defined(__x86_64__)
  U32 RangeIf1 = r.Range - Bound, CodeIf1 = r.Code - Bound;
  r.Range = Bound;
  asm("cmpl %[Bound], %[Code]\n\t"
      "cmovael %[RangeIf1], %[Range]\n\t"
      "cmovael %[CodeIf1], %[Code]"
      : [Range] "+r"(r.Range), [Code] "+r"(r.Code)
      : [Bound] "r"(Bound), [RangeIf1] "r"(RangeIf1), [CodeIf1] "r"(CodeIf1)
      : "cc");
#else
  r.Code -= Bound & Mask;
  r.Range = (Bound & ~Mask) | ((r.Range - Bound) & Mask);
#endif
  I32 Target = I32((1u << LZMA_PROB_BITS) - (Mask & ((1u << LZMA_PROB_BITS) - 31)));
  *pProb = U16(I32(Prob) + ((Target - I32(Prob)) >> LZMA_MOVE_BITS));
  _Normalize(r);
  return Bit;
}

// The bits of the length, slot and distance trees are hard to predict too: they decode
// without branches.
LZMA_INLINE U32 _Tree(RUN& r, U16* pProbs, U32 NumBits) {
  U32 m = 1;
  for (U32 i = 0; i < NumBits; i++)
    m = (m << 1) | _UnpredictableBit(r, pProbs + m);
  return m - (1u << NumBits);
}

LZMA_INLINE U32 _ReverseTree(RUN& r, U16* pProbs, U32 NumBits) {
  U32 m = 1;
  U32 Value = 0;
  for (U32 i = 0; i < NumBits; i++) {
    U32 Bit = _UnpredictableBit(r, pProbs + m);
    m = (m << 1) | Bit;
    Value |= Bit << i;
  }
  return Value;
}

LZMA_INLINE U32 _DirectBits(RUN& r, U32 NumBits) {
  U32 Value = 0;
  for (U32 i = 0; i < NumBits; i++) { // the bits are random: no branches on them
    r.Range >>= 1;
    U32 Bit = r.Code >= r.Range;
    r.Code -= r.Range & (0u - Bit);
    r.Bad |= r.Code >= r.Range; // no sound stream gets here
    Value = (Value << 1) | Bit;
    _Normalize(r);
  }
  return Value;
}

// Window

LZMA_INLINE U8 _ByteBack(const RUN& r, U32 Dist) {
  return r.pWin[r.Pos >= Dist ? r.Pos - Dist : r.Pos + r.WinSize - Dist];
}

// Copies Len bytes from Dist back into the window. Word copies may write up to 7 bytes past
// the end of the copy: the window is larger than the dictionary by that much, so they only
// overwrite bytes that no match can reach any more.
LZMA_INLINE void _Copy(RUN& r, U32 Dist, U32 Len) {
  U8* pWin = r.pWin;
  U32 Dst = r.Pos;
  U32 Src = Dst >= Dist ? Dst - Dist : Dst + r.WinSize - Dist;
  r.Pos += Len;
  r.Produced += Len;
  r.Left -= Len;
  if (Src >= Dst) { // the source wraps: its part up to the window's end lies after Dst
    U32 Part = std::min(Len, r.WinSize - Src);
    std::memmove(pWin + Dst, pWin + Src, Part);
    Dst += Part;
    Len -= Part;
    Src = 0;
  }
  if (Dst - Src >= 8) {
    for (U32 i = 0; i < Len; i += 8)
      std::memcpy(pWin + Dst + i, pWin + Src + i, 8);
    return;
  }
  while (Len > 0) { // a source closer than the length repeats: copy its period, doubled each time
    U32 Part = std::min(Len, Dst - Src);
    std::memcpy(pWin + Dst, pWin + Src, Part);
    Dst += Part;
    Len -= Part;
  }
}

// Copies what fits below Limit of the current match.
LZMA_INLINE void _CopyMatch(LZMA_DECODER* pDec, RUN& r, U32 Limit) {
  U32 n = std::min(pDec->CopyLen, Limit - r.Pos);
  pDec->CopyLen -= n;
  _Copy(r, pDec->aRep[0] + 1, n);
}

// Symbols

LZMA_INLINE U8 _Literal(LZMA_DECODER* pDec, RUN& r) {
  U8 Prev = r.Produced > 0 ? _ByteBack(r, 1) : 0;
  U16* pProbs = LZMA_LiteralProbs(pDec->pLiteral, pDec->lc, pDec->LpMask, U32(r.Produced), Prev);
  U32 Sym = 1;
  if (r.State < LZMA_LIT_STATES) {
    for (int i = 0; i < 8; i++)
      Sym = (Sym << 1) | _UnpredictableBit(r, pProbs + Sym);
    return U8(Sym);
  }
  U32 Match = _ByteBack(r, pDec->aRep[0] + 1); // after a match: follow the byte there
  for (int i = 7; i >= 0; i--) {
    U32 MatchBit = (Match >> i) & 1;
    U32 Bit = _UnpredictableBit(r, pProbs + ((1 + MatchBit) << 8) + Sym);
    Sym = (Sym << 1) | Bit;
    if (Bit != MatchBit) break;
  }
  while (Sym < 0x100)
    Sym = (Sym << 1) | _UnpredictableBit(r, pProbs + Sym);
  return U8(Sym);
}

// Match length minus 2.
LZMA_INLINE U32 _Length(RUN& r, LZMA_LEN_PROBS* pLen, U32 PosState) {
  if (!_Bit(r, &pLen->Choice)) return _Tree(r, pLen->aLow[PosState], LZMA_LEN_LOW_BITS);
  if (!_Bit(r, &pLen->Choice2)) {
    return LZMA_LEN_LOW_COUNT + _Tree(r, pLen->aMid[PosState], LZMA_LEN_MID_BITS);
  }
  return LZMA_LEN_LOW_COUNT + LZMA_LEN_MID_COUNT + _Tree(r, pLen->aHigh, LZMA_LEN_HIGH_BITS);
}

// Match distance minus 1.
LZMA_INLINE U32 _Distance(LZMA_PROBS* pProbs, RUN& r, U32 Len) {
  U32 Slot = _Tree(r, pProbs->aSlot[LZMA_LenState(Len)], LZMA_SLOT_BITS);
  if (Slot < LZMA_FIRST_SPEC_SLOT) return Slot;
  U32 NumBits = (Slot >> 1) - 1;
  U32 Dist = (2 | (Slot & 1)) << NumBits;
  if (Slot < LZMA_FIRST_DIRECT_SLOT) {
    return Dist + _ReverseTree(r, LZMA_SpecProbs(pProbs, Slot, Dist), NumBits);
  }
  Dist += _DirectBits(r, NumBits - LZMA_ALIGN_BITS) << LZMA_ALIGN_BITS;
  return Dist + _ReverseTree(r, pProbs->aAlign, LZMA_ALIGN_BITS);
}

LZMA_INLINE U32 _NewMatch(LZMA_DECODER* pDec, RUN& r, U32 PosState) {
  U32 Len = LZMA_MIN_MATCH + _Length(r, &pDec->Probs.Len, PosState);
  r.State = LZMA_StateAfterMatch(r.State);
  U32* aRep = pDec->aRep;
  aRep[3] = aRep[2];
  aRep[2] = aRep[1];
  aRep[1] = aRep[0];
  aRep[0] = _Distance(&pDec->Probs, r, Len);
  return Len;
}

// A match at one of the last four distances; returns its length.
LZMA_INLINE U32 _RepMatch(LZMA_DECODER* pDec, RUN& r, U32 PosState) {
  LZMA_PROBS* pProbs = &pDec->Probs;
  U32 State = r.State;
  if (!_Bit(r, &pProbs->aIsRepG0[State])) {
    if (!_Bit(r, &pProbs->aIsRep0Long[State][PosState])) { // one byte at the last distance
      r.State = LZMA_StateAfterShortRep(State);
      return 1;
    }
  } else {
    U32 Index = 1;
    if (_Bit(r, &pProbs->aIsRepG1[State])) Index = _Bit(r, &pProbs->aIsRepG2[State]) ? 3 : 2;
    U32 Dist = pDec->aRep[Index];
    std::memmove(pDec->aRep + 1, pDec->aRep, Index * sizeof(U32));
    pDec->aRep[0] = Dist;
  }
  r.State = LZMA_StateAfterRep(State);
  return LZMA_MIN_MATCH + _Length(r, &pProbs->RepLen, PosState);
}

LZMA_INLINE bool _MatchValid(const LZMA_DECODER* pDec, const RUN& r, U32 Len) {
  U32 Dist = pDec->aRep[0];
  return Dist != _END_MARKER && Dist < pDec->DictSize && Dist < r.Produced && Len <= r.Left;
}

// Decodes symbols into the window until it reaches index Limit, the data ends, the stream
// fails, or fewer than Need input bytes are left for the next symbol. A symbol reads at most
// LZMA_SYMBOL_BYTES; with Need 0 the input is followed by that many readable bytes, and a
// symbol that reads into them is cut short.
LZMA_INLINE void _Symbols(LZMA_DECODER* pDec, RUN& r, U32 Need, U32 Limit) {
  LZMA_PROBS* pProbs = &pDec->Probs;
  if (pDec->CopyLen > 0) _CopyMatch(pDec, r, Limit);
  while (r.Pos < Limit && r.Left > 0 && r.pEnd - r.p >= std::ptrdiff_t(Need)) {
    U32 PosState = U32(r.Produced) & pDec->PbMask;
    if (!_Bit(r, &pProbs->aIsMatch[r.State][PosState])) {
      U8 Byte = _Literal(pDec, r);
      if (r.p > r.pEnd) r.Bad = true;
      if (r.Bad) return;
      r.pWin[r.Pos++] = Byte;
      r.Produced++;
      r.Left--;
      r.State = LZMA_StateAfterLiteral(r.State);
      continue;
    }
    U32 Len;
    if (_Bit(r, &pProbs->aIsRep[r.State]))
      Len = _RepMatch(pDec, r, PosState);
    else
      Len = _NewMatch(pDec, r, PosState);
    if (r.p > r.pEnd) r.Bad = true;
    if (r.Bad) return;
    if (!_MatchValid(pDec, r, Len)) {
      pDec->Error = LZMA_ERR_DATA;
      return;
    }
    pDec->CopyLen = Len;
    _CopyMatch(pDec, r, Limit);
  }
}

// Whether decoding stopped for want of input.
bool _Starved(const LZMA_DECODER* pDec, U32 Limit) {
  return pDec->Error == 0 && pDec->WinPos < Limit && pDec->NumLeft > 0;
}

void _Consume(LZMA_STREAM* pStream, U32 n) {
  pStream->pIn += n;
  pStream->NumBytesIn -= n;
}

// Decodes symbols from the input [p, pEnd) into the window; returns where the input stopped.
const U8* _Run(LZMA_DECODER* pDec, const U8* p, const U8* pEnd, U32 Need, U32 Limit) {
  RUN r = {pDec->Range,
           pDec->Code,
           p,
           pEnd,
           false,
           pDec->pWindow,
           pDec->WinSize,
           pDec->WinPos,
           pDec->State,
           pDec->NumProduced,
           pDec->NumLeft};
  _Symbols(pDec, r, Need, Limit);
  pDec->Range = r.Range;
  pDec->Code = r.Code;
  pDec->WinPos = r.Pos;
  pDec->State = r.State;
  pDec->NumProduced = r.Produced;
  pDec->NumLeft = r.Left;
  if (r.Bad) pDec->Error = LZMA_ERR_DATA;
  return r.p;
}

// Decodes from the tail and the new input behind it until the tail is used up; false when
// input ran short or decoding stopped inside the tail. Final input that all fits is decoded
// with zeros behind it, which a sound stream never reaches.
bool _DecodeTail(LZMA_DECODER* pDec, LZMA_STREAM* pStream, int Final, U32 Limit) {
  U32 Old = pDec->TailFill;
  U32 n = std::min<U32>(pStream->NumBytesIn, LZMA_TAIL_FILL - Old);
  std::memcpy(pDec->aTail + Old, pStream->pIn, n);
  U32 Fill = Old + n;
  bool AllHere = Final && n == pStream->NumBytesIn;
  if (AllHere) std::memset(pDec->aTail + Fill, 0, LZMA_SYMBOL_BYTES);
  const U8* p = _Run(pDec, pDec->aTail, pDec->aTail + Fill, AllHere ? 0 : LZMA_SYMBOL_BYTES, Limit);
  if (pDec->Error) return false;
  U32 Used = U32(p - pDec->aTail);
  if (Used >= Old) { // the rest continues in the caller's input
    _Consume(pStream, Used - Old);
    pDec->TailFill = 0;
    return true;
  }
  U32 Keep = _Starved(pDec, Limit) ? Fill : Old; // short of input: every byte came to the tail
  std::memmove(pDec->aTail, pDec->aTail + Used, Keep - Used);
  pDec->TailFill = Keep - Used;
  if (Keep == Fill) _Consume(pStream, n);
  return false;
}

// Decodes into the window up to index Limit; true when more input is needed. Symbols decode
// straight from the caller's input while it holds the most one symbol reads; the rest goes
// through the tail.
bool _Decode(LZMA_DECODER* pDec, LZMA_STREAM* pStream, int Final, U32 Limit) {
  if (pDec->TailFill > 0 && !_DecodeTail(pDec, pStream, Final, Limit)) {
    return _Starved(pDec, Limit);
  }
  if (pDec->Error || !_Starved(pDec, Limit)) return false;
  const U8* pEnd = pStream->pIn + pStream->NumBytesIn;
  const U8* p = _Run(pDec, pStream->pIn, pEnd, LZMA_SYMBOL_BYTES, Limit);
  _Consume(pStream, U32(p - pStream->pIn));
  if (!_Starved(pDec, Limit)) return false;
  std::memcpy(pDec->aTail, pStream->pIn, pStream->NumBytesIn); // fewer than a symbol may read
  pDec->TailFill = pStream->NumBytesIn;
  _Consume(pStream, pStream->NumBytesIn);
  if (!Final) return true;
  _DecodeTail(pDec, pStream, Final, Limit);
  return false;
}

// Header

// Sizes the window and the literal trees for the header and resets the model.
bool _SetupModel(LZMA_DECODER* pDec) {
  U32 NumLiteral = LZMA_NumLiteralProbs(pDec->lc, pDec->lp);
  if (!LZMA_Reserve(&pDec->pLiteral, &pDec->LiteralCap, NumLiteral) ||
      !LZMA_Reserve(&pDec->pWindow, &pDec->WindowCap, pDec->WinSize + _COPY_SLACK)) {
    return false;
  }
  LZMA_InitProbs(&pDec->Probs, pDec->pLiteral, NumLiteral);
  return true;
}

// Takes the header and the range decoder's first bytes; false until symbols can follow.
bool _HeaderStep(LZMA_DECODER* pDec, LZMA_STREAM* pStream, int Final) {
  U32 n = std::min(pStream->NumBytesIn, _START_SIZE - pDec->TailFill);
  std::memcpy(pDec->aTail + pDec->TailFill, pStream->pIn, n);
  _Consume(pStream, n);
  pDec->TailFill += n;
  const U8* pHeader = pDec->aTail;
  if (pDec->TailFill < _START_SIZE && !Final) return false;
  if (pDec->TailFill < LZMA_HEADER_SIZE) {
    pDec->Error = LZMA_ERR_DATA;
    return false;
  }
  U32 DictSize = UTIL_LoadU32(pHeader + 1, false);
  if (pHeader[0] >= 9 * 5 * 5 || DictSize > LZMA_MAX_DICT) { // pb above 4, or too large a window
    pDec->Error = LZMA_ERR_PARAM;
    return false;
  }
  pDec->lc = pHeader[0] % 9;
  pDec->lp = pHeader[0] / 9 % 5;
  pDec->pb = pHeader[0] / 45;
  pDec->LpMask = (1u << pDec->lp) - 1;
  pDec->PbMask = (1u << pDec->pb) - 1;
  pDec->DictSize = std::max<U32>(DictSize, LZMA_MIN_DICT);
  pDec->WinSize = pDec->DictSize + _COPY_SLACK;
  pDec->DeclaredSize = UTIL_LoadU64(pHeader + 5, false);
  pDec->NumLeft = pDec->DeclaredSize;
  U32 NumHave = pDec->TailFill;
  pDec->TailFill = 0; // the tail is free again
  // A header that declares no content may end the input without range-coder bytes.
  if (NumHave == LZMA_HEADER_SIZE && pDec->DeclaredSize == 0) {
    pDec->Step = LZMA_DEC_DONE;
    return false;
  }
  if (NumHave < _START_SIZE) {
    pDec->Error = LZMA_ERR_DATA;
    return false;
  }
  pDec->Code = UTIL_LoadU32(pHeader + LZMA_HEADER_SIZE + 1, true);
  if (pHeader[LZMA_HEADER_SIZE] != 0 || pDec->Code == pDec->Range) {
    pDec->Error = LZMA_ERR_DATA;
    return false;
  }
  if (!_SetupModel(pDec)) {
    pDec->Error = LZMA_ERR_MEMORY;
    return false;
  }
  pDec->Step = LZMA_DEC_SYMBOLS;
  return true;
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
  pDec->WinSize = LZMA_MIN_DICT + _COPY_SLACK;
  pDec->DeclaredSize = 0;
  pDec->NumLeft = 0;
  pDec->NumProduced = 0;
  pDec->Range = 0xFFFFFFFFu;
  pDec->Code = 0;
  pDec->Error = 0;
  pDec->TailFill = 0;
  pDec->WinPos = 0;
  std::fill(pDec->aRep, pDec->aRep + LZMA_NUM_REPS, 0);
  pDec->State = 0;
  pDec->CopyLen = 0;
  pDec->Step = LZMA_DEC_HEADER;
}

I32 LZMA_Decode(LZMA_DECODER* pDec, LZMA_STREAM* pStream, int Final) {
  if (pDec->Error) return pDec->Error;
  if (!_UsageValid(pStream, Final)) return LZMA_ERR_USAGE;
  if (pDec->Step == LZMA_DEC_HEADER && !_HeaderStep(pDec, pStream, Final)) {
    if (pDec->Error) pDec->Step = LZMA_DEC_FAILED;
    return pDec->Error ? pDec->Error : (pDec->Step == LZMA_DEC_DONE ? 1 : 0);
  }
  for (;;) {
    if (pDec->Step == LZMA_DEC_SYMBOLS && pDec->NumLeft == 0) pDec->Step = LZMA_DEC_DONE;
    if (pDec->Step == LZMA_DEC_DONE) return 1;
    if (pStream->NumBytesOut == 0) return 0;
    U32 Start = pDec->WinPos;
    U32 Limit = Start + std::min(pStream->NumBytesOut, pDec->WinSize - Start);
    bool Starved = _Decode(pDec, pStream, Final, Limit);
    U32 n = pDec->WinPos - Start;
    std::memcpy(pStream->pOut, pDec->pWindow + Start, n);
    pStream->pOut += n;
    pStream->NumBytesOut -= n;
    if (pDec->WinPos == pDec->WinSize) pDec->WinPos = 0;
    if (pDec->Error) {
      pDec->Step = LZMA_DEC_FAILED;
      return pDec->Error;
    }
    if (Starved) return 0;
  }
}

void LZMA_DecodeFree(LZMA_DECODER* pDec) {
  LZMA_Release(&pDec->pLiteral, &pDec->LiteralCap);
  LZMA_Release(&pDec->pWindow, &pDec->WindowCap);
  *pDec = LZMA_DECODER{};
}
