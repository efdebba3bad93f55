// ARMTHUMB_: the instruction record of entry 14 from the Thumb encoding alone, for the common
// instructions outside an IT block. The program-open analysis asks for every instruction of
// the program, and Capstone formats each one's texts on the way; the classes below need no
// more than their bit fields. Each row is one encoding class by mask and value, checked in
// order; an encoding of no row, or one a row's handler cannot vouch for (an unpredictable
// register choice, an empty register list, a reserved hint), goes to Capstone.
#include <cstring>
#include <iterator>

#include "platform/cores/arm/arm_priv.h"

namespace {

constexpr U32 PC = 15, LR = 14, SP = 13;

// What one row's encodings are: each kind has one handler below.
enum KIND : U8 {
  K_PLAIN,    // no flow, no literal, no stack change
  K_LDR_LIT,  // ldr rt, [pc, #imm8*4]
  K_ADD_HI,   // add rdn, rm (high registers)
  K_CMP_HI,   // cmp rn, rm (high registers)
  K_MOV_HI,   // mov rd, rm (high registers)
  K_BX,       // bx rm
  K_BLX,      // blx rm
  K_ADD_SP,   // add sp, #imm7*4
  K_SUB_SP,   // sub sp, #imm7*4
  K_CBZ,      // cbz/cbnz rn, target
  K_PUSH,     // push {list[, lr]}
  K_POP,      // pop {list[, pc]}
  K_REV,      // rev, rev16, revsh (one sub-code reserved)
  K_BKPT,     // bkpt #imm8
  K_NOP,      // nop
  K_HINT,     // yield, wfe, wfi, sev (other hint codes reserved)
  K_LDM_STM,  // ldmia/stmia rn!, {list} (low registers)
  K_EXC,      // udf #imm8, svc #imm8
  K_BCOND,    // b<cond> target (short)
  K_B,        // b target (short)
  K_BL,       // bl target
  K_B_W,      // b.w target
  K_BCOND_W,  // b<cond>.w target (conditions AL and NV are other instructions)
  K_DP_W,     // data processing, shifted register or modified immediate (r0-r12, sp base)
  K_MOVW,     // movw, movt rd, #imm16
  K_LDM_W,    // ldmia.w/stmia.w/ldmdb/stmdb rn[!], {list} (base r0-r12 or lr)
  K_LDST_W,   // ldr/str, ldrb/strb, ldrh/strh with imm12 offset (no literal)
  K_PUSH_W,   // stmdb sp!, {list}
  K_POP_W,    // ldmia.w sp!, {list}
  K_MUL_W,    // mla, mls, smla<x><y> (r0-r12)
  K_LDRD_W,   // ldrd/strd with immediate offset (no literal)
  K_CAPSTONE, // Capstone decides
};

// One encoding class: the encoding (32-bit ones as first halfword << 16 | second) masked.
struct ROW {
  U32 Mask;  // the bits that select the class
  U32 Value; // their value
  KIND Kind; // what the class is
};

// 16-bit classes, first match wins.
// clang-format off
constexpr ROW _aNarrow[] = {
  {0xC000, 0x0000, K_PLAIN},   // shifts, add/sub register and imm3, mov/cmp/add/sub imm8
  {0xFC00, 0x4000, K_PLAIN},   // data processing on low registers
  {0xFF00, 0x4400, K_ADD_HI},
  {0xFF00, 0x4500, K_CMP_HI},
  {0xFF00, 0x4600, K_MOV_HI},
  {0xFF87, 0x4700, K_BX},
  {0xFF87, 0x4780, K_BLX},
  {0xF800, 0x4800, K_LDR_LIT},
  {0xF000, 0x5000, K_PLAIN},   // loads and stores, register offset
  {0xE000, 0x6000, K_PLAIN},   // ldr/str, ldrb/strb, immediate offset
  {0xF000, 0x8000, K_PLAIN},   // ldrh/strh, immediate offset
  {0xF000, 0x9000, K_PLAIN},   // ldr/str, SP-relative
  {0xF000, 0xA000, K_PLAIN},   // adr, add rd, sp, #imm
  {0xFF80, 0xB000, K_ADD_SP},
  {0xFF80, 0xB080, K_SUB_SP},
  {0xF500, 0xB100, K_CBZ},
  {0xFF00, 0xB200, K_PLAIN},   // sxth, sxtb, uxth, uxtb
  {0xFE00, 0xB400, K_PUSH},
  {0xFE00, 0xBC00, K_POP},
  {0xFF00, 0xBA00, K_REV},
  {0xFF00, 0xBE00, K_BKPT},
  {0xFFFF, 0xBF00, K_NOP},
  {0xFF0F, 0xBF00, K_HINT},
  {0xF000, 0xC000, K_LDM_STM},
  {0xFE00, 0xDE00, K_EXC},     // udf, svc
  {0xF000, 0xD000, K_BCOND},
  {0xF800, 0xE000, K_B},
};
// 32-bit classes.
constexpr ROW _aWide[] = {
  {0xF800D000, 0xF000D000, K_BL},
  {0xF800D000, 0xF0009000, K_B_W},
  {0xF800D000, 0xF0008000, K_BCOND_W},
  {0xFE008000, 0xEA000000, K_DP_W},   // shifted register
  {0xFA008000, 0xF0000000, K_DP_W},   // modified immediate
  {0xFB708000, 0xF2400000, K_MOVW},
  {0xFFFFA000, 0xE92D0000, K_PUSH_W}, // no sp or pc in the list
  {0xFFFF2000, 0xE8BD0000, K_POP_W},  // no sp in the list
  {0xFFC0E000, 0xE8800000, K_LDM_W},  // increment after, no sp, lr or pc in the list
  {0xFFC0E000, 0xE9000000, K_LDM_W},  // decrement before
  {0xFFE000C0, 0xFB000000, K_MUL_W},
  {0xFE400000, 0xE8400000, K_LDRD_W}, // with the index or write-back bit
  {0xFF800000, 0xF8800000, K_LDST_W},
};
// clang-format on

KIND _Kind(const ROW* pRow, const ROW* pEnd, U32 Enc) {
  for (; pRow != pEnd; ++pRow) {
    if ((Enc & pRow->Mask) == pRow->Value) return pRow->Kind;
  }
  return K_CAPSTONE;
}

// For each value of an encoding's top byte (bits Shift to Shift + 7), the first row an encoding
// with that top byte can match: the rows before it cannot, so a search from there finds the
// same row.
struct STARTS {
  U8 a[256];
};

template <size_t N> constexpr STARTS _Starts(const ROW (&aRow)[N], int Shift) {
  static_assert(N < 256, "a row index fits a byte");
  STARTS r = {};
  for (U32 b = 0; b < 256; ++b) {
    U32 i = 0;
    while (i < N && (((b << Shift) ^ aRow[i].Value) & aRow[i].Mask & (0xFFu << Shift)) != 0) {
      ++i;
    }
    r.a[b] = (U8)i;
  }
  return r;
}

constexpr int NARROW_SHIFT = 8, WIDE_SHIFT = 24;
constexpr STARTS _NarrowStarts = _Starts(_aNarrow, NARROW_SHIFT);
constexpr STARTS _WideStarts = _Starts(_aWide, WIDE_SHIFT);

template <size_t N> KIND _KindFrom(const ROW (&aRow)[N], const STARTS& Starts, int Shift, U32 Enc) {
  return _Kind(aRow + Starts.a[(Enc >> Shift) & 0xFF], std::end(aRow), Enc);
}

U32 _SignExtend(U32 v, int Bits) {
  const U32 Sign = 1u << (Bits - 1);
  return (v ^ Sign) - Sign;
}

void _SetBranch(U64 Addr, U32 Offset, I32 Extra, INST_INFO* p) {
  p->AccessAddr = (U32)(Addr + 4 + Offset);
  p->Flags |= CORE_INST_TRANSFER | CORE_INST_ACCESS_TARGET | CORE_INST_TARGET_KNOWN | Extra;
}

// The 24-bit offset of bl and b.w: S, I1 = !(J1 ^ S), I2 = !(J2 ^ S), imm10, imm11, 0.
U32 _WideOffset(U32 Enc) {
  const U32 S = (Enc >> 26) & 1, J1 = (Enc >> 13) & 1, J2 = (Enc >> 11) & 1;
  const U32 I1 = !(J1 ^ S), I2 = !(J2 ^ S);
  const U32 v = S << 24 | I1 << 23 | I2 << 22 | ((Enc >> 16) & 0x3FF) << 12 | (Enc & 0x7FF) << 1;
  return _SignExtend(v, 25);
}

// The 20-bit offset of b<cond>.w: S, J2, J1, imm6, imm11, 0.
U32 _CondWideOffset(U32 Enc) {
  const U32 S = (Enc >> 26) & 1, J1 = (Enc >> 13) & 1, J2 = (Enc >> 11) & 1;
  const U32 v = S << 20 | J2 << 19 | J1 << 18 | ((Enc >> 16) & 0x3F) << 12 | (Enc & 0x7FF) << 1;
  return _SignExtend(v, 21);
}

int _PopCount(U32 v) {
  return __builtin_popcount(v);
}

// The record of one 16-bit encoding of the kind: false when Capstone has to decide.
bool _Narrow(KIND Kind, U32 Hw, U64 Addr, INST_INFO* p) {
  const U32 Rm = (Hw >> 3) & 0xF, Rdn = (Hw & 7) | ((Hw >> 4) & 8);
  switch (Kind) {
  case K_PLAIN:
    return true;
  case K_LDR_LIT:
    p->AccessAddr = (U32)(((Addr + 4) & ~3ull) + (Hw & 0xFF) * 4);
    p->Flags = CORE_INST_LITERAL;
    return true;
  case K_ADD_HI:
    if (Rdn == PC && Rm == PC) return false;
    if (Rdn == PC) p->Flags = CORE_INST_TRANSFER;
    return true;
  case K_CMP_HI:
    return !(Rdn < 8 && Rm < 8) && Rdn != PC && Rm != PC;
  case K_MOV_HI:
    if (Hw == 0x46C0u) p->Flags = CORE_INST_FILLER; // mov r8, r8
    if (Rdn == PC) p->Flags = CORE_INST_TRANSFER | (Rm == LR ? CORE_INST_RETURN : 0);
    return true;
  case K_BX:
    p->Flags = CORE_INST_TRANSFER | (Rm == LR ? CORE_INST_RETURN : 0);
    return true;
  case K_BLX:
    if (Rm == PC) return false;
    p->Flags = CORE_INST_TRANSFER | CORE_INST_CALL;
    return true;
  case K_ADD_SP:
    p->StackAdjust = (I32)(Hw & 0x7F) * 4;
    return true;
  case K_SUB_SP:
    p->StackAdjust = -(I32)(Hw & 0x7F) * 4;
    return true;
  case K_CBZ:
    _SetBranch(Addr, ((Hw >> 9) & 1) << 6 | ((Hw >> 3) & 0x1F) << 1, 0, p);
    return true;
  case K_PUSH:
    if ((Hw & 0x1FF) == 0) return false;
    p->StackAdjust = -4 * _PopCount(Hw & 0x1FF);
    return true;
  case K_POP:
    if ((Hw & 0x1FF) == 0) return false;
    p->StackAdjust = 4 * _PopCount(Hw & 0x1FF);
    if (Hw & 0x100) p->Flags = CORE_INST_TRANSFER | CORE_INST_RETURN;
    return true;
  case K_REV:
    return ((Hw >> 6) & 3) != 2;
  case K_BKPT:
    p->Flags = CORE_INST_EXCEPTION | CORE_INST_BREAKS_RUN | CORE_INST_SKIP_RESUME;
    return true;
  case K_NOP:
    p->Flags = CORE_INST_FILLER;
    return true;
  case K_HINT:
    return ((Hw >> 4) & 0xF) <= 4;
  case K_LDM_STM:
    return (Hw & 0xFF) != 0;
  case K_EXC:
    if (Hw == 0xDEFEu) return false; // Capstone reads this udf as a trap of its own
    p->Flags = CORE_INST_EXCEPTION | CORE_INST_BREAKS_RUN;
    return true;
  case K_BCOND:
    _SetBranch(Addr, _SignExtend((Hw & 0xFF) << 1, 9), 0, p);
    return true;
  case K_B:
    _SetBranch(Addr, _SignExtend((Hw & 0x7FF) << 1, 12), 0, p);
    return true;
  default:
    return false;
  }
}

// Data processing with registers r0-r12 only (the compares write no register and go to
// Capstone): no flow, no stack change. Operations by their 4-bit code; the others are other
// instructions or reserved.
bool _IsPlainDataProc(U32 Enc, bool ShiftedReg) {
  constexpr U16 OPS = 1u << 0 | 1u << 1 | 1u << 2 | 1u << 3 | 1u << 4 | 1u << 8 | 1u << 10 |
                      1u << 11 | 1u << 13 | 1u << 14; // and bic orr orn eor add adc sbc sub rsb
  const U32 Op = (Enc >> 21) & 0xF, Rn = (Enc >> 16) & 0xF, Rd = (Enc >> 8) & 0xF;
  const bool MovMvn = (Op == 2 || Op == 3) && Rn == PC;  // orr, orn without a first operand
  const bool FromSP = (Op == 8 || Op == 13) && Rn == SP; // add, sub rd, sp, ...
  return (OPS >> Op & 1) != 0 && Rd <= 12 && (Rn <= 12 || MovMvn || FromSP) &&
         (!ShiftedReg || (Enc & 0xF) <= 12);
}

// Load and store multiple of r0-r12, two registers or more, on a base other than sp and pc; a
// written-back base inside the list goes to Capstone.
bool _IsPlainMultiple(U32 Enc) {
  const U32 Rn = (Enc >> 16) & 0xF, List = Enc & 0x1FFF, WriteBack = (Enc >> 21) & 1;
  return (Rn <= 12 || Rn == LR) && _PopCount(List) >= 2 && !(WriteBack && (List >> Rn & 1));
}

// Multiplies with an accumulator: mla, mls (op 0, 1) and smla<x><y> on r0-r12.
bool _IsPlainMultiply(U32 Enc) {
  const U32 Op1 = (Enc >> 20) & 7, Op2 = (Enc >> 4) & 3;
  const U32 Rn = (Enc >> 16) & 0xF, Ra = (Enc >> 12) & 0xF, Rd = (Enc >> 8) & 0xF, Rm = Enc & 0xF;
  return (Op1 == 1 || Op2 <= 1) && Rn <= 12 && Ra <= 12 && Rd <= 12 && Rm <= 12;
}

// ldrd/strd of two different registers of r0-r12 on a base other than pc; a written-back base
// must be neither of them.
bool _IsPlainDual(U32 Enc) {
  const U32 Rn = (Enc >> 16) & 0xF, Rt = (Enc >> 12) & 0xF, Rt2 = (Enc >> 8) & 0xF;
  const bool WriteBack = (Enc >> 21) & 1;
  return Rn != PC && Rt <= 12 && Rt2 <= 12 && Rt != Rt2 &&
         !(WriteBack && (Rn == Rt || Rn == Rt2 || Rn > 12));
}

// The record of one 32-bit encoding of the kind: false when Capstone has to decide.
bool _Wide(KIND Kind, U32 Enc, U64 Addr, INST_INFO* p) {
  switch (Kind) {
  case K_DP_W:
    return _IsPlainDataProc(Enc, (Enc >> 27) == 0x1D);
  case K_MOVW:
    return ((Enc >> 8) & 0xF) <= 12;
  case K_LDM_W:
    return _IsPlainMultiple(Enc);
  case K_PUSH_W:
    if (_PopCount(Enc & 0xFFFF) < 2) return false;
    p->StackAdjust = -4 * _PopCount(Enc & 0xFFFF);
    return true;
  case K_POP_W: // pc and lr together are unpredictable
    if (_PopCount(Enc & 0xFFFF) < 2 || (Enc & 0xC000) == 0xC000) return false;
    p->StackAdjust = 4 * _PopCount(Enc & 0xFFFF);
    if (Enc & 0x8000) p->Flags = CORE_INST_TRANSFER | CORE_INST_RETURN;
    return true;
  case K_MUL_W:
    return _IsPlainMultiply(Enc);
  case K_LDRD_W:
    return (Enc >> 24 & 1) + (Enc >> 21 & 1) != 0 && _IsPlainDual(Enc);
  case K_LDST_W: // size 3 is reserved; a pc base is a literal load
    return ((Enc >> 21) & 3) != 3 && ((Enc >> 16) & 0xF) != PC && (Enc >> 12 & 0xF) <= 12;
  case K_BL:
    _SetBranch(Addr, _WideOffset(Enc), CORE_INST_CALL, p);
    return true;
  case K_B_W:
    _SetBranch(Addr, _WideOffset(Enc), 0, p);
    return true;
  case K_BCOND_W:
    if (((Enc >> 23) & 7) == 7) return false; // AL, NV: the control and hint space
    _SetBranch(Addr, _CondWideOffset(Enc), 0, p);
    return true;
  default:
    return false;
  }
}

} // namespace

bool ARMTHUMB_Classify(const U8* pabBytes, U32 Size, U64 Addr, INST_INFO* pInfo) {
  INST_INFO Info;
  memset(&Info, 0, sizeof(Info));
  Info.Mode = CORE_MODE_THUMB;
  Info.Size = Size;
  const U32 First = (U32)(pabBytes[0] | pabBytes[1] << 8);
  bool Known = false;
  if (Size == 2) {
    Known = _Narrow(_KindFrom(_aNarrow, _NarrowStarts, NARROW_SHIFT, First), First, Addr, &Info);
  } else if (Size == 4) {
    const U32 Enc = First << 16 | (U32)(pabBytes[2] | pabBytes[3] << 8);
    Known = _Wide(_KindFrom(_aWide, _WideStarts, WIDE_SHIFT, Enc), Enc, Addr, &Info);
  }
  if (Known) *pInfo = Info;
  return Known;
}
