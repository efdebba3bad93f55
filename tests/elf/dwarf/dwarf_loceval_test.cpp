// DWARF location expressions run: arithmetic, stack and branch operations of the generic type,
// the piece kinds a value is made of (memory, register, computed value, implicit bytes,
// optimised out) with their sizes, entry values, and the errors of bad expressions. The
// expressions are built here, their operation offsets laid out as the encoded bytes have them.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <vector>

#include "elf/dwarf/dwarf_codes.h"
#include "elf/dwarf/dwarf_loceval.h"

namespace {

// Builds decoded operations with the offsets of their encoding; DW_OP_skip and DW_OP_bra take
// the index of the operation they go to (the count of operations for the end).
class CLocBuilder {
public:
  CLocBuilder& Op(U8 Code, U64 Operand1 = 0, U64 Operand2 = 0) {
    DWARF_LOC Loc = {Code, Operand1, Operand2, Offset};
    Offset += 1 + _OperandSize(Code, Operand1, Operand2);
    aOps.push_back(Loc);
    return *this;
  }
  CLocBuilder& Jump(U8 Code, size_t TargetIndex) {
    aJumps[aOps.size()] = TargetIndex;
    return Op(Code);
  }
  // An operation whose operand is a block built here (implicit and entry values); the blocks
  // live to the end of the test program, so that copies of a builder share them.
  CLocBuilder& Block(U8 Code, std::vector<U8> Bytes) {
    static std::deque<std::vector<U8>> s_Blocks;
    s_Blocks.push_back(std::move(Bytes));
    const std::vector<U8>& b = s_Blocks.back();
    return Op(Code, b.size(), (U64)(uintptr_t)b.data());
  }
  const std::vector<DWARF_LOC>& Ops() {
    for (const auto& j : aJumps) {
      const U64 Target = j.second < aOps.size() ? aOps[j.second].Offset : Offset;
      aOps[j.first].Operand1 = Target - (aOps[j.first].Offset + 3);
    }
    return aOps;
  }

private:
  static U64 _Leb(U64 v) {
    U64 n = 1;
    while (v >= 0x80)
      v >>= 7, ++n;
    return n;
  }
  static U64 _Sleb(I64 v) { return _Leb((U64)(v < 0 ? ~v : v) << 1); }
  static U64 _OperandSize(U8 c, U64 a, U64 b) {
    if ((c >= DW_OP_breg0 && c <= DW_OP_breg31) || c == DW_OP_fbreg || c == DW_OP_consts)
      return _Sleb((I64)a);
    switch (c) {
    case DW_OP_addr:
    case DW_OP_const4u:
    case DW_OP_const4s:
      return 4;
    case DW_OP_const1u:
    case DW_OP_const1s:
    case DW_OP_pick:
    case DW_OP_deref_size:
      return 1;
    case DW_OP_const2u:
    case DW_OP_const2s:
    case DW_OP_skip:
    case DW_OP_bra:
    case DW_OP_call2:
      return 2;
    case DW_OP_constu:
    case DW_OP_plus_uconst:
    case DW_OP_piece:
    case DW_OP_regx:
      return _Leb(a);
    case DW_OP_bregx:
      return _Leb(a) + _Sleb((I64)b);
    case DW_OP_bit_piece:
      return _Leb(a) + _Leb(b);
    case DW_OP_implicit_value:
    case DW_OP_entry_value:
      return _Leb(a) + a;
    default:
      return 0;
    }
  }

  std::vector<DWARF_LOC> aOps;
  std::map<size_t, size_t> aJumps;
  U64 Offset = 0;
};

// A 32-bit frame: registers r0..r15 hold 0x100 * n + n (r13 unreadable), memory is a word
// array at 0x20000000, the frame base and CFA are fixed, r0 and r1 have entry values.
struct FRAME {
  U32 aMem[16] = {};
  static const U64 MEM = 0x20000000, FB = 0x20000030, CFA = 0x20000040;

  static bool ReadReg(void*, U32 Reg, U64* pValue) {
    if (Reg >= 16 || Reg == 13) return false;
    *pValue = 0x100ull * Reg + Reg;
    return true;
  }
  static bool ReadMem(void* pUser, U64 Addr, U32 Size, U64* pValue) {
    const FRAME* f = (const FRAME*)pUser;
    if (Addr < MEM || Addr + Size > MEM + sizeof(f->aMem)) return false;
    *pValue = 0;
    memcpy(pValue, (const U8*)f->aMem + (Addr - MEM), Size);
    return true;
  }
  static bool FrameBase(void*, U64* pValue) { return *pValue = FB, true; }
  static bool Cfa(void*, U64* pValue) { return *pValue = CFA, true; }
  static bool EntryValue(void*, U32 Reg, U64* pValue) {
    if (Reg > 1) return false;
    *pValue = Reg == 0 ? 5 : 0x1000;
    return true;
  }

  DWARF_EVAL_CTX Ctx() { return {this, 4, ReadReg, ReadMem, FrameBase, Cfa, EntryValue}; }
};

class DwarfLocEvalTest : public ::testing::Test {
protected:
  I32 Eval(CLocBuilder& b) {
    const std::vector<DWARF_LOC>& Ops = b.Ops();
    const DWARF_EVAL_CTX c = Frame.Ctx();
    return DWARF_EvalLoc(Ops.data(), (U32)Ops.size(), &c, &Result);
  }
  // The computed value of an expression ended by DW_OP_stack_value.
  U64 Value(CLocBuilder b) {
    b.Op(DW_OP_stack_value);
    EXPECT_EQ(DWARF_EVAL_OK, Eval(b));
    EXPECT_EQ(1u, Result.NumPieces);
    EXPECT_EQ(DWARF_PIECE_VALUE, Result.aPieces[0].Kind);
    return Result.aPieces[0].Value;
  }

  FRAME Frame;
  DWARF_EVAL_RESULT Result = {};
};

TEST_F(DwarfLocEvalTest, ArithmeticIsOfTheAddressSize) {
  const U64 M32 = 0xffffffff;
  struct {
    const char* sName;
    CLocBuilder b;
    U64 Expected;
  } aCase[] = {
      {"neg", CLocBuilder().Op(DW_OP_lit5).Op(DW_OP_neg), (U64)-5 & M32},
      {"abs", CLocBuilder().Op(DW_OP_const1s, (U64)-7).Op(DW_OP_abs), 7},
      {"not", CLocBuilder().Op(DW_OP_lit0).Op(DW_OP_not), M32},
      {"signed div", CLocBuilder().Op(DW_OP_const1s, (U64)-9).Op(DW_OP_lit2).Op(DW_OP_div),
       (U64)-4 & M32},
      {"div by -1 of the minimum wraps",
       CLocBuilder().Op(DW_OP_const4u, 0x80000000).Op(DW_OP_const1s, (U64)-1).Op(DW_OP_div),
       0x80000000},
      {"unsigned mod", CLocBuilder().Op(DW_OP_lit17).Op(DW_OP_lit5).Op(DW_OP_mod), 2},
      {"minus wraps", CLocBuilder().Op(DW_OP_lit1).Op(DW_OP_lit2).Op(DW_OP_minus), M32},
      {"mul and plus_uconst",
       CLocBuilder().Op(DW_OP_lit6).Op(DW_OP_lit7).Op(DW_OP_mul).Op(DW_OP_plus_uconst, 100), 142},
      {"and or xor",
       CLocBuilder()
           .Op(DW_OP_lit12)
           .Op(DW_OP_lit10)
           .Op(DW_OP_and)
           .Op(DW_OP_lit1)
           .Op(DW_OP_or)
           .Op(DW_OP_lit15)
           .Op(DW_OP_xor),
       6},
      {"shl out of the type",
       CLocBuilder().Op(DW_OP_lit1).Op(DW_OP_lit31).Op(DW_OP_lit1).Op(DW_OP_plus).Op(DW_OP_shl), 0},
      {"shr", CLocBuilder().Op(DW_OP_const4u, 0x80000000).Op(DW_OP_lit4).Op(DW_OP_shr), 0x8000000},
      {"shra keeps the sign",
       CLocBuilder().Op(DW_OP_const4u, 0x80000000).Op(DW_OP_lit4).Op(DW_OP_shra), 0xf8000000},
      {"signed compare", CLocBuilder().Op(DW_OP_const1s, (U64)-1).Op(DW_OP_lit0).Op(DW_OP_lt), 1},
      {"ne", CLocBuilder().Op(DW_OP_lit3).Op(DW_OP_lit3).Op(DW_OP_ne), 0},
      {"dup over swap minus",
       CLocBuilder()
           .Op(DW_OP_lit9)
           .Op(DW_OP_lit4)
           .Op(DW_OP_over)
           .Op(DW_OP_swap)
           .Op(DW_OP_minus)
           .Op(DW_OP_plus),
       14},
      {"rot moves the top below two",
       CLocBuilder()
           .Op(DW_OP_lit1)
           .Op(DW_OP_lit2)
           .Op(DW_OP_lit3)
           .Op(DW_OP_rot)
           .Op(DW_OP_drop)
           .Op(DW_OP_drop),
       3},
      {"pick", CLocBuilder().Op(DW_OP_lit7).Op(DW_OP_lit8).Op(DW_OP_lit9).Op(DW_OP_pick, 2), 7},
      {"breg with offset", CLocBuilder().Op(DW_OP_breg1, (U64)-1), 0x100},
      {"bregx", CLocBuilder().Op(DW_OP_bregx, 2, 3), 0x205},
      {"fbreg and cfa",
       CLocBuilder().Op(DW_OP_call_frame_cfa).Op(DW_OP_fbreg, (U64)-16).Op(DW_OP_minus), 0x20},
      {"entry value plus one",
       CLocBuilder().Block(DW_OP_entry_value, {DW_OP_reg1}).Op(DW_OP_plus_uconst, 1), 0x1001},
      {"GNU entry value of regx", CLocBuilder().Block(DW_OP_GNU_entry_value, {DW_OP_regx, 0}), 5},
      {"regval_type and a generic convert",
       CLocBuilder().Op(DW_OP_regval_type, 3, 0x2a).Op(DW_OP_convert, 0), 0x303},
  };
  for (auto& c : aCase) {
    SCOPED_TRACE(c.sName);
    EXPECT_EQ(c.Expected, Value(c.b));
  }
}

// A loop: sum 5 + 4 + ... + 1 through DW_OP_bra back and DW_OP_skip forward.
TEST_F(DwarfLocEvalTest, BranchesLoopAndSkip) {
  CLocBuilder b;
  b.Op(DW_OP_lit0).Op(DW_OP_lit5);                             // sum, n
  b.Op(DW_OP_dup).Op(DW_OP_rot).Op(DW_OP_plus).Op(DW_OP_swap); // 2..5: sum += n
  b.Op(DW_OP_lit1).Op(DW_OP_minus).Op(DW_OP_dup);              // 6..8: --n
  b.Jump(DW_OP_bra, 2).Op(DW_OP_drop);                         // 9, 10
  b.Jump(DW_OP_skip, 13).Op(DW_OP_lit31);                      // 11, 12: skipped
  EXPECT_EQ(15u, Value(b));
  // A skip to the end leaves the value on the stack: memory at it.
  CLocBuilder e;
  e.Op(DW_OP_lit16).Jump(DW_OP_skip, 3).Op(DW_OP_lit1);
  ASSERT_EQ(DWARF_EVAL_OK, Eval(e));
  EXPECT_EQ(DWARF_PIECE_MEMORY, Result.aPieces[0].Kind);
  EXPECT_EQ(16u, Result.aPieces[0].Value);
}

// The shapes optimised code gives: memory, a register, a computed value, implicit bytes, and a
// value split into pieces.
TEST_F(DwarfLocEvalTest, PiecesOfTheValue) {
  Frame.aMem[1] = 7;
  // fbreg -44 at FB 0x20000030 is the word at 0x20000004.
  EXPECT_EQ((U64)(-7 & 0xffffffff),
            Value(CLocBuilder().Op(DW_OP_fbreg, (U64)-44).Op(DW_OP_deref).Op(DW_OP_neg)));

  CLocBuilder Mem;
  Mem.Op(DW_OP_fbreg, (U64)-44);
  ASSERT_EQ(DWARF_EVAL_OK, Eval(Mem));
  ASSERT_EQ(1u, Result.NumPieces);
  EXPECT_EQ(DWARF_PIECE_MEMORY, Result.aPieces[0].Kind);
  EXPECT_EQ(FRAME::MEM + 4, Result.aPieces[0].Value);
  EXPECT_EQ(0u, Result.aPieces[0].BitSize);

  CLocBuilder Split; // an array of three words: memory, register, optimised out
  Split.Op(DW_OP_fbreg, (U64)-44).Op(DW_OP_piece, 4).Op(DW_OP_reg3).Op(DW_OP_piece, 4);
  Split.Op(DW_OP_piece, 4);
  ASSERT_EQ(DWARF_EVAL_OK, Eval(Split));
  ASSERT_EQ(3u, Result.NumPieces);
  EXPECT_EQ(DWARF_PIECE_MEMORY, Result.aPieces[0].Kind);
  EXPECT_EQ(DWARF_PIECE_REGISTER, Result.aPieces[1].Kind);
  EXPECT_EQ(3u, Result.aPieces[1].Value);
  EXPECT_EQ(DWARF_PIECE_OPTIMIZED_OUT, Result.aPieces[2].Kind);
  for (U32 i = 0; i < 3; ++i)
    EXPECT_EQ(32u, Result.aPieces[i].BitSize);

  // A location marked as not yet set: the mark changes nothing.
  for (CLocBuilder b : {CLocBuilder().Op(DW_OP_reg2).Op(DW_OP_GNU_uninit),
                        CLocBuilder().Op(DW_OP_reg2).Op(DW_OP_GNU_uninit).Op(DW_OP_piece, 4)}) {
    ASSERT_EQ(DWARF_EVAL_OK, Eval(b));
    ASSERT_EQ(1u, Result.NumPieces);
    EXPECT_EQ(DWARF_PIECE_REGISTER, Result.aPieces[0].Kind);
    EXPECT_EQ(2u, Result.aPieces[0].Value);
  }

  CLocBuilder Mixed; // a computed half, implicit bytes and a bit piece of a register
  Mixed.Op(DW_OP_breg1, 1).Op(DW_OP_stack_value).Op(DW_OP_piece, 2);
  Mixed.Block(DW_OP_implicit_value, {0x34, 0x12}).Op(DW_OP_piece, 2);
  Mixed.Op(DW_OP_regx, 40).Op(DW_OP_bit_piece, 3, 5);
  ASSERT_EQ(DWARF_EVAL_OK, Eval(Mixed));
  ASSERT_EQ(3u, Result.NumPieces);
  EXPECT_EQ(DWARF_PIECE_VALUE, Result.aPieces[0].Kind);
  EXPECT_EQ(0x102u, Result.aPieces[0].Value);
  EXPECT_EQ(DWARF_PIECE_IMPLICIT, Result.aPieces[1].Kind);
  ASSERT_EQ(2u, Result.aPieces[1].Size);
  EXPECT_EQ(0x34, Result.aPieces[1].pBytes[0]);
  EXPECT_EQ(DWARF_PIECE_REGISTER, Result.aPieces[2].Kind);
  EXPECT_EQ(40u, Result.aPieces[2].Value);
  EXPECT_EQ(3u, Result.aPieces[2].BitSize);
  EXPECT_EQ(5u, Result.aPieces[2].BitOffset);
}

// Bad expressions end with their error and no pieces; none crashes or hangs.
TEST_F(DwarfLocEvalTest, BadExpressionsGiveTheirErrors) {
  CLocBuilder Deep;
  for (U32 i = 0; i <= DWARF_EVAL_MAX_STACK; ++i)
    Deep.Op(DW_OP_lit1);
  CLocBuilder Many;
  for (U32 i = 0; i <= DWARF_EVAL_MAX_PIECES; ++i)
    Many.Op(DW_OP_reg0).Op(DW_OP_piece, 1);
  struct {
    const char* sName;
    CLocBuilder b;
    I32 Err;
  } aCase[] = {
      {"empty", CLocBuilder(), DWARF_EVAL_EMPTY},
      {"underflow", CLocBuilder().Op(DW_OP_lit1).Op(DW_OP_plus), DWARF_EVAL_UNDERFLOW},
      {"pick below the bottom", CLocBuilder().Op(DW_OP_lit1).Op(DW_OP_pick, 1),
       DWARF_EVAL_UNDERFLOW},
      {"overflow", Deep, DWARF_EVAL_OVERFLOW},
      {"call", CLocBuilder().Op(DW_OP_call2, 0x40), DWARF_EVAL_UNKNOWN_OP},
      {"typed convert", CLocBuilder().Op(DW_OP_lit1).Op(DW_OP_convert, 0x2a),
       DWARF_EVAL_UNKNOWN_OP},
      {"div by zero", CLocBuilder().Op(DW_OP_lit1).Op(DW_OP_lit0).Op(DW_OP_div),
       DWARF_EVAL_DIV_ZERO},
      {"mod by zero", CLocBuilder().Op(DW_OP_lit1).Op(DW_OP_lit0).Op(DW_OP_mod),
       DWARF_EVAL_DIV_ZERO},
      {"endless loop", CLocBuilder().Op(DW_OP_nop).Jump(DW_OP_skip, 0), DWARF_EVAL_TOO_LONG},
      {"branch into an operand", CLocBuilder().Op(DW_OP_skip, (U64)-2).Op(DW_OP_lit0),
       DWARF_EVAL_BAD_BRANCH},
      {"operation after a register", CLocBuilder().Op(DW_OP_reg0).Op(DW_OP_lit1),
       DWARF_EVAL_AFTER_LOC},
      {"too many pieces", Many, DWARF_EVAL_TOO_MANY},
      {"unreadable register", CLocBuilder().Op(DW_OP_breg13, 0), DWARF_EVAL_NO_REGISTER},
      {"unreadable memory", CLocBuilder().Op(DW_OP_lit0).Op(DW_OP_deref), DWARF_EVAL_NO_MEMORY},
      {"deref of 9 bytes", CLocBuilder().Op(DW_OP_fbreg, 0).Op(DW_OP_deref_size, 9),
       DWARF_EVAL_BAD_OPERAND},
      {"entry value of a register without one",
       CLocBuilder().Block(DW_OP_entry_value, {DW_OP_reg2}), DWARF_EVAL_ENTRY_VALUE},
      {"entry value of an expression", CLocBuilder().Block(DW_OP_entry_value, {DW_OP_breg1, 0}),
       DWARF_EVAL_ENTRY_VALUE},
      {"piece of no bytes", CLocBuilder().Op(DW_OP_reg0).Op(DW_OP_piece, 0),
       DWARF_EVAL_BAD_OPERAND},
      // Register numbers beyond 32 bits would name another register once cut.
      {"regx of 2^32", CLocBuilder().Op(DW_OP_regx, 1ull << 32), DWARF_EVAL_BAD_OPERAND},
      {"bregx of 2^32", CLocBuilder().Op(DW_OP_bregx, (1ull << 32) + 1, 0), DWARF_EVAL_BAD_OPERAND},
      {"regval_type of 2^32", CLocBuilder().Op(DW_OP_regval_type, 1ull << 32, 0x2a),
       DWARF_EVAL_BAD_OPERAND},
  };
  for (auto& c : aCase) {
    SCOPED_TRACE(c.sName);
    Result.NumPieces = 99;
    EXPECT_EQ(c.Err, Eval(c.b)) << DWARF_EvalErrText(Eval(c.b));
    EXPECT_EQ(0u, Result.NumPieces);
  }
  // Without callbacks nothing of the frame is available.
  DWARF_EVAL_CTX Bare = {nullptr, 4, nullptr, nullptr, nullptr, nullptr, nullptr};
  CLocBuilder Fb;
  const std::vector<DWARF_LOC>& Ops = Fb.Op(DW_OP_fbreg, 8).Ops();
  EXPECT_EQ(DWARF_EVAL_NO_FRAME_BASE, DWARF_EvalLoc(Ops.data(), 1, &Bare, &Result));
  EXPECT_STREQ("stack underflow", DWARF_EvalErrText(DWARF_EVAL_UNDERFLOW));
  EXPECT_STREQ("unknown error", DWARF_EvalErrText(-1));
}

} // namespace
