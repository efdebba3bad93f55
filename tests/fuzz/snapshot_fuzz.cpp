// Fuzz target: the section loaders of the snapshot streams. After a flags byte, the input is
// a stream's content; it is written as a stream file and read back section by section
// through the record-buffer, ring-buffer and counter-array loaders, until none takes the next
// section.
// Flag bit 0 makes the file's header claim a content size far beyond what it holds, as a
// damaged file may, so that only reading shows the bytes missing; bits 1 to 4 give the record
// buffer's item size less one; bit 5 makes the counter array the 64-bit variant.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "core/cfile.h"
#include "core/chunkbuf.h"
#include "core/fifo.h"
#include "core/inststat.h"
#include "core/lzma.h"
#include "core/util.h"
#include "tests/fuzz/fuzz_util.h"

namespace {

const U64 CLAIMED_SIZE = 1ull << 62; // content size claimed under flag bit 0
const U32 DICT_SIZE = 0x1000;        // window of the streams written
const int MAX_SECTIONS = 64;

// A stream file of the content, written as an LZMA stream of literals only (lc = lp = pb =
// 0). The stream module's own encoder would do, but its set-up clears 64 MB per stream, which
// slows the fuzz loop tenfold; the reading side, which is what is fuzzed, is the same. Under
// ClaimMore the header claims CLAIMED_SIZE content bytes.
class CLiteralStream {
public:
  // The header: properties byte 0 (lc = lp = pb = 0), window, content size.
  explicit CLiteralStream(U64 Size) : m_Out(LZMA_HEADER_SIZE) {
    UTIL_StoreLE(&m_Out[1], DICT_SIZE, 4);
    UTIL_StoreLE(&m_Out[5], Size, 8);
    std::fill(std::begin(m_aProbs), std::end(m_aProbs), PROB_INIT);
  }
  // One literal: the is-match bit (0, always state 0), then the byte's bit tree.
  void Literal(U8 Byte) {
    _Bit(&m_IsMatch, 0);
    for (U32 Sym = 1, i = 8; i-- > 0;) {
      U32 Bit = (Byte >> i) & 1;
      _Bit(&m_aProbs[Sym], Bit);
      Sym = (Sym << 1) | Bit;
    }
  }
  const std::vector<U8>& Finish() {
    for (int i = 0; i < 5; i++)
      _ShiftLow();
    return m_Out;
  }

private:
  enum { PROB_BITS = 11, PROB_INIT = 1 << (PROB_BITS - 1), MOVE_BITS = 5, TOP = 1 << 24 };

  void _Bit(U16* pProb, U32 Bit) {
    U32 Bound = (m_Range >> PROB_BITS) * *pProb;
    if (Bit == 0) {
      m_Range = Bound;
      *pProb += ((1 << PROB_BITS) - *pProb) >> MOVE_BITS;
    } else {
      m_Low += Bound;
      m_Range -= Bound;
      *pProb -= *pProb >> MOVE_BITS;
    }
    for (; m_Range < TOP; m_Range <<= 8)
      _ShiftLow();
  }
  // Emits the top byte of Low, holding back bytes that a carry may still change.
  void _ShiftLow() {
    if ((U32)m_Low < 0xFF000000u || (m_Low >> 32) != 0) {
      U8 Carry = (U8)(m_Low >> 32);
      for (U8 Held = m_Cache; m_NumHeld > 0; --m_NumHeld, Held = 0xFF) {
        m_Out.push_back((U8)(Held + Carry));
      }
      m_Cache = (U8)(m_Low >> 24);
    }
    ++m_NumHeld;
    m_Low = (m_Low & 0x00FFFFFF) << 8;
  }

  std::vector<U8> m_Out;
  U64 m_Low = 0;
  U32 m_Range = 0xFFFFFFFFu;
  U8 m_Cache = 0;
  U64 m_NumHeld = 1;
  U16 m_IsMatch = PROB_INIT;
  U16 m_aProbs[LZMA_LIT_PROBS];
};

void _WriteStream(const char* sPath, const uint8_t* pContent, size_t Size, bool ClaimMore) {
  CLiteralStream Stream(ClaimMore ? CLAIMED_SIZE : Size);
  for (size_t i = 0; i < Size; ++i)
    Stream.Literal(pContent[i]);
  const std::vector<U8>& Bytes = Stream.Finish();
  FILE* f = fopen(sPath, "wb");
  if (f == nullptr || fwrite(Bytes.data(), 1, Bytes.size(), f) != Bytes.size() || fclose(f)) {
    abort();
  }
}

void _LoadSections(int Handle, U32 ItemSize, int StatAddrSize) {
  CHUNKBUF Buf;
  CHUNKBUF_Init(&Buf, 64 * ItemSize, ItemSize, CHUNKBUF_CompareI32);
  FIFO_BUFFER Fifo = {};
  INSTSTAT_ARRAY* pStat = INSTSTAT_Create(StatAddrSize);
  for (int i = 0; i < MAX_SECTIONS; ++i) {
    I32 r = CHUNKBUF_Load(&Buf, Handle);
    if (r == -2) r = FIFO_Load(&Fifo, Handle);
    if (r == -2) r = INSTSTAT_Load(pStat, Handle);
    if (r != 0) break;
  }
  INSTSTAT_Destroy(pStat);
  CHUNKBUF_Free(&Buf);
  free(Fifo.pData);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  if (Size == 0) return 0;
  const char* sPath = FUZZ_ScratchPath("input.snap");
  _WriteStream(sPath, pData + 1, Size - 1, pData[0] & 1);
  int h = CFILE_Open(sPath, CFILE_OPEN_READ);
  if (h == CFILE_NO_HANDLE) return 0;
  _LoadSections(h, 1 + (pData[0] >> 1) % 16, (pData[0] & 0x20) ? 8 : 4);
  CFILE_Close(h);
  return 0;
}
