// DWARF location expressions: decoding an expression into operation records, by the operand
// class of each operation code.

#include <array>
#include <cstdlib>

#include "elf/dwarf/dwarf.h"
#include "elf/dwarf/dwarf_attr.h"
#include "elf/dwarf/dwarf_loc.h"

namespace {

// Reporting places.
enum : I32 {
  LOC_OP_REFUSED = 1,
  LOC_OP_TRUNCATED,
  // Operation counts are stored in a U16, so an expression of more than 0xFFFF operations is
  // reported under this place.
  LOC_TOO_MANY_OPS,
  LOC_ADD_ARGUMENT,
};

// Operation codes First..Last share an operand class; codes not listed are refused.
struct OP_RANGE {
  // Both ends are included; a range with First equal to Last lists a single code.
  U8 First;
  U8 Last;
  DWARF_LOC_OPND Class;
};

// A range may only span codes whose operands have the same layout. Should two ranges overlap, the
// later one wins, because the table is filled in this order. DW_OP_const8u and DW_OP_const8s can
// share one class: eight bytes already fill the operand, so the signed form needs no extension.
constexpr OP_RANGE _aOpRanges[] = {
    {DW_OP_addr, DW_OP_addr, OPND_ADDR},
    {DW_OP_deref, DW_OP_deref, OPND_NONE},
    {DW_OP_const1u, DW_OP_const1u, OPND_U1},
    {DW_OP_const1s, DW_OP_const1s, OPND_S1},
    {DW_OP_const2u, DW_OP_const2u, OPND_U2},
    {DW_OP_const2s, DW_OP_const2s, OPND_S2},
    {DW_OP_const4u, DW_OP_const4u, OPND_U4},
    {DW_OP_const4s, DW_OP_const4s, OPND_S4},
    {DW_OP_const8u, DW_OP_const8s, OPND_U8},
    {DW_OP_constu, DW_OP_constu, OPND_ULEB},
    {DW_OP_consts, DW_OP_consts, OPND_SLEB},
    {DW_OP_dup, DW_OP_over, OPND_NONE},
    {DW_OP_pick, DW_OP_pick, OPND_U1},
    {DW_OP_swap, DW_OP_plus, OPND_NONE},
    {DW_OP_plus_uconst, DW_OP_plus_uconst, OPND_ULEB},
    {DW_OP_shl, DW_OP_xor, OPND_NONE},
    {DW_OP_bra, DW_OP_bra, OPND_S2},
    {DW_OP_eq, DW_OP_ne, OPND_NONE},
    {DW_OP_skip, DW_OP_skip, OPND_S2},
    {DW_OP_lit0, DW_OP_reg31, OPND_NONE},
    {DW_OP_breg0, DW_OP_breg31, OPND_SLEB},
    {DW_OP_regx, DW_OP_regx, OPND_ULEB},
    {DW_OP_fbreg, DW_OP_fbreg, OPND_SLEB},
    {DW_OP_bregx, DW_OP_bregx, OPND_ULEB_SLEB},
    {DW_OP_piece, DW_OP_piece, OPND_ULEB},
    {DW_OP_deref_size, DW_OP_xderef_size, OPND_U1},
    {DW_OP_nop, DW_OP_push_object_address, OPND_NONE},
    {DW_OP_call2, DW_OP_call2, OPND_U2},
    {DW_OP_call4, DW_OP_call4, OPND_U4},
    {DW_OP_call_ref, DW_OP_call_ref, OPND_REF},
    {DW_OP_form_tls_address, DW_OP_call_frame_cfa, OPND_NONE},
    {DW_OP_bit_piece, DW_OP_bit_piece, OPND_ULEB_ULEB},
    {DW_OP_implicit_value, DW_OP_implicit_value, OPND_BLOCK},
    {DW_OP_stack_value, DW_OP_stack_value, OPND_NONE},
    {DW_OP_implicit_pointer, DW_OP_implicit_pointer, OPND_REF_SLEB},
    {DW_OP_addrx, DW_OP_constx, OPND_ADDR_INDEX},
    {DW_OP_entry_value, DW_OP_entry_value, OPND_BLOCK},
    {DW_OP_const_type, DW_OP_const_type, OPND_TYPED_CONST},
    {DW_OP_regval_type, DW_OP_regval_type, OPND_ULEB_ULEB},
    {DW_OP_deref_type, DW_OP_xderef_type, OPND_TYPED_DEREF},
    {DW_OP_convert, DW_OP_reinterpret, OPND_ULEB},
    {DW_OP_GNU_push_tls_address, DW_OP_GNU_push_tls_address, OPND_NONE},
    {DW_OP_GNU_uninit, DW_OP_GNU_uninit, OPND_NONE},
    {DW_OP_GNU_implicit_pointer, DW_OP_GNU_implicit_pointer, OPND_REF_SLEB},
    {DW_OP_GNU_entry_value, DW_OP_GNU_entry_value, OPND_BLOCK},
    {DW_OP_GNU_const_type, DW_OP_GNU_const_type, OPND_TYPED_CONST},
    {DW_OP_GNU_regval_type, DW_OP_GNU_regval_type, OPND_ULEB_ULEB},
    {DW_OP_GNU_deref_type, DW_OP_GNU_deref_type, OPND_TYPED_DEREF},
    {DW_OP_GNU_convert, DW_OP_GNU_convert, OPND_ULEB},
    {DW_OP_GNU_reinterpret, DW_OP_GNU_reinterpret, OPND_ULEB},
    {DW_OP_GNU_parameter_ref, DW_OP_GNU_parameter_ref, OPND_U4},
    {DW_OP_GNU_addr_index, DW_OP_GNU_const_index, OPND_ADDR_INDEX},
};

// The operand class of every operation code, expanded from the ranges.
constexpr std::array<DWARF_LOC_OPND, 256> _MakeOpClasses() {
  // Value-initialisation gives each unlisted code class 0. Refusal therefore depends on
  // OPND_REFUSED being the zero enumerator, which the static_assert below checks at compile time.
  std::array<DWARF_LOC_OPND, 256> a{};
  for (const OP_RANGE& r : _aOpRanges) {
    // The counter is wider than U8 so that a range ending at 0xFF would still terminate; a U8
    // would wrap to 0 and stay within the bound.
    for (U32 Code = r.First; Code <= r.Last; ++Code)
      a[Code] = r.Class;
  }
  return a;
}
constexpr std::array<DWARF_LOC_OPND, 256> _aOpClass = _MakeOpClasses();

static_assert(_aOpClass[0x00] == OPND_REFUSED && _aOpClass[0x07] == OPND_REFUSED &&
                  _aOpClass[0xaa] == OPND_REFUSED && _aOpClass[0xe1] == OPND_REFUSED &&
                  _aOpClass[0xf1] == OPND_REFUSED && _aOpClass[0xf8] == OPND_REFUSED &&
                  _aOpClass[0xfd] == OPND_REFUSED,
              "the refused codes stay unlisted");

// What the operand readers need beyond the bytes.
struct EXPR_CTX {
  DWARF_DEBUG* pDebug; // handle: byte order, ".debug_addr"
  DWARF_UNIT* pUnit;   // unit of the expression, or null
  U32 AddressSize;     // bytes of DW_OP_addr
  U32 RefSize;         // bytes of a DIE offset
  bool Fill;           // operands are wanted (look-ups run), not only counted
};

// Sign-extends the low Bits bits.
U64 _SignExtend(U64 Value, U32 Bits) {
  // Flipping the sign bit and subtracting it again carries it through the upper bits. With Value
  // 0xFE and Bits 8: 0xFE ^ 0x80 = 0x7E, and 0x7E - 0x80 = -2 as a 64-bit pattern. A positive 0x05
  // becomes 0x85 and returns to 5. Value must have no bits set above the low Bits, and Bits must
  // be 1 to 64.
  U64 Sign = 1ull << (Bits - 1);
  return (Value ^ Sign) - Sign;
}

// Moves past a counted block; the block's length and address go into the operands.
void _SkipBlock(CURSOR* pCur, U64 Length, DWARF_LOC* pLoc) {
  // The operand points into the expression's own bytes, nothing is copied, so the record is usable
  // only while those bytes stay in place.
  pLoc->Operand2 = (U64)(uintptr_t)pCur->pPos;
  // Comparing with the bytes left, instead of advancing first, keeps a huge Length from
  // overflowing the pointer. On failure the cursor is parked at the end with Error set, and the
  // caller drops the record.
  if (Length > CURSOR_Left(pCur)) {
    pCur->pPos = pCur->pEnd;
    pCur->Error = 1;
    return;
  }
  pCur->pPos += Length;
}

// Operand1 gets the index and Operand2 the address found for it. The counting pass stops after the
// index, since only the bytes consumed matter there.
void _ReadAddrIndex(const EXPR_CTX& Ctx, CURSOR* pCur, DWARF_LOC* pLoc) {
  pLoc->Operand1 = _dwarf_read_uleb_cursor(pCur);
  if (!Ctx.Fill || pCur->Error) return;
  U64 Addr = 0;
  // A missing unit or a failed look-up leaves both operands 0 but does not set the cursor's Error,
  // so the rest of the expression is still decoded.
  if (Ctx.pUnit == nullptr ||
      _dwarf_read_addridx_dot_debug_addr(Ctx.pDebug, Ctx.pUnit, pLoc->Operand1, &Addr) != 0) {
    pLoc->Operand1 = 0;
    Addr = 0;
  }
  pLoc->Operand2 = Addr;
}

// Reads the operands of one operation of that class.
void _ReadOperands(const EXPR_CTX& Ctx, DWARF_LOC_OPND Class, CURSOR* pCur, DWARF_LOC* pLoc) {
  DWARF_READ_CURSOR_FUNC* pfDecode = Ctx.pDebug->pfDecode;
  switch (Class) {
  case OPND_NONE:
  // _dwarf_loc_fill_loc rejects refused codes before it gets here; the case only completes the
  // switch.
  case OPND_REFUSED:
    break;
  case OPND_ADDR:
    pLoc->Operand1 = pfDecode(pCur, Ctx.AddressSize);
    break;
  case OPND_U1:
    pLoc->Operand1 = pfDecode(pCur, 1);
    break;
  case OPND_S1:
    pLoc->Operand1 = _SignExtend(pfDecode(pCur, 1), 8);
    break;
  case OPND_U2:
    pLoc->Operand1 = pfDecode(pCur, 2);
    break;
  case OPND_S2:
    pLoc->Operand1 = _SignExtend(pfDecode(pCur, 2), 16);
    break;
  case OPND_U4:
    pLoc->Operand1 = pfDecode(pCur, 4);
    break;
  case OPND_S4:
    pLoc->Operand1 = _SignExtend(pfDecode(pCur, 4), 32);
    break;
  case OPND_U8:
    pLoc->Operand1 = pfDecode(pCur, 8);
    break;
  case OPND_ULEB:
    pLoc->Operand1 = _dwarf_read_uleb_cursor(pCur);
    break;
  case OPND_SLEB:
    pLoc->Operand1 = (U64)_dwarf_read_sleb_cursor(pCur);
    break;
  case OPND_ULEB_SLEB:
    pLoc->Operand1 = _dwarf_read_uleb_cursor(pCur);
    pLoc->Operand2 = (U64)_dwarf_read_sleb_cursor(pCur);
    break;
  case OPND_ULEB_ULEB:
    pLoc->Operand1 = _dwarf_read_uleb_cursor(pCur);
    pLoc->Operand2 = _dwarf_read_uleb_cursor(pCur);
    break;
  case OPND_REF:
    pLoc->Operand1 = pfDecode(pCur, Ctx.RefSize);
    break;
  case OPND_REF_SLEB:
    pLoc->Operand1 = pfDecode(pCur, Ctx.RefSize);
    pLoc->Operand2 = (U64)_dwarf_read_sleb_cursor(pCur);
    break;
  case OPND_BLOCK:
    pLoc->Operand1 = _dwarf_read_uleb_cursor(pCur);
    // After a failed length read there is no usable length, so the block is not skipped; Error
    // alone ends the decoding.
    if (!pCur->Error) _SkipBlock(pCur, pLoc->Operand1, pLoc);
    break;
  case OPND_ADDR_INDEX:
    _ReadAddrIndex(Ctx, pCur, pLoc);
    break;
  case OPND_TYPED_CONST:
    // The type's DIE offset is read only to move past it. Operand1 then holds the size and
    // Operand2 the address of the constant's bytes, the same layout as OPND_BLOCK.
    _dwarf_read_uleb_cursor(pCur);
    pLoc->Operand1 = pfDecode(pCur, 1);
    if (!pCur->Error) _SkipBlock(pCur, pLoc->Operand1, pLoc);
    break;
  case OPND_TYPED_DEREF:
    // The size byte comes first in the encoding and the type's DIE offset follows, so these two
    // reads cannot be swapped.
    pLoc->Operand1 = pfDecode(pCur, 1);
    pLoc->Operand2 = _dwarf_read_uleb_cursor(pCur);
    break;
  }
}

// Code 10 with the operation's name, or its hex code when it has none.
void _ReportOp(DWARF_DEBUG* pDebug, U8 Op, I32 Location) {
  const char* sName = nullptr;
  if (_dwarf_op_name(Op, &sName) != 0) sName = _dwarf_hex_text(Op);
  _dwarf_report_error_args(pDebug, DWARF_ERR_LOC_OP, "_dwarf_loc_fill_loc", Location, sName,
                           nullptr, nullptr);
}

// Bytes of a DIE offset in an expression of the unit: the address size in DWARF 2, the
// unit's offset size later, the handle's offset size without a unit.
U32 _RefSize(const DWARF_DEBUG* pDebug, const DWARF_UNIT* pUnit) {
  if (pUnit == nullptr) return (U32)pDebug->OffsetSize;
  return pUnit->Version <= 2 ? pUnit->AddressSize : pUnit->OffsetSize;
}

// Counts the operations and fills the description's operations with an array allocated
// from the arena or, with Heap set, from the heap.
I32 _FillDesc(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, DWARF_LOCDESC* pDesc, const U8* pStart,
              I32 Length, I32 AddressSize, bool Heap) {
  // Cleared first, so that a failure or an empty expression leaves a description with no
  // operations and no array.
  pDesc->NumOps = 0;
  pDesc->paOps = nullptr;
  // The first pass runs without a description: it checks the whole expression and yields the exact
  // array size before anything is allocated.
  I32 Count = _dwarf_loc_fill_loc(pDebug, pUnit, nullptr, AddressSize, pStart, Length);
  if (Count < 0) return DWARF_ERR_LOC_OP;
  // NumOps is stored as a U16; a larger count would be cut off by the cast below.
  if (Count > 0xFFFF) {
    _dwarf_report_error_args(pDebug, DWARF_ERR_LOC_OP, "_dwarf_loc_fill_locdesc", LOC_TOO_MANY_OPS,
                             _dwarf_hex_text((U64)Count), nullptr, nullptr);
    return DWARF_ERR_LOC_OP;
  }
  if (Count == 0) return 0;
  U32 Bytes = (U32)Count * (U32)sizeof(DWARF_LOC);
  DWARF_LOC* paOps = Heap ? (DWARF_LOC*)calloc(1, Bytes) : (DWARF_LOC*)_dwarf_calloc_mem(Bytes);
  if (paOps == nullptr) {
    if (Heap) _dwarf_report_error(pDebug, nullptr, DWARF_ERR_MEMORY, "_dwarf_loc_fill_locexpr", 0);
    return DWARF_ERR_MEMORY;
  }
  // Both fields must be set before the second pass, which stores records only at indexes below
  // NumOps.
  pDesc->paOps = paOps;
  pDesc->NumOps = (U16)Count;
  // The result can be ignored: the same bytes with the same sizes already decoded without error in
  // the first pass, and address look-ups, which run only now, do not fail the decoding.
  _dwarf_loc_fill_loc(pDebug, pUnit, pDesc, AddressSize, pStart, Length);
  return 0;
}

} // namespace

// A U8 cannot index beyond the 256 entries, so no range check is needed.
DWARF_LOC_OPND _dwarf_loc_op_class(U8 Op) {
  return _aOpClass[Op];
}

// Decodes one operation per round and returns their number, or -1 on a bad argument, a refused
// code or truncated operands. A null pDesc only counts. For the bytes 91 70 9f it makes
// DW_OP_fbreg at offset 0 with Operand1 -16, then DW_OP_stack_value at offset 2, and returns 2.
I32 _dwarf_loc_fill_loc(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, DWARF_LOCDESC* pDesc,
                        I32 AddressSize, const U8* pStart, I32 Length) {
  if (pDebug == nullptr || Length < 0) return -1;
  EXPR_CTX Ctx{pDebug, pUnit, (U32)AddressSize, _RefSize(pDebug, pUnit), pDesc != nullptr};
  CURSOR Cur;
  CURSOR_Init(&Cur, pStart, (U64)Length);
  I32 Count = 0;
  // Each round consumes at least the operation code, so the loop ends, and the code can be read
  // without a further bounds check.
  while (CURSOR_Left(&Cur) > 0) {
    DWARF_LOC Loc{};
    Loc.Offset = (U64)(Cur.pPos - pStart);
    Loc.Op = *Cur.pPos++;
    DWARF_LOC_OPND Class = _aOpClass[Loc.Op];
    if (Class == OPND_REFUSED) {
      _ReportOp(pDebug, Loc.Op, LOC_OP_REFUSED);
      return -1;
    }
    _ReadOperands(Ctx, Class, &Cur, &Loc);
    if (Cur.Error) {
      _ReportOp(pDebug, Loc.Op, LOC_OP_TRUNCATED);
      return -1;
    }
    // Records beyond NumOps are dropped but still counted. If a later operation fails, the records
    // stored before it remain in the array.
    if (pDesc != nullptr && Count < pDesc->NumOps) pDesc->paOps[Count] = Loc;
    ++Count;
  }
  return Count;
}

// The operation array comes from the arena here, so this description must not go to
// _dwarf_locdesc_free, which hands the array to free().
I32 _dwarf_loc_fill_locdesc(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, DWARF_LOCDESC* pDesc,
                            const U8* pStart, I32 Length, I32 AddressSize) {
  if (pDesc == nullptr) return DWARF_ERR_ARGUMENT;
  return _FillDesc(pDebug, pUnit, pDesc, pStart, Length, AddressSize, false);
}

// Description and array both come from the heap and pass to the caller, who releases them with
// _dwarf_locdesc_free. *ppDesc is written only on success.
I32 _dwarf_loc_fill_locexpr(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, DWARF_LOCDESC** ppDesc,
                            const U8* pStart, I32 Length, I32 AddressSize) {
  if (ppDesc == nullptr) return DWARF_ERR_ARGUMENT;
  DWARF_LOCDESC* pDesc = (DWARF_LOCDESC*)calloc(1, sizeof(DWARF_LOCDESC));
  if (pDesc == nullptr) {
    return _dwarf_report_error(pDebug, nullptr, DWARF_ERR_MEMORY, "_dwarf_loc_fill_locexpr", 0);
  }
  // A lone expression has no address range of its own, so it is given the whole address space.
  pDesc->LowPC = 0;
  pDesc->HighPC = ~0ull;
  I32 Code = _FillDesc(pDebug, pUnit, pDesc, pStart, Length, AddressSize, true);
  if (Code != 0) {
    // _FillDesc leaves paOps null whenever it fails, so this releases just the description.
    _dwarf_locdesc_free(pDesc);
    return Code;
  }
  *ppDesc = pDesc;
  return 0;
}

void _dwarf_locdesc_free(DWARF_LOCDESC* pDesc) {
  if (pDesc == nullptr) return;
  free(pDesc->paOps);
  free(pDesc);
}

// Decodes the expression held in an attribute's block, Value0 being its length and Value1 its
// bytes, and keeps the result in pLocDesc.
I32 _dwarf_loc_add(DWARF_DIE* pDie, DWARF_ATTR* pAttr) {
  if (pDie == nullptr || pAttr == nullptr || pDie->pUnit == nullptr ||
      _dwarf_die_debug(pDie) == nullptr) {
    // The error is reported against the DIE's handle when there is a DIE to take it from, else
    // against null.
    DWARF_DEBUG* pDebug = pDie != nullptr ? _dwarf_die_debug(pDie) : nullptr;
    return _dwarf_report_error(pDebug, nullptr, DWARF_ERR_ARGUMENT, "_dwarf_loc_add",
                               LOC_ADD_ARGUMENT);
  }
  U64 Length = pAttr->Value0.u;
  // An attribute already decoded keeps its description, so repeated calls neither leak nor decode
  // again. An empty block also succeeds, leaving pLocDesc null, so callers must test the pointer
  // and not just the code.
  if (Length == 0 || pAttr->pLocDesc != nullptr) return 0;
  // The decoder takes the length as an I32, so 0x7FFFFFFF is the largest that survives the cast
  // below.
  if (Length > 0x7FFFFFFF || pAttr->Value1.pBytes == nullptr) {
    return _dwarf_report_error(_dwarf_die_debug(pDie), nullptr, DWARF_ERR_ARGUMENT,
                               "_dwarf_loc_add", LOC_ADD_ARGUMENT);
  }
  // A failure leaves pLocDesc null, so a later call decodes and reports again.
  return _dwarf_loc_fill_locexpr(_dwarf_die_debug(pDie), pDie->pUnit, &pAttr->pLocDesc,
                                 pAttr->Value1.pBytes, (I32)Length, pDie->pUnit->AddressSize);
}
