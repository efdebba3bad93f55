// Decoding of translated blocks for the fast path, with Capstone.
//
// A block runs on the precise path when any of its instructions needs what only that path
// gives: IT blocks (the data accesses of skipped instructions do not happen), exclusive
// accesses, writes of special registers (MSR), memory instructions of other kinds (hints,
// coprocessor), writes of SP that may leave it unaligned (anything but PUSH, POP, LDM and STM
// on SP and ADD or SUB of a multiple of 4), and LDM, STM, LDRD and STRD whose base register an
// earlier instruction of the block may have changed (their alignment fault could not be
// checked at the start). Any register an instruction names counts as changed by it.
#include "platform/probe/sim_block.h"

#include <algorithm>
#include <cstring>

#include "platform/dynlib/csdl.h"
#include "platform/probe/sim_it.h"

namespace {

// Register number 0-15 of a Capstone register, -1 for others.
int _RegNo(unsigned Reg) {
  if (Reg >= ARM_REG_R0 && Reg <= ARM_REG_R12) {
    return (int)(Reg - ARM_REG_R0);
  }
  return Reg == ARM_REG_SP ? 13 : Reg == ARM_REG_LR ? 14 : Reg == ARM_REG_PC ? 15 : -1;
}

enum ACCESS_KIND {
  ACC_NONE,   // no data access
  ACC_ONE,    // one access
  ACC_TWO,    // LDRD, STRD
  ACC_LIST,   // one per register of the list (LDM, STM)
  ACC_PLIST,  // one per register operand (PUSH, POP)
  ACC_PRECISE // not modelled here
};

// The memory instructions the fast path costs: data accesses, store or load.
// clang-format off
#define SIMBLOCK_MEM_INSNS(X) \
  X(LDR,    ACC_ONE,   false) X(LDRB,   ACC_ONE,  false) X(LDRH,   ACC_ONE,   false) \
  X(LDRSB,  ACC_ONE,   false) X(LDRSH,  ACC_ONE,  false) X(LDRT,   ACC_ONE,   false) \
  X(LDRBT,  ACC_ONE,   false) X(LDRHT,  ACC_ONE,  false) X(LDRSBT, ACC_ONE,   false) \
  X(LDRSHT, ACC_ONE,   false) X(TBB,    ACC_ONE,  false) X(TBH,    ACC_ONE,   false) \
  X(STR,    ACC_ONE,   true)  X(STRB,   ACC_ONE,  true)  X(STRH,   ACC_ONE,   true)  \
  X(STRT,   ACC_ONE,   true)  X(STRBT,  ACC_ONE,  true)  X(STRHT,  ACC_ONE,   true)  \
  X(LDRD,   ACC_TWO,   false) X(STRD,   ACC_TWO,  true)                              \
  X(LDM,    ACC_LIST,  false) X(LDMDB,  ACC_LIST, false) X(STM,    ACC_LIST,  true)  \
  X(STMDB,  ACC_LIST,  true)  X(PUSH,   ACC_PLIST, true) X(POP,    ACC_PLIST, false)
// clang-format on

ACCESS_KIND _AccessKind(unsigned Id, bool HasMem) {
  switch (Id) {
#define SIMBLOCK_KIND_CASE(Name, Kind, Store)                                                      \
  case ARM_INS_##Name:                                                                             \
    return Kind;
    SIMBLOCK_MEM_INSNS(SIMBLOCK_KIND_CASE)
#undef SIMBLOCK_KIND_CASE
  case ARM_INS_IT:
  case ARM_INS_MSR:
  case ARM_INS_WFE:
    return ACC_PRECISE;
  default:
    return HasMem ? ACC_PRECISE : ACC_NONE;
  }
}

// True for a store, whose first operand is read, not written.
bool _IsStore(unsigned Id) {
  switch (Id) {
#define SIMBLOCK_STORE_CASE(Name, Kind, Store)                                                     \
  case ARM_INS_##Name:                                                                             \
    return Store;
    SIMBLOCK_MEM_INSNS(SIMBLOCK_STORE_CASE)
#undef SIMBLOCK_STORE_CASE
  default:
    return false;
  }
}

// What one instruction adds to its block.
struct INSN_FACTS {
  U32 Accesses;   // data accesses
  bool Store;     // writes memory
  bool Precise;   // the block must run on the precise path
  int CheckBase;  // base register of an alignment check (-1 none)
  U32 RegsNamed;  // bit n: register n named or written
  bool WritesSp;  // SP written ...
  bool SpAligned; // ... by a multiple of 4
};

bool _AllImmsAligned(const cs_arm& a) {
  for (int i = 0; i < a.op_count; ++i) {
    if (a.operands[i].type == ARM_OP_IMM && (a.operands[i].imm & 3) != 0) {
      return false;
    }
    if (a.operands[i].type == ARM_OP_MEM && (a.operands[i].mem.disp & 3) != 0) {
      return false;
    }
  }
  return true;
}

void _ScanOperands(const cs_insn* pI, INSN_FACTS* f, int* pMemBase, int* pNumRegs) {
  const cs_arm& a = pI->detail->arm;
  for (int i = 0; i < a.op_count; ++i) {
    const cs_arm_op& Op = a.operands[i];
    int r = -1;
    if (Op.type == ARM_OP_REG) {
      r = _RegNo(Op.reg);
      *pNumRegs += 1;
    } else if (Op.type == ARM_OP_MEM) {
      r = _RegNo(Op.mem.base);
      *pMemBase = r;
      int x = _RegNo(Op.mem.index);
      f->RegsNamed |= x >= 0 ? 1u << x : 0;
    }
    f->RegsNamed |= r >= 0 ? 1u << r : 0;
  }
  for (int i = 0; i < pI->detail->regs_write_count; ++i) {
    int r = _RegNo(pI->detail->regs_write[i]);
    f->RegsNamed |= r >= 0 ? 1u << r : 0;
    f->WritesSp = f->WritesSp || r == 13;
  }
}

INSN_FACTS _Facts(const cs_insn* pI) {
  INSN_FACTS f = {0, false, false, -1, 0, false, false};
  const cs_arm& a = pI->detail->arm;
  int MemBase = -1;
  int NumRegs = 0;
  _ScanOperands(pI, &f, &MemBase, &NumRegs);
  int Op0 = a.op_count > 0 && a.operands[0].type == ARM_OP_REG ? _RegNo(a.operands[0].reg) : -1;
  ACCESS_KIND Kind = _AccessKind(pI->id, MemBase >= 0);
  f.Accesses = Kind == ACC_ONE     ? 1
               : Kind == ACC_TWO   ? 2
               : Kind == ACC_LIST  ? (U32)(NumRegs - 1)
               : Kind == ACC_PLIST ? (U32)NumRegs
                                   : 0;
  f.Store = f.Accesses > 0 && _IsStore(pI->id);
  f.Precise = Kind == ACC_PRECISE;
  int Base = Kind == ACC_LIST ? Op0 : Kind == ACC_TWO ? MemBase : -1;
  f.CheckBase = Base == 13 ? -1 : Base; // SP: aligned for the whole fast slice
  bool SpBaseWb = a.writeback && (MemBase == 13 || (Kind == ACC_LIST && Op0 == 13));
  f.WritesSp = f.WritesSp || SpBaseWb || (Op0 == 13 && !_IsStore(pI->id));
  bool AddSub = pI->id == ARM_INS_ADD || pI->id == ARM_INS_SUB || pI->id == ARM_INS_ADDW ||
                pI->id == ARM_INS_SUBW;
  U32 OtherRegs = f.RegsNamed & ~(1u << 13);
  f.SpAligned = Kind == ACC_PLIST || (SpBaseWb && Kind != ACC_ONE) ||
                (SpBaseWb && _AllImmsAligned(a)) ||
                (AddSub && Op0 == 13 && OtherRegs == 0 && _AllImmsAligned(a));
  return f;
}

// Adds the instruction at Addr to the block; false when the block must run precisely.
bool _AddInsn(SIMBLOCK* pB, const INSN_FACTS& f, U32 Addr, U16 Hw, U32* pNamed) {
  if (f.Store) {
    U32 Before = pB->NumInsts - 1 + pB->Accesses; // this one is counted already
    pB->FirstStore = std::min(pB->FirstStore, Before);
    pB->LastStore = Before;
  }
  pB->Accesses += f.Accesses;
  if (f.Precise || (f.WritesSp && !f.SpAligned)) {
    return false;
  }
  if (f.CheckBase >= 0 && f.CheckBase != 15) {
    if (*pNamed & (1u << f.CheckBase)) {
      return false;
    }
    pB->aChecks.push_back({Addr, Hw});
  } else if (f.CheckBase == 15) {
    pB->aChecks.push_back({Addr, Hw});
  }
  *pNamed |= f.RegsNamed;
  return true;
}

void _DecodeInto(SIMBLOCK_CACHE* p, SIMBLOCK* pB, const U8* pCode) {
  csh Cs = (csh)p->Cs;
  cs_insn* pI = CSDL_Api.cs_malloc(Cs);
  U32 Named = 0;
  U32 Off = 0;
  pB->FirstStore = ~0u;
  while (Off + 2 <= pB->Size) {
    U16 Hw;
    memcpy(&Hw, pCode + Off, 2);
    U32 Len = SIMIT_InsnSize(Hw);
    const U8* pAt = pCode + Off;
    size_t Left = pB->Size - Off;
    uint64_t At = pB->Addr + Off;
    bool Ok = Left >= Len && CSDL_Api.cs_disasm_iter(Cs, &pAt, &Left, &At, pI) && pI->size == Len;
    pB->aInsn.push_back({Off, pB->NumInsts + pB->Accesses});
    pB->NumInsts += 1;
    pB->LastInsn = pB->Addr + Off;
    if (!Ok || !_AddInsn(pB, _Facts(pI), pB->Addr + Off, Hw, &Named)) {
      pB->Precise = true;
    }
    Off += Len;
  }
  CSDL_Api.cs_free(pI, 1);
  pB->Precise = pB->Precise || Off != pB->Size || pB->NumInsts == 0;
  if (pB->FirstStore == ~0u) {
    pB->FirstStore = pB->LastStore = pB->NumInsts + pB->Accesses;
  }
}

} // namespace

bool SIMBLOCK_Init(SIMBLOCK_CACHE* p) {
  csh Cs = 0;
  if (!CSDL_Load(nullptr) ||
      CSDL_Api.cs_open(CS_ARCH_ARM, (cs_mode)(CS_MODE_THUMB | CS_MODE_MCLASS), &Cs) != CS_ERR_OK) {
    return false;
  }
  CSDL_Api.cs_option(Cs, CS_OPT_DETAIL, CS_OPT_ON);
  p->Cs = (size_t)Cs;
  memset(p->apFront, 0, sizeof(p->apFront));
  SIMBLOCK_ClearPlain(p, 0);
  return true;
}

void SIMBLOCK_Free(SIMBLOCK_CACHE* p) {
  csh Cs = (csh)p->Cs;
  if (Cs) {
    CSDL_Api.cs_close(&Cs);
  }
  p->Cs = 0;
  SIMBLOCK_Clear(p);
}

void SIMBLOCK_Clear(SIMBLOCK_CACHE* p) {
  p->Blocks.clear();
  memset(p->apFront, 0, sizeof(p->apFront));
  SIMBLOCK_ClearPlain(p, p->PlainGen);
}

void SIMBLOCK_ClearPlain(SIMBLOCK_CACHE* p, U32 BpGen) {
  for (SIMBLOCK_PLAIN& e : p->aPlain) {
    e.Addr = 1;
  }
  p->PlainGen = BpGen;
}

bool SIMBLOCK_SetPlain(SIMBLOCK_CACHE* p, const SIMBLOCK* pB) {
  const U32 kMax = 0xFFFF;
  if (pB->Size > kMax || pB->NumInsts + pB->Accesses > kMax) {
    return false;
  }
  p->aPlain[SIMBLOCK_Slot(pB->Addr)] = {pB->Addr,
                                        (U16)pB->Size,
                                        (U16)pB->NumInsts,
                                        (U16)(pB->NumInsts + pB->Accesses),
                                        (U16)(pB->LastInsn - pB->Addr),
                                        (U16)pB->FirstStore,
                                        (U16)pB->LastStore};
  return true;
}

SIMBLOCK* SIMBLOCK_Decode(SIMBLOCK_CACHE* p, U32 Addr, U32 Size, const U8* pCode) {
  SIMBLOCK& B = p->Blocks[(U64)Addr | ((U64)Size << 32)];
  if (B.aCode.size() != Size || memcmp(B.aCode.data(), pCode, Size) != 0) {
    B = SIMBLOCK();
    B.Addr = Addr;
    B.Size = Size;
    B.aCode.assign(pCode, pCode + Size);
    B.BpGen = ~0u;
    _DecodeInto(p, &B, pCode);
  }
  p->apFront[SIMBLOCK_Slot(Addr)] = &B;
  return &B;
}
