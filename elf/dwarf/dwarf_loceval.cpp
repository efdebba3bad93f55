// DWARF location expressions run: a stack machine over decoded operations, and the pieces of
// the value it describes.

#include "elf/dwarf/dwarf_loceval.h"

#include "core/cursor.h"
#include "elf/dwarf/dwarf_codes.h"
#include "elf/dwarf/dwarf_reader.h"

namespace {

// The location an operation set for the piece being built; LOC_FROM_STACK until one does.
const U8 LOC_FROM_STACK = 0xff;

// The highest register number: registers are named by 32 bits.
const U64 MAX_REG = 0xffffffffull;

// Bytes of DW_OP_skip and DW_OP_bra: the code and a 2-byte offset.
const U64 BRANCH_OP_SIZE = 3;

struct EVAL {
  const DWARF_EVAL_CTX* pCtx;       // the frame's callbacks
  const DWARF_LOC* paOps;           // the operations
  U32 NumOps;                       // entries of paOps
  U32 Bits;                         // bits of the generic type
  U64 Mask;                         // its value mask
  U64 aStack[DWARF_EVAL_MAX_STACK]; // the stack, its top at Depth - 1
  U32 Depth;
  DWARF_PIECE Loc;            // the location of the piece being built
  DWARF_EVAL_RESULT* pResult; // the pieces finished so far
};

I64 _Signed(const EVAL& E, U64 v) {
  const U64 Sign = 1ull << (E.Bits - 1);
  return (I64)(((v & E.Mask) ^ Sign) - Sign);
}

I32 _Push(EVAL* p, U64 v) {
  if (p->Depth == DWARF_EVAL_MAX_STACK) return DWARF_EVAL_OVERFLOW;
  p->aStack[p->Depth++] = v & p->Mask;
  return DWARF_EVAL_OK;
}

I32 _Pop(EVAL* p, U64* pValue) {
  if (p->Depth == 0) return DWARF_EVAL_UNDERFLOW;
  *pValue = p->aStack[--p->Depth];
  return DWARF_EVAL_OK;
}

// Entry Depth - 1 - Index from the top (0 the top itself).
I32 _Pick(EVAL* p, U64 Index) {
  if (Index >= p->Depth) return DWARF_EVAL_UNDERFLOW;
  return _Push(p, p->aStack[p->Depth - 1 - Index]);
}

I32 _CallGet(bool (*pf)(void*, U64*), void* pUser, I32 Err, EVAL* p, I64 Offset) {
  U64 v = 0;
  if (pf == nullptr || !pf(pUser, &v)) return Err;
  return _Push(p, v + (U64)Offset);
}

I32 _PushReg(EVAL* p, U32 Reg, I64 Offset) {
  U64 v = 0;
  if (p->pCtx->pfReadReg == nullptr || !p->pCtx->pfReadReg(p->pCtx->pUser, Reg, &v))
    return DWARF_EVAL_NO_REGISTER;
  return _Push(p, v + (U64)Offset);
}

I32 _Deref(EVAL* p, U64 Size) {
  if (Size == 0 || Size > 8) return DWARF_EVAL_BAD_OPERAND;
  U64 Addr = 0, v = 0;
  I32 r = _Pop(p, &Addr);
  if (r != DWARF_EVAL_OK) return r;
  if (p->pCtx->pfReadMem == nullptr || !p->pCtx->pfReadMem(p->pCtx->pUser, Addr, (U32)Size, &v))
    return DWARF_EVAL_NO_MEMORY;
  if (Size < 8) v &= (1ull << (8 * Size)) - 1;
  return _Push(p, v);
}

// Up to 8 constant bytes in target (little-endian) order.
I32 _PushBytes(EVAL* p, U64 Size, const U8* pBytes) {
  if (pBytes == nullptr || Size == 0 || Size > 8) return DWARF_EVAL_BAD_OPERAND;
  return _Push(p, CURSOR_Load(pBytes, (U32)Size, false));
}

// DW_OP_entry_value of a register, the only form a frame can answer: DW_OP_reg<n>, DW_OP_regx.
I32 _EntryValue(EVAL* p, const DWARF_LOC& Op) {
  const U8* pBlock = (const U8*)(uintptr_t)Op.Operand2;
  if (pBlock == nullptr || Op.Operand1 == 0) return DWARF_EVAL_BAD_OPERAND;
  U32 Reg = 0;
  if (!DWARF_LocExprReg(pBlock, Op.Operand1, &Reg)) return DWARF_EVAL_ENTRY_VALUE;
  U64 v = 0;
  const DWARF_EVAL_CTX* c = p->pCtx;
  if (c->pfEntryValue == nullptr || !c->pfEntryValue(c->pUser, Reg, &v))
    return DWARF_EVAL_ENTRY_VALUE;
  return _Push(p, v);
}

// The location operations: the piece being built lies there, and only a piece may follow.
I32 _SetLoc(EVAL* p, U8 Kind, U64 Value, const U8* pBytes = nullptr, U64 Size = 0) {
  if (Kind == DWARF_PIECE_VALUE) {
    I32 r = _Pop(p, &Value);
    if (r != DWARF_EVAL_OK) return r;
  }
  p->Loc.Kind = Kind;
  p->Loc.Value = Value;
  p->Loc.pBytes = pBytes;
  p->Loc.Size = Size;
  return DWARF_EVAL_OK;
}

// Closes the piece being built: its location, else memory at the stack's top, else nothing.
I32 _EndPiece(EVAL* p, U64 BitSize, U64 BitOffset) {
  DWARF_PIECE Piece = p->Loc;
  if (Piece.Kind == LOC_FROM_STACK) {
    Piece.Kind = DWARF_PIECE_MEMORY;
    if (_Pop(p, &Piece.Value) != DWARF_EVAL_OK) Piece.Kind = DWARF_PIECE_OPTIMIZED_OUT;
  }
  if (Piece.Kind == DWARF_PIECE_OPTIMIZED_OUT && BitSize == 0) return DWARF_EVAL_EMPTY;
  if (p->pResult->NumPieces == DWARF_EVAL_MAX_PIECES) return DWARF_EVAL_TOO_MANY;
  Piece.BitSize = BitSize;
  Piece.BitOffset = BitOffset;
  p->pResult->aPieces[p->pResult->NumPieces++] = Piece;
  p->Loc = {};
  p->Loc.Kind = LOC_FROM_STACK;
  return DWARF_EVAL_OK;
}

I32 _Unary(EVAL* p, U8 Op) {
  U64 a = 0;
  I32 r = _Pop(p, &a);
  if (r != DWARF_EVAL_OK) return r;
  switch (Op) {
  case DW_OP_abs:
    return _Push(p, _Signed(*p, a) < 0 ? 0 - a : a);
  case DW_OP_neg:
    return _Push(p, 0 - a);
  default: // DW_OP_not
    return _Push(p, ~a);
  }
}

U64 _Shift(const EVAL& E, U8 Op, U64 a, U64 b) {
  if (Op == DW_OP_shl) return b >= 64 ? 0 : a << b;
  if (Op == DW_OP_shr) return b >= 64 ? 0 : a >> b;
  const I64 s = _Signed(E, a); // DW_OP_shra
  return (U64)(b >= 63 ? (s < 0 ? -1 : 0) : s >> b);
}

I32 _Binary(EVAL* p, U8 Op) {
  U64 a = 0, b = 0;
  I32 r = _Pop(p, &b);
  if (r == DWARF_EVAL_OK) r = _Pop(p, &a);
  if (r != DWARF_EVAL_OK) return r;
  const I64 sa = _Signed(*p, a), sb = _Signed(*p, b);
  switch (Op) {
  case DW_OP_and:
    return _Push(p, a & b);
  case DW_OP_or:
    return _Push(p, a | b);
  case DW_OP_xor:
    return _Push(p, a ^ b);
  case DW_OP_plus:
    return _Push(p, a + b);
  case DW_OP_minus:
    return _Push(p, a - b);
  case DW_OP_mul:
    return _Push(p, a * b);
  case DW_OP_div:
    if (b == 0) return DWARF_EVAL_DIV_ZERO;
    return _Push(p, sb == -1 ? 0 - a : (U64)(sa / sb)); // -MIN / -1 wraps instead of trapping
  case DW_OP_mod:
    if (b == 0) return DWARF_EVAL_DIV_ZERO;
    return _Push(p, a % b);
  case DW_OP_eq:
    return _Push(p, sa == sb);
  case DW_OP_ge:
    return _Push(p, sa >= sb);
  case DW_OP_gt:
    return _Push(p, sa > sb);
  case DW_OP_le:
    return _Push(p, sa <= sb);
  case DW_OP_lt:
    return _Push(p, sa < sb);
  case DW_OP_ne:
    return _Push(p, sa != sb);
  default: // the shifts
    return _Push(p, _Shift(*p, Op, a, b));
  }
}

I32 _Stack(EVAL* p, U8 Op, U64 Operand) {
  U64 a = 0, b = 0, c = 0;
  I32 r = DWARF_EVAL_OK;
  switch (Op) {
  case DW_OP_dup:
    return _Pick(p, 0);
  case DW_OP_drop:
    return _Pop(p, &a);
  case DW_OP_over:
    return _Pick(p, 1);
  case DW_OP_pick:
    return _Pick(p, Operand);
  case DW_OP_swap:
    if (p->Depth < 2) return DWARF_EVAL_UNDERFLOW;
    a = p->aStack[p->Depth - 1];
    p->aStack[p->Depth - 1] = p->aStack[p->Depth - 2];
    p->aStack[p->Depth - 2] = a;
    return r;
  default: // DW_OP_rot: the top goes below the next two
    if (p->Depth < 3) return DWARF_EVAL_UNDERFLOW;
    a = p->aStack[p->Depth - 1], b = p->aStack[p->Depth - 2], c = p->aStack[p->Depth - 3];
    p->aStack[p->Depth - 1] = b, p->aStack[p->Depth - 2] = c, p->aStack[p->Depth - 3] = a;
    return r;
  }
}

// The index of the operation at the branch target; NumOps for the end of the expression.
I32 _BranchTarget(const EVAL& E, U32 From, U32* pIndex) {
  const I64 Target = (I64)(E.paOps[From].Offset + BRANCH_OP_SIZE) + (I64)E.paOps[From].Operand1;
  if (Target > (I64)E.paOps[E.NumOps - 1].Offset) {
    *pIndex = E.NumOps;
    return DWARF_EVAL_OK;
  }
  for (U32 i = 0; i < E.NumOps; ++i) {
    if ((I64)E.paOps[i].Offset == Target) {
      *pIndex = i;
      return DWARF_EVAL_OK;
    }
  }
  return DWARF_EVAL_BAD_BRANCH;
}

// Runs the operation at *pIndex and moves the index to the next one to run.
I32 _Step(EVAL* p, U32* pIndex) {
  const DWARF_LOC& Op = p->paOps[*pIndex];
  const U8 c = Op.Op;
  const DWARF_EVAL_CTX* x = p->pCtx;
  // GCC marks a location whose value is not yet set with DW_OP_GNU_uninit right after it.
  const bool Piece = c == DW_OP_piece || c == DW_OP_bit_piece || c == DW_OP_GNU_uninit;
  if (p->Loc.Kind != LOC_FROM_STACK && !Piece) return DWARF_EVAL_AFTER_LOC;
  ++*pIndex;
  if (c >= DW_OP_lit0 && c <= DW_OP_lit31) return _Push(p, c - DW_OP_lit0);
  if (c >= DW_OP_reg0 && c <= DW_OP_reg31) return _SetLoc(p, DWARF_PIECE_REGISTER, c - DW_OP_reg0);
  if (c >= DW_OP_breg0 && c <= DW_OP_breg31) return _PushReg(p, c - DW_OP_breg0, (I64)Op.Operand1);
  if (c >= DW_OP_const1u && c <= DW_OP_consts) return _Push(p, Op.Operand1);
  switch (c) {
  case DW_OP_addr:
    return _Push(p, Op.Operand1);
  case DW_OP_addrx:
  case DW_OP_constx:
  case DW_OP_GNU_addr_index:
  case DW_OP_GNU_const_index:
    return _Push(p, Op.Operand2);
  case DW_OP_regx:
    if (Op.Operand1 > MAX_REG) return DWARF_EVAL_BAD_OPERAND;
    return _SetLoc(p, DWARF_PIECE_REGISTER, Op.Operand1);
  case DW_OP_bregx:
    if (Op.Operand1 > MAX_REG) return DWARF_EVAL_BAD_OPERAND;
    return _PushReg(p, (U32)Op.Operand1, (I64)Op.Operand2);
  case DW_OP_regval_type:
  case DW_OP_GNU_regval_type:
    if (Op.Operand1 > MAX_REG) return DWARF_EVAL_BAD_OPERAND;
    return _PushReg(p, (U32)Op.Operand1, 0);
  case DW_OP_fbreg:
    return _CallGet(x->pfFrameBase, x->pUser, DWARF_EVAL_NO_FRAME_BASE, p, (I64)Op.Operand1);
  case DW_OP_call_frame_cfa:
    return _CallGet(x->pfCfa, x->pUser, DWARF_EVAL_NO_CFA, p, 0);
  case DW_OP_dup:
  case DW_OP_drop:
  case DW_OP_over:
  case DW_OP_pick:
  case DW_OP_swap:
  case DW_OP_rot:
    return _Stack(p, c, Op.Operand1);
  case DW_OP_deref:
    return _Deref(p, p->pCtx->AddressSize);
  case DW_OP_deref_size:
  case DW_OP_deref_type:
  case DW_OP_GNU_deref_type:
    return _Deref(p, Op.Operand1);
  case DW_OP_abs:
  case DW_OP_neg:
  case DW_OP_not:
    return _Unary(p, c);
  case DW_OP_and:
  case DW_OP_div:
  case DW_OP_minus:
  case DW_OP_mod:
  case DW_OP_mul:
  case DW_OP_or:
  case DW_OP_plus:
  case DW_OP_shl:
  case DW_OP_shr:
  case DW_OP_shra:
  case DW_OP_xor:
  case DW_OP_eq:
  case DW_OP_ge:
  case DW_OP_gt:
  case DW_OP_le:
  case DW_OP_lt:
  case DW_OP_ne:
    return _Binary(p, c);
  case DW_OP_plus_uconst: {
    U64 a = 0;
    I32 r = _Pop(p, &a);
    return r != DWARF_EVAL_OK ? r : _Push(p, a + Op.Operand1);
  }
  case DW_OP_skip:
    return _BranchTarget(*p, *pIndex - 1, pIndex);
  case DW_OP_bra: {
    U64 a = 0;
    I32 r = _Pop(p, &a);
    if (r != DWARF_EVAL_OK || a == 0) return r;
    return _BranchTarget(*p, *pIndex - 1, pIndex);
  }
  case DW_OP_nop:
  case DW_OP_GNU_uninit:
    return DWARF_EVAL_OK;
  // A conversion to the generic type changes nothing; to another type it needs the type.
  case DW_OP_convert:
  case DW_OP_reinterpret:
  case DW_OP_GNU_convert:
  case DW_OP_GNU_reinterpret:
    return Op.Operand1 == 0 ? DWARF_EVAL_OK : DWARF_EVAL_UNKNOWN_OP;
  case DW_OP_const_type:
  case DW_OP_GNU_const_type:
    return _PushBytes(p, Op.Operand1, (const U8*)(uintptr_t)Op.Operand2);
  case DW_OP_entry_value:
  case DW_OP_GNU_entry_value:
    return _EntryValue(p, Op);
  case DW_OP_stack_value:
    return _SetLoc(p, DWARF_PIECE_VALUE, 0);
  case DW_OP_implicit_value:
    if (Op.Operand2 == 0 && Op.Operand1 != 0) return DWARF_EVAL_BAD_OPERAND;
    return _SetLoc(p, DWARF_PIECE_IMPLICIT, 0, (const U8*)(uintptr_t)Op.Operand2, Op.Operand1);
  case DW_OP_piece:
    if (Op.Operand1 == 0 || Op.Operand1 > (~0ull >> 3)) return DWARF_EVAL_BAD_OPERAND;
    return _EndPiece(p, Op.Operand1 * 8, 0);
  case DW_OP_bit_piece:
    if (Op.Operand1 == 0) return DWARF_EVAL_BAD_OPERAND;
    return _EndPiece(p, Op.Operand1, Op.Operand2);
  default:
    return DWARF_EVAL_UNKNOWN_OP;
  }
}

I32 _Run(EVAL* p) {
  U32 i = 0;
  for (U32 Steps = 0; i < p->NumOps; ++Steps) {
    if (Steps == DWARF_EVAL_MAX_STEPS) return DWARF_EVAL_TOO_LONG;
    I32 r = _Step(p, &i);
    if (r != DWARF_EVAL_OK) return r;
  }
  // Without pieces the expression's one location is the whole value; after the last piece
  // nothing is left to place.
  if (p->pResult->NumPieces == 0) return _EndPiece(p, 0, 0);
  return DWARF_EVAL_OK;
}

} // namespace

I32 DWARF_EvalLoc(const DWARF_LOC* paOps, U32 NumOps, const DWARF_EVAL_CTX* pCtx,
                  DWARF_EVAL_RESULT* pResult) {
  if (pResult == nullptr) return DWARF_EVAL_BAD_OPERAND;
  pResult->NumPieces = 0;
  if (paOps == nullptr || NumOps == 0) return DWARF_EVAL_EMPTY;
  if (pCtx == nullptr || pCtx->AddressSize == 0 || pCtx->AddressSize > 8)
    return DWARF_EVAL_BAD_OPERAND;
  EVAL E = {};
  E.pCtx = pCtx;
  E.paOps = paOps;
  E.NumOps = NumOps;
  E.Bits = pCtx->AddressSize * 8;
  E.Mask = E.Bits == 64 ? ~0ull : (1ull << E.Bits) - 1;
  E.Loc.Kind = LOC_FROM_STACK;
  E.pResult = pResult;
  const I32 r = _Run(&E);
  if (r != DWARF_EVAL_OK) pResult->NumPieces = 0;
  return r;
}

bool DWARF_LocExprReg(const U8* pBytes, U64 Length, U32* pReg) {
  if (pBytes == nullptr || Length == 0) return false;
  if (pBytes[0] >= DW_OP_reg0 && pBytes[0] <= DW_OP_reg31 && Length == 1) {
    *pReg = pBytes[0] - DW_OP_reg0;
    return true;
  }
  if (pBytes[0] != DW_OP_regx) return false;
  U64 Pos = 1;
  const U64 Reg = _dwarf_read_uleb_at(pBytes, Length, &Pos);
  *pReg = (U32)Reg;
  return Pos == Length && Reg <= 0xffffffffull;
}

const char* DWARF_EvalErrText(I32 Err) {
#define DWARF_X_EVAL_TEXT(Name, Text) Text,
  static const char* const asText[] = {DWARF_EVAL_ERR_LIST(DWARF_X_EVAL_TEXT)};
#undef DWARF_X_EVAL_TEXT
  if (Err < 0 || Err >= DWARF_EVAL_NUM_ERRS) return "unknown error";
  return asText[Err];
}
