// Fuzz target: the LZMA codec. After a first byte that is even, the input is a stream (header
// and data) that is decoded in pieces whose size the first byte sets. After an odd first
// byte, the next three bytes are encoder settings and the rest is data that is encoded and
// decoded back, which must give the data again.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/lzma.h"

namespace {

typedef std::vector<U8> BYTES;

const U64 MAX_DECODED = 1u << 24; // a stream may declare any size: decoding stops here
const size_t SETTINGS_SIZE = 3;   // bytes of encoder settings in round-trip inputs
const U32 DICT_SIZE = 0x1000;

// One decoder and one encoder, reused: each starts zeroed and each init keeps the tables that
// are large enough (still reachable at exit, so no leak is reported).
LZMA_DECODER* _Decoder() {
  static LZMA_DECODER Dec = {};
  return &Dec;
}

LZMA_ENCODER* _Encoder() {
  static LZMA_ENCODER Enc = {};
  return &Enc;
}

// Decodes the stream in pieces of InChunk bytes; the bytes produced (up to MAX_DECODED), and
// the last result in *pResult.
BYTES _Decode(const U8* pStream, size_t Size, size_t InChunk, I32* pResult) {
  LZMA_DECODER* pDec = _Decoder();
  LZMA_DecodeInit(pDec);
  BYTES Out;
  U8 aBuf[4096];
  size_t Pos = 0;
  for (;;) {
    U32 n = (U32)std::min(InChunk, Size - Pos);
    LZMA_STREAM s = {n, pStream + Pos, sizeof(aBuf), aBuf};
    *pResult = LZMA_Decode(pDec, &s, Pos + n == Size);
    size_t Taken = n - s.NumBytesIn;
    size_t Made = sizeof(aBuf) - s.NumBytesOut;
    Pos += Taken;
    Out.insert(Out.end(), aBuf, aBuf + Made);
    if (*pResult != 0 || (Taken == 0 && Made == 0) || Out.size() > MAX_DECODED) return Out;
  }
}

// The encoder settings that three input bytes choose.
LZMA_PARAMS _Params(const U8* p) {
  LZMA_PARAMS Params;
  Params.lc = p[0] % 9;
  Params.lp = p[0] / 9 % 5;
  Params.pb = p[1] % 5;
  Params.MinMatch = LZMA_MIN_MATCH + p[1] / 5 % 4;
  Params.MaxMatch = p[2] & 0x80 ? (U32)LZMA_MAX_MATCH : Params.MinMatch + p[2] % 64;
  Params.DictSize = DICT_SIZE;
  Params.Level = p[2] % 10;
  return Params;
}

// The header and the encoded data, or an empty result when the encoder fails.
BYTES _Encode(const LZMA_PARAMS& Params, const U8* pData, size_t Size) {
  BYTES Out(LZMA_HEADER_SIZE);
  Out[0] = (U8)((Params.pb * 5 + Params.lp) * 9 + Params.lc);
  for (int i = 0; i < 4; i++)
    Out[1 + i] = (U8)(Params.DictSize >> (8 * i));
  for (int i = 0; i < 8; i++)
    Out[5 + i] = (U8)((U64)Size >> (8 * i));
  LZMA_ENCODER* pEnc = _Encoder();
  if (LZMA_EncodeInit(pEnc, &Params) != 0) abort(); // the settings are always valid
  U8 aBuf[4096];
  size_t Pos = 0;
  for (;;) {
    U32 n = (U32)std::min<size_t>(1000, Size - Pos);
    LZMA_STREAM s = {n, pData + Pos, sizeof(aBuf), aBuf};
    I32 r = LZMA_Encode(pEnc, &s, Pos + n == Size);
    size_t Taken = n - s.NumBytesIn;
    size_t Made = sizeof(aBuf) - s.NumBytesOut;
    Pos += Taken;
    Out.insert(Out.end(), aBuf, aBuf + Made);
    if (r == 1) return Out;
    if (r != 0 || (Taken == 0 && Made == 0)) abort(); // the encoder failed or got stuck
  }
}

void _RoundTrip(const U8* pData, size_t Size) {
  if (Size < SETTINGS_SIZE) return;
  BYTES Stream = _Encode(_Params(pData), pData + SETTINGS_SIZE, Size - SETTINGS_SIZE);
  I32 Result = 0;
  BYTES Back = _Decode(Stream.data(), Stream.size(), Stream.size(), &Result);
  bool Same = Back.size() == Size - SETTINGS_SIZE &&
              std::equal(Back.begin(), Back.end(), pData + SETTINGS_SIZE);
  if (Result != 1 || !Same) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  if (Size == 0) return 0;
  if (pData[0] % 2 != 0) {
    _RoundTrip(pData + 1, Size - 1);
    return 0;
  }
  I32 Result = 0;
  _Decode(pData + 1, Size - 1, 1 + pData[0] / 2, &Result);
  return 0;
}
