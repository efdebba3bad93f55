// Fuzz target: location expressions run. After a flags byte (bit 0: 8-byte addresses), the
// input is one expression, decoded as the DWARF library decodes a location attribute and run
// against a frame whose memory is the input itself: registers 0 to 15 answer (13 does not),
// memory answers inside the input's window, the frame base and the CFA lie in it, and
// registers 0 and 1 have entry values. Every piece of the result is visited.

#include <cstdint>
#include <cstring>

#include "core/cursor.h"
#include "elf/dwarf/dwarf_debug.h"
#include "elf/dwarf/dwarf_loc.h"
#include "elf/dwarf/dwarf_loceval.h"

namespace {

const U64 WINDOW = 0x20000000; // where the input lies in the frame's memory

struct INPUT {
  const uint8_t* pData; // the input, the frame's memory at WINDOW
  size_t Size;          // its bytes
};

volatile U64 _Sink; // where visited values go

bool _ReadReg(void*, U32 Reg, U64* pValue) {
  if (Reg >= 16 || Reg == 13) return false;
  *pValue = WINDOW + 4 * Reg;
  return true;
}

bool _ReadMem(void* pUser, U64 Addr, U32 Size, U64* pValue) {
  const INPUT* p = (const INPUT*)pUser;
  if (Addr < WINDOW || Addr - WINDOW > p->Size || Size > p->Size - (Addr - WINDOW)) return false;
  *pValue = 0;
  memcpy(pValue, p->pData + (Addr - WINDOW), Size);
  return true;
}

bool _FrameBase(void*, U64* pValue) {
  *pValue = WINDOW + 8;
  return true;
}

bool _EntryValue(void*, U32 Reg, U64* pValue) {
  *pValue = 5;
  return Reg < 2;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  if (Size == 0 || Size > 0x10000) return 0;
  static DWARF_DEBUG s_Debug = [] {
    DWARF_DEBUG d = {};
    d.pfDecode = CURSOR_ReadLE;
    d.OffsetSize = 4;
    return d;
  }();
  const U32 AddressSize = (pData[0] & 1) ? 8 : 4;
  DWARF_LOCDESC* pDesc = nullptr;
  if (_dwarf_loc_fill_locexpr(&s_Debug, nullptr, &pDesc, pData + 1, (I32)(Size - 1),
                              (I32)AddressSize) != 0) {
    return 0;
  }
  INPUT In = {pData, Size};
  const DWARF_EVAL_CTX Ctx = {&In,        AddressSize, _ReadReg,   _ReadMem,
                              _FrameBase, _FrameBase,  _EntryValue};
  DWARF_EVAL_RESULT R;
  const I32 Err = DWARF_EvalLoc(pDesc->paOps, pDesc->NumOps, &Ctx, &R);
  _Sink += (U64)Err + DWARF_EvalErrText(Err)[0];
  for (U32 i = 0; i < R.NumPieces; ++i) {
    const DWARF_PIECE& p = R.aPieces[i];
    _Sink += p.Kind + p.Value + p.BitSize + p.BitOffset;
    if (p.Kind == DWARF_PIECE_IMPLICIT && p.Size > 0) _Sink += p.pBytes[p.Size - 1];
  }
  _dwarf_locdesc_free(pDesc);
  return 0;
}
