// ARMDEC_: Thumb (M-profile) instruction decoding on Capstone: the instruction record of
// entry 14 and the texts of entries 22, 23 and 25. The record of a common instruction outside
// an IT block comes from its encoding alone (arm_thumb.cpp), the others' from Capstone's
// decode (arm_record.cpp).
//
// Texts follow the GNU disassembler's spelling, so what the debugger shows reads like the
// listings of the toolchain: decimal immediates, "cs"/"cc" conditions, ".n" on short branches,
// ".w" on wide forms of instructions that also have a short form, branch targets as
// "addr <symbol+off>". Capstone keeps the IT state only within one decoding call, so an
// instruction is decoded together with the IT instruction that governs it.
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cinttypes>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>

#include "platform/cores/arm/arm_priv.h"

namespace {

std::mutex g_DecoderLock;               // opening and closing the Capstone handle
std::atomic<bool> g_DecoderOpen{false}; // the handle is open: a decode needs no lock

constexpr int MAX_IT_BACK = 8;  // halfwords scanned back for an IT: four 32-bit instructions
constexpr U32 MAX_IT_INSTS = 4; // instructions an IT block governs
constexpr U16 NOP_MOV_R8_R8 = 0x46C0u;

// Short-form mnemonics (without "s" and condition): their wide encodings take ".w".
// clang-format off
constexpr const char* _asNarrow[] = {
  "adc", "add", "and", "asr", "b", "bic", "cmn", "cmp", "eor", "ldm", "ldmia", "ldr", "ldrb",
  "ldrh", "ldrsb", "ldrsh", "lsl", "lsr", "mov", "mul", "mvn", "nop", "orr", "rev", "rev16",
  "revsh", "ror", "sbc", "sev", "stm", "stmia", "str", "strb", "strh", "sub", "sxtb", "sxth",
  "tst", "uxtb", "uxth", "wfe", "wfi", "yield",
};
// Capstone spellings the GNU disassembler writes otherwise: base mnemonic, GNU mnemonic.
constexpr const char* _asRename[][2] = {
  {"ldm", "ldmia"}, {"stm", "stmia"},
};
// Special registers of MRS/MSR, upper-cased as the GNU disassembler prints them.
constexpr const char* _asSpecialReg[] = {
  "apsr", "iapsr", "eapsr", "xpsr", "ipsr", "epsr", "iepsr", "msp", "psp", "primask",
  "basepri", "basepri_max", "faultmask", "control",
};
// clang-format on

// Core register number of a register name as Capstone prints it, or -1.
int _CoreRegOfName(const char* s) {
  static const char* const asAlias[] = {"sb", "sl", "fp", "ip", "sp", "lr", "pc"};
  for (int i = 0; i < 7; ++i) {
    if (strcmp(s, asAlias[i]) == 0) {
      return 9 + i;
    }
  }
  if (s[0] == 'r' && isdigit((unsigned char)s[1])) {
    char* pEnd = nullptr;
    long Reg = strtol(s + 1, &pEnd, 10);
    return (*pEnd == 0 && Reg < 16) ? (int)Reg : -1;
  }
  return -1;
}

// Core register number of a Capstone register, or -1.
int _CoreReg(unsigned Reg) {
  switch (Reg) {
  case ARM_REG_SP:
    return 13;
  case ARM_REG_LR:
    return 14;
  case ARM_REG_PC:
    return 15;
  default:
    break;
  }
  return (Reg >= ARM_REG_R0 && Reg <= ARM_REG_R12) ? (int)(Reg - ARM_REG_R0) : -1;
}

const char* _RegName(unsigned Reg) {
  int n = _CoreReg(Reg);
  return n < 0 ? "?" : ARMREG_CoreRegName((U32)n);
}

bool _IsNarrowMnemonic(const char* s) {
  for (const char* sNarrow : _asNarrow) {
    if (strcmp(s, sNarrow) == 0) {
      return true;
    }
  }
  return false;
}

bool _IsIt(U16 Hw) {
  return (Hw & 0xFF00u) == 0xBF00u && (Hw & 0x000Fu) != 0;
}

U32 _ItLength(U16 Hw) {
  U32 Mask = Hw & 0xFu;
  return 4 - (U32)__builtin_ctz(Mask);
}

U32 _SizeOf(U16 FirstHalf) {
  U32 Top = FirstHalf >> 11;
  return (Top == 0x1D || Top == 0x1E || Top == 0x1F) ? 4 : 2;
}

// The halfwords a decode always reads, fetched in one host call: the instruction's first one and
// the MAX_IT_BACK before it, which the IT search reads one by one. A halfword outside the
// window, or any when the window could not be read whole, is read on its own as before.
// Where the program image covers them, the window is read from the image together with the
// halfword after the first, so that a 32-bit instruction needs no second read; elsewhere that
// halfword is not read ahead, as it may lie past readable memory or on the target.
struct WINDOW {
  U64 Lo = 0;  // first byte held
  U32 Len = 0; // bytes held, 0 when none
  U8 ab[2 * MAX_IT_BACK + 4];
};

void _FillWindow(U64 Addr, WINDOW* pWin) {
  const U64 Back = std::min<U64>(Addr, 2 * MAX_IT_BACK);
  pWin->Lo = Addr - Back;
  pWin->Len = (U32)Back + 4;
  if (ARMCORE_ReadProgBytes(pWin->Lo, pWin->Len, pWin->ab) == 0) {
    return;
  }
  pWin->Len = (U32)Back + 2;
  if (ARMCORE_ReadBytes(pWin->Lo, pWin->Len, pWin->ab) != 0) {
    pWin->Len = 0;
  }
}

int _ReadHalf(U64 Addr, U16* pHw, const WINDOW* pWin) {
  U8 ab[2];
  if (pWin != nullptr && pWin->Len != 0 && Addr >= pWin->Lo && Addr + 2 <= pWin->Lo + pWin->Len) {
    memcpy(ab, pWin->ab + (Addr - pWin->Lo), 2);
  } else if (ARMCORE_ReadBytes(Addr, 2, ab) != 0) {
    return -1;
  }
  *pHw = (U16)(ab[0] | (ab[1] << 8));
  return 0;
}

// Bounded text building into a fixed buffer.
struct TEXT {
  char* s;    // buffer
  size_t Cap; // capacity including the terminator
  size_t Len; // characters written
  void Add(const char* sFormat, ...) __attribute__((format(printf, 2, 3)));
};

void TEXT::Add(const char* sFormat, ...) {
  if (Len + 1 >= Cap) {
    return;
  }
  va_list Args;
  va_start(Args, sFormat);
  int n = vsnprintf(s + Len, Cap - Len, sFormat, Args);
  va_end(Args);
  if (n > 0) {
    Len = (Len + (size_t)n < Cap) ? Len + (size_t)n : Cap - 1;
  }
}

//
// Decoding with the IT context
//

// True when the halfword at the address is more likely the second half of a wide
// instruction: an odd run of wide-prefix halfwords stands right before it.
bool _IsTailHalf(U64 Addr, const WINDOW* pWin) {
  int Run = 0;
  for (U64 At = Addr; At >= 2 && Run < MAX_IT_BACK; At -= 2, ++Run) {
    U16 Hw = 0;
    if (_ReadHalf(At - 2, &Hw, pWin) != 0 || _SizeOf(Hw) != 4) {
      break;
    }
  }
  return (Run & 1) != 0;
}

// Finds the IT instruction whose block holds the address: its address, or 0 with none.
// The halfwords before an instruction cannot be told apart from the tail of a wide one, so
// a candidate counts only when it does not look like such a tail and decoding forward from
// it lands on the address within the block.
U64 _FindItStart(U64 Addr, const WINDOW* pWin) {
  // The window holds every halfword the loop below reads first: without one that looks like an
  // IT, the loop would read nothing more and find none.
  // An IT's upper byte is 0xBF.
  if (pWin->Len != 0 && memchr(pWin->ab, 0xBF, Addr - pWin->Lo) == nullptr) {
    return 0;
  }
  for (int k = 1; k <= MAX_IT_BACK && (U64)(2 * k) <= Addr; ++k) {
    U64 At = Addr - 2 * (U64)k;
    U16 Hw = 0;
    if (_ReadHalf(At, &Hw, pWin) != 0) {
      return 0;
    }
    if (!_IsIt(Hw) || _IsTailHalf(At, pWin)) {
      continue;
    }
    U64 Pos = At + 2; // the block's instructions start here, one after the other
    for (U32 i = 0; i < _ItLength(Hw) && Pos <= Addr; ++i) {
      if (Pos == Addr) {
        return At;
      }
      U16 First = 0;
      if (_ReadHalf(Pos, &First, pWin) != 0) {
        return 0;
      }
      Pos += _SizeOf(First);
    }
  }
  return 0;
}

// Decodes the instruction at the address into *ppInsn (freed by the caller with cs_free);
// pbInIt tells whether an IT block governs it. The number of instructions in *ppInsn; 0 when
// pRecord is given and the instruction's record could be told from its encoding alone (it is
// then in *pRecord, and *ppInsn null); -1 unreadable, -2 invalid.
int _Disasm(U64 Addr, cs_insn** ppInsn, bool* pbInIt, U8* pabBytes, U32* pSize,
            INST_INFO* pRecord) {
  WINDOW Win;
  _FillWindow(Addr, &Win);
  U16 First = 0;
  if (Win.Len != 0) { // a window read holds the address
    const U8* p = Win.ab + (Addr - Win.Lo);
    First = (U16)(p[0] | (p[1] << 8));
  } else if (_ReadHalf(Addr, &First, &Win) != 0) {
    return -1;
  }
  *pSize = _SizeOf(First);
  U64 Start = _FindItStart(Addr, &Win);
  *pbInIt = Start != 0;
  if (Start == 0) {
    Start = Addr;
  }
  U8 ab[2 * MAX_IT_BACK + 4];
  const U8* pBytes = ab; // the bytes from Start on
  U32 Len = (U32)(Addr - Start) + *pSize;
  if (Win.Len != 0 && Start >= Win.Lo && Start + Len <= Win.Lo + Win.Len) {
    pBytes = Win.ab + (Start - Win.Lo);
  } else if (ARMCORE_ReadBytes(Start, Len, ab) != 0) {
    return -1;
  }
  const U8* pInst = pBytes + (Addr - Start);
  pabBytes[0] = pInst[0];
  pabBytes[1] = pInst[1];
  if (*pSize == 4) {
    pabBytes[2] = pInst[2];
    pabBytes[3] = pInst[3];
  }
  if (pRecord != nullptr && Start == Addr && ARMTHUMB_Classify(pBytes, Len, Addr, pRecord)) {
    return 0;
  }
  cs_insn* pInsn = nullptr;
  // Outside an IT block the bytes hold the one instruction: Capstone is asked for one, which
  // spares it growing and shrinking its array. Should it take fewer bytes than the encoding
  // says, the decode runs as for a block, as far as the bytes go.
  size_t n = 0;
  if (Start == Addr) {
    n = CSDL_Api.cs_disasm(ARMCORE_State.hCapstone, pBytes, Len, Start, 1, &pInsn);
    if (n == 0) {
      CSDL_Api.cs_free(pInsn, n);
      return -2;
    }
    if (pInsn[0].size == Len) {
      *ppInsn = pInsn;
      return 1;
    }
    CSDL_Api.cs_free(pInsn, n);
    pInsn = nullptr;
  }
  n = CSDL_Api.cs_disasm(ARMCORE_State.hCapstone, pBytes, Len, Start, MAX_IT_INSTS + 1, &pInsn);
  if (n == 0 || pInsn[n - 1].address != Addr) {
    CSDL_Api.cs_free(pInsn, n);
    return -2;
  }
  // Hand back the last one alone: move it to the front of the array.
  if (n > 1) {
    cs_detail* pDetail = pInsn[0].detail;
    pInsn[0] = pInsn[n - 1];
    pInsn[n - 1].detail = pDetail;
  }
  *ppInsn = pInsn;
  return (int)n;
}

//
// Texts
//

// The conditions by Capstone's code: Capstone's spelling, the GNU spelling.
constexpr const char* _asCond[][2] = {
    {"", ""},     {"eq", "eq"}, {"ne", "ne"}, {"hs", "cs"}, {"lo", "cc"}, {"mi", "mi"},
    {"pl", "pl"}, {"vs", "vs"}, {"vc", "vc"}, {"hi", "hi"}, {"ls", "ls"}, {"ge", "ge"},
    {"lt", "lt"}, {"gt", "gt"}, {"le", "le"}, {"", ""},
};
static_assert(std::size(_asCond) == ARM_CC_AL + 1, "one row per condition code up to AL");

// The GNU spelling of a condition Capstone writes, as the operand of an IT.
const char* _GnuCondition(const char* sCond) {
  for (const auto& Row : _asCond) {
    if (Row[0][0] != 0 && strcmp(sCond, Row[0]) == 0) return Row[1];
  }
  return sCond;
}

// Splits Capstone's mnemonic into base, condition and ".w"/".n" suffix; writes the GNU form.
void _Mnemonic(const cs_insn& In, U32 Size, const char* sOverride, char* sOut, size_t Cap) {
  const cs_arm& a = In.detail->arm;
  char acBase[32];
  snprintf(acBase, sizeof(acBase), "%s", In.mnemonic);
  size_t n = strlen(acBase);
  if (n > 2 && strcmp(acBase + n - 2, ".w") == 0) {
    acBase[n -= 2] = 0;
  }
  const char* sGnuCond = "";
  if (In.id != ARM_INS_IT && a.cc > ARM_CC_INVALID && a.cc < ARM_CC_AL) {
    size_t c = strlen(_asCond[a.cc][0]);
    if (n > c && strcmp(acBase + n - c, _asCond[a.cc][0]) == 0) {
      acBase[n -= c] = 0;
      sGnuCond = _asCond[a.cc][1];
    }
  }
  char acStem[32]; // base without the flag-setting "s", for the short-form test
  snprintf(acStem, sizeof(acStem), "%s", acBase);
  size_t m = strlen(acStem);
  if (a.update_flags && m > 1 && acStem[m - 1] == 's') {
    acStem[m - 1] = 0;
  }
  char acOverride[32];
  if (sOverride != nullptr) {
    snprintf(acStem, sizeof(acStem), "%s", sOverride);
    snprintf(acOverride, sizeof(acOverride), "%s%s", sOverride, a.update_flags ? "s" : "");
  }
  const char* sBase = sOverride != nullptr ? acOverride : acBase;
  for (const auto& Pair : _asRename) {
    if (sOverride == nullptr && strcmp(acBase, Pair[0]) == 0) {
      sBase = Pair[1];
    }
  }
  const char* sSuffix = "";
  if (In.id == ARM_INS_B && Size == 2) {
    sSuffix = ".n";
  } else if (Size == 4 && _IsNarrowMnemonic(acStem)) {
    sSuffix = ".w";
  }
  TEXT Out{sOut, Cap, 0};
  Out.Add("%s%s%s", sBase, sGnuCond, sSuffix);
}

// Rewrites Capstone's operand text token by token: registers in the chosen naming, hex
// immediates in decimal, special registers upper-cased, "[rN]" of short forms as "[rN, #0]".
void _Operands(const char* sIn, bool ShortMem, TEXT* pOut) {
  bool InBracket = false;
  bool Signed = false;       // inside or after a memory operand: offsets keep their sign
  bool BracketComma = false; // a comma since the opening bracket
  for (const char* p = sIn; *p;) {
    if (*p == '#') {
      char* pEnd = nullptr;
      long long v = strtoll(p + 1, &pEnd, 0);
      if (pEnd != p + 1) {
        if (!Signed && v < 0) {
          pOut->Add("#%" PRIu32, (U32)v);
        } else {
          pOut->Add("#%lld", v);
        }
        p = pEnd;
        continue;
      }
    }
    if (isalpha((unsigned char)*p)) {
      const char* pStart = p;
      while (isalnum((unsigned char)*p) || *p == '_') {
        ++p;
      }
      char acWord[32];
      snprintf(acWord, sizeof(acWord), "%.*s", (int)(p - pStart), pStart);
      int Reg = _CoreRegOfName(acWord);
      if (Reg >= 0) {
        pOut->Add("%s", ARMREG_CoreRegName((U32)Reg));
        continue;
      }
      bool Special = false;
      for (const char* s : _asSpecialReg) {
        Special |= strcmp(acWord, s) == 0;
      }
      for (char* c = acWord; Special && *c; ++c) {
        *c = (char)toupper((unsigned char)*c);
      }
      pOut->Add("%s", acWord);
      continue;
    }
    if (*p == '[') {
      InBracket = Signed = true;
      BracketComma = false;
    } else if (*p == ',' && InBracket) {
      BracketComma = true;
    } else if (*p == ']') {
      if (ShortMem && !BracketComma) {
        pOut->Add(", #0");
      }
      InBracket = false;
    }
    pOut->Add("%c", *p++);
  }
}

// Short load/store forms with an immediate offset: the GNU text always shows the offset.
bool _IsShortImmMem(const cs_insn& In, U32 Size) {
  if (Size != 2) {
    return false;
  }
  switch (In.id) {
  case ARM_INS_LDR:
  case ARM_INS_LDRB:
  case ARM_INS_LDRH:
  case ARM_INS_STR:
  case ARM_INS_STRB:
  case ARM_INS_STRH:
    break;
  default:
    return false;
  }
  const cs_arm& a = In.detail->arm;
  for (int i = 0; i < a.op_count; ++i) {
    if (a.operands[i].type == ARM_OP_MEM && a.operands[i].mem.index == ARM_REG_INVALID) {
      return true;
    }
  }
  return false;
}

// Operand texts that Capstone spells in a form of its own.
bool _SpecialOperands(const cs_insn& In, const INST_INFO& Info, TEXT* pOut) {
  const cs_arm& a = In.detail->arm;
  switch (In.id) {
  case ARM_INS_BKPT:
    pOut->Add("0x%04x", a.op_count ? (U32)a.operands[0].imm : 0);
    return true;
  case ARM_INS_SVC:
    pOut->Add("%u", a.op_count ? (U32)a.operands[0].imm : 0);
    return true;
  default:
    break;
  }
  if (!(Info.Flags & CORE_INST_TARGET_KNOWN)) {
    return false;
  }
  // Direct branches: registers before the target, then "addr <symbol+off>".
  for (int i = 0; i < a.op_count; ++i) {
    if (a.operands[i].type == ARM_OP_REG) {
      pOut->Add("%s, ", _RegName(a.operands[i].reg));
    }
  }
  pOut->Add("%" PRIx64, Info.AccessAddr);
  const CORE_HOST_API* pHost = ARMCORE_State.pHost;
  const char* sName = nullptr;
  U64 Offset = 0;
  if (pHost && pHost->pfSymAtAddr && pHost->pfSymAtAddr(Info.AccessAddr, &sName, &Offset) >= 0 &&
      sName != nullptr) {
    Offset ? pOut->Add(" <%s+0x%" PRIx64 ">", sName, Offset) : pOut->Add(" <%s>", sName);
  }
  return true;
}

void _RegList(const cs_arm& a, int From, TEXT* pOut) {
  pOut->Add("{");
  for (int i = From; i < a.op_count; ++i) {
    pOut->Add("%s%s", i > From ? ", " : "", _RegName(a.operands[i].reg));
  }
  pOut->Add("}");
}

// Instructions the GNU disassembler writes in another form: the mnemonic to use instead of
// Capstone's (null: keep it); *pbDone when the operands were written too.
const char* _GnuForm(const cs_insn& In, U32 Size, TEXT* pOps, bool* pbDone) {
  const cs_arm& a = In.detail->arm;
  const cs_arm_op* Op = a.operands;
  *pbDone = true;
  switch (In.id) {
  case ARM_INS_PUSH:
    if (Size != 4) break;
    pOps->Add("%s!, ", _RegName(ARM_REG_SP)), _RegList(a, 0, pOps);
    return "stmdb";
  case ARM_INS_POP:
    if (Size != 4) break;
    pOps->Add("%s!, ", _RegName(ARM_REG_SP)), _RegList(a, 0, pOps);
    return "ldmia";
  case ARM_INS_MUL: // the short form names its destination once
    if (Size != 2 || a.op_count != 3) break;
    pOps->Add("%s, %s", _RegName(Op[0].reg), _RegName(Op[1].reg));
    return nullptr;
  case ARM_INS_RSB: // rsbs rd, rn, #0
    if (Size != 2 || a.op_count != 3) break;
    pOps->Add("%s, %s", _RegName(Op[0].reg), _RegName(Op[1].reg));
    return "neg";
  case ARM_INS_ADR:
    if (Size != 2 || a.op_count != 2) break;
    pOps->Add("%s, %s, #%d", _RegName(Op[0].reg), _RegName(ARM_REG_PC), (int)Op[1].imm);
    return "add";
  case ARM_INS_ROR: // ror.w rd, rm, #n
    if (Size != 4 || a.op_count != 3 || Op[2].type != ARM_OP_IMM) break;
    pOps->Add("%s, %s, ror #%d", _RegName(Op[0].reg), _RegName(Op[1].reg), (int)Op[2].imm);
    return "mov";
  default:
    break;
  }
  *pbDone = false;
  return nullptr;
}

void _FillTexts(const cs_insn& In, U32 Size, U16 First, ARMDEC_INST* p) {
  TEXT Ops{p->acOperands, sizeof(p->acOperands), 0};
  p->acOperands[0] = 0;
  if (First == NOP_MOV_R8_R8) {
    snprintf(p->acMnemonic, sizeof(p->acMnemonic), "nop");
    return;
  }
  bool Done = false;
  const char* sOverride = _GnuForm(In, Size, &Ops, &Done);
  _Mnemonic(In, Size, sOverride, p->acMnemonic, sizeof(p->acMnemonic));
  if (!Done && In.id == ARM_INS_IT) {
    Ops.Add("%s", _GnuCondition(In.op_str));
  } else if (!Done && !_SpecialOperands(In, p->Info, &Ops)) {
    _Operands(In.op_str, _IsShortImmMem(In, Size), &Ops);
  }
}

} // namespace

// Opened on the first decode, so that loading the plug-in does not load Capstone. A failure is
// logged once and not tried again until the next initialisation.
int ARMDEC_Open() {
  if (g_DecoderOpen.load(std::memory_order_acquire)) {
    return 0;
  }
  std::lock_guard<std::mutex> Lock(g_DecoderLock);
  if (ARMCORE_State.hCapstone != 0) {
    return 0;
  }
  if (ARMCORE_State.DecoderFailed) {
    return -1;
  }
  std::string sWhy = "Capstone refuses the Thumb M-class mode";
  csh h = 0;
  if (!CSDL_Load(&sWhy) ||
      CSDL_Api.cs_open(CS_ARCH_ARM, (cs_mode)(CS_MODE_THUMB | CS_MODE_MCLASS), &h) != CS_ERR_OK) {
    ARMCORE_State.DecoderFailed = true;
    ARMCORE_Log(CORE_LOG_ERROR, "CorePluginARM: cannot open the Capstone decoder: %s",
                sWhy.c_str());
    return -1;
  }
  CSDL_Api.cs_option(h, CS_OPT_DETAIL, CS_OPT_ON);
  CSDL_Api.cs_option(h, CS_OPT_SYNTAX, CS_OPT_SYNTAX_NOREGNAME); // r0-r15; the naming is ours
  ARMCORE_State.hCapstone = h;
  g_DecoderOpen.store(true, std::memory_order_release);
  return 0;
}

void ARMDEC_Close() {
  std::lock_guard<std::mutex> Lock(g_DecoderLock);
  g_DecoderOpen.store(false, std::memory_order_release);
  if (ARMCORE_State.hCapstone != 0) {
    CSDL_Api.cs_close(&ARMCORE_State.hCapstone);
    ARMCORE_State.hCapstone = 0;
  }
  ARMCORE_State.DecoderFailed = false;
}

// Texts cost more than the decode itself: the instruction record alone skips them.
static int _Decode(U64 Addr, ARMDEC_INST* p, bool WithTexts) {
  if (WithTexts) {
    memset(p, 0, sizeof(*p));
  } else { // the texts are not made: empty is enough
    p->Size = 0;
    memset(p->abBytes, 0, sizeof(p->abBytes));
    p->acMnemonic[0] = p->acOperands[0] = 0;
    p->Info = INST_INFO{};
  }
  if ((Addr & 1) != 0 || ARMDEC_Open() != 0) {
    return -1;
  }
  cs_insn* pInsn = nullptr;
  bool InIt = false;
  // The record alone: the common encodings outside an IT block need no Capstone.
  int n = _Disasm(Addr, &pInsn, &InIt, p->abBytes, &p->Size, WithTexts ? nullptr : &p->Info);
  if (n < 0) {
    p->Info.Mode = CORE_MODE_THUMB;
    p->Info.Size = p->Size;
    snprintf(p->acMnemonic, sizeof(p->acMnemonic), "?");
    return n;
  }
  if (n == 0) {
    return 0;
  }
  U16 First = (U16)(p->abBytes[0] | (p->abBytes[1] << 8));
  ARMREC_FromCapstone(pInsn[0], p->Size, First, InIt, &p->Info);
  if (WithTexts) {
    _FillTexts(pInsn[0], p->Size, First, p);
  }
  CSDL_Api.cs_free(pInsn, (size_t)n);
  return 0;
}

int ARMDEC_Decode(U64 Addr, ARMDEC_INST* p) {
  return _Decode(Addr, p, true);
}

int ARMDEC_InstInfo(U32 /*RegionMode*/, U64 Addr, INST_INFO* pInfo) {
  if (pInfo == nullptr) {
    return -1;
  }
  ARMDEC_INST Inst;
  int r = _Decode(Addr, &Inst, false);
  *pInfo = Inst.Info;
  if (r == -1) {
    memset(pInfo, 0, sizeof(*pInfo));
    return -1;
  }
  return r == 0 ? 0 : 1; // an invalid encoding: its length only
}

int ARMDEC_InstText(U32 /*RegionMode*/, U64 Addr, U32 /*Size*/, char* sOut, U32 Capacity) {
  if (sOut == nullptr || Capacity == 0) {
    return -1;
  }
  sOut[0] = 0;
  ARMDEC_INST Inst;
  int r = ARMDEC_Decode(Addr, &Inst);
  if (r == -1) {
    return -1;
  }
  TEXT Out{sOut, Capacity, 0};
  Out.Add("%s", Inst.acMnemonic);
  if (Inst.acOperands[0] != 0) {
    Out.Add("\t%s", Inst.acOperands);
  }
  return (int)Inst.Size;
}

// One data item: DC32 for four bytes or more, DC16 for two or three, DC8 for one.
int ARMDEC_DataText(U64 Addr, U32 NumBytes, char* sOut, U32 Capacity) {
  if (sOut == nullptr || Capacity == 0 || NumBytes == 0) {
    return -1;
  }
  sOut[0] = 0;
  U32 Size = NumBytes >= 4 ? 4 : NumBytes >= 2 ? 2 : 1;
  U8 ab[4];
  if (ARMCORE_ReadBytes(Addr, Size, ab) != 0) {
    return -1;
  }
  const bool Big = ARMCORE_State.Block.DataEndian == 1;
  U32 v = 0;
  for (U32 i = 0; i < Size; ++i) {
    v |= (U32)ab[Big ? i : Size - 1 - i] << (8 * (Size - 1 - i));
  }
  TEXT Out{sOut, Capacity, 0};
  Out.Add("DC%u\t0x%0*" PRIx32, 8 * Size, (int)(2 * Size), v);
  return (int)Size;
}
