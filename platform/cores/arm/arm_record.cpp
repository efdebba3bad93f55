// ARMREC_: the instruction record of entry 14 from Capstone's decode of one Thumb instruction:
// control flow, literal loads, stack adjustment and the IT condition.
#include <cstring>

#include "platform/cores/arm/arm_priv.h"

namespace {

// Compared against the raw first halfword, since this encoding arrives under the same Capstone id
// as any other mov.
constexpr U16 NOP_MOV_R8_R8 = 0x46C0u;

// Position is ignored, so a destination matches as well as a source; a register used as the base
// of a memory operand does not.
bool _HasReg(const cs_arm& a, arm_reg Reg) {
  for (int i = 0; i < a.op_count; ++i) {
    if (a.operands[i].type == ARM_OP_REG && a.operands[i].reg == Reg) {
      return true;
    }
  }
  return false;
}

// From skips leading operands that are not in the list, such as the base register of ldm and
// stmdb.
int _RegListCount(const cs_arm& a, int From) {
  int n = 0;
  for (int i = From; i < a.op_count; ++i) {
    n += a.operands[i].type == ARM_OP_REG;
  }
  return n;
}

// The immediate branch target (last immediate operand), or -1 without one.
I64 _BranchTarget(const cs_arm& a) {
  // The search runs backwards because cbz and cbnz put the tested register before the target. The
  // U32 cast keeps targets from 0x80000000 up positive, so they can't be mistaken for -1.
  for (int i = a.op_count - 1; i >= 0; --i) {
    if (a.operands[i].type == ARM_OP_IMM) {
      return (U32)a.operands[i].imm;
    }
  }
  return -1;
}

void _SetTarget(const cs_arm& a, INST_INFO* p) {
  I64 Target = _BranchTarget(a);
  if (Target >= 0) {
    p->AccessAddr = (U64)Target;
    p->Flags |= CORE_INST_ACCESS_TARGET | CORE_INST_TARGET_KNOWN;
  }
}

// Change of SP by push/pop, stmdb/ldm on SP with write-back, and add/sub of SP.
I32 _StackAdjust(const cs_insn& In) {
  const cs_arm& a = In.detail->arm;
  switch (In.id) {
  case ARM_INS_PUSH:
    return -4 * _RegListCount(a, 0);
  case ARM_INS_POP:
    return 4 * _RegListCount(a, 0);
  case ARM_INS_STMDB:
  case ARM_INS_LDM:
    // Without write-back SP keeps its value, whatever the list holds.
    if (a.op_count > 0 && a.operands[0].reg == ARM_REG_SP && a.writeback) {
      int n = _RegListCount(a, 1);
      return In.id == ARM_INS_STMDB ? -4 * n : 4 * n;
    }
    return 0;
  case ARM_INS_ADD:
  case ARM_INS_ADDW:
  case ARM_INS_SUB:
  case ARM_INS_SUBW: {
    // Accepts both operand forms, sub sp, sp, #16 and sub sp, #16; each yields -16.
    bool SpSp =
        a.op_count == 3 && a.operands[1].type == ARM_OP_REG && a.operands[1].reg == ARM_REG_SP;
    bool SpOnly = a.op_count == 2;
    // A register amount is not known from the encoding, so such an add or sub reports 0, as does
    // one that only reads SP.
    if (a.op_count < 2 || a.operands[0].reg != ARM_REG_SP || !(SpSp || SpOnly) ||
        a.operands[a.op_count - 1].type != ARM_OP_IMM) {
      return 0;
    }
    I32 Imm = a.operands[a.op_count - 1].imm;
    return (In.id == ARM_INS_SUB || In.id == ARM_INS_SUBW) ? -Imm : Imm;
  }
  default:
    return 0;
  }
}

bool _IsLoad(unsigned Id) {
  switch (Id) {
  case ARM_INS_LDR:
  case ARM_INS_LDRB:
  case ARM_INS_LDRH:
  case ARM_INS_LDRSB:
  case ARM_INS_LDRSH:
  case ARM_INS_LDRD:
  case ARM_INS_VLDR:
    return true;
  default:
    return false;
  }
}

// A load from the literal pool: the address is the word-aligned PC + 4 plus the offset.
void _SetLiteral(const cs_insn& In, INST_INFO* p) {
  // At address 0x102 with offset 8, the base is 0x106 rounded down to 0x104, giving 0x10C. An
  // index register rules a load out, since its address depends on run-time state.
  const cs_arm& a = In.detail->arm;
  for (int i = 0; i < a.op_count; ++i) {
    const cs_arm_op& Op = a.operands[i];
    if (Op.type == ARM_OP_MEM && Op.mem.base == ARM_REG_PC && Op.mem.index == ARM_REG_INVALID) {
      p->AccessAddr = (U32)(((In.address + 4) & ~3ull) + (I64)Op.mem.disp);
      p->Flags |= CORE_INST_LITERAL;
      return;
    }
  }
}

// Control flow kinds: branches, calls, returns, writes to PC, exceptions, fillers.
void _SetFlow(const cs_insn& In, U16 First, INST_INFO* p) {
  const cs_arm& a = In.detail->arm;
  // By operand order the first register is the destination; the ldr, mov and add cases rely on
  // this.
  const bool WritesPC =
      a.op_count > 0 && a.operands[0].type == ARM_OP_REG && a.operands[0].reg == ARM_REG_PC;
  switch (In.id) {
  case ARM_INS_B:
  case ARM_INS_CBZ:
  case ARM_INS_CBNZ:
    p->Flags |= CORE_INST_TRANSFER, _SetTarget(a, p);
    break;
  case ARM_INS_BL:
    p->Flags |= CORE_INST_TRANSFER | CORE_INST_CALL, _SetTarget(a, p);
    break;
  // The destination is in a register, so no target address is recorded.
  case ARM_INS_BLX:
    p->Flags |= CORE_INST_TRANSFER | CORE_INST_CALL;
    break;
  case ARM_INS_BX:
    p->Flags |= CORE_INST_TRANSFER | (_HasReg(a, ARM_REG_LR) ? CORE_INST_RETURN : 0);
    break;
  case ARM_INS_TBB:
  case ARM_INS_TBH:
    p->Flags |= CORE_INST_TRANSFER;
    break;
  case ARM_INS_POP:
    if (_HasReg(a, ARM_REG_PC)) p->Flags |= CORE_INST_TRANSFER | CORE_INST_RETURN;
    break;
  case ARM_INS_LDM:
    if (_HasReg(a, ARM_REG_PC)) {
      // Loading PC from the stack counts as a return; from another base it is only a transfer.
      p->Flags |= CORE_INST_TRANSFER | (a.operands[0].reg == ARM_REG_SP ? CORE_INST_RETURN : 0);
    }
    break;
  case ARM_INS_LDR:
    if (WritesPC) {
      bool FromSP = a.op_count > 1 && a.operands[1].type == ARM_OP_MEM &&
                    a.operands[1].mem.base == ARM_REG_SP;
      p->Flags |= CORE_INST_TRANSFER | (FromSP ? CORE_INST_RETURN : 0);
    }
    break;
  case ARM_INS_MOV:
    if (WritesPC) {
      // Operand 0 is PC here, so finding LR means it is the source.
      p->Flags |= CORE_INST_TRANSFER | (_HasReg(a, ARM_REG_LR) ? CORE_INST_RETURN : 0);
    }
    if (First == NOP_MOV_R8_R8) p->Flags |= CORE_INST_FILLER;
    break;
  case ARM_INS_ADD:
    if (WritesPC) p->Flags |= CORE_INST_TRANSFER;
    break;
  case ARM_INS_SVC:
  case ARM_INS_UDF:
    p->Flags |= CORE_INST_EXCEPTION | CORE_INST_BREAKS_RUN;
    break;
  case ARM_INS_BKPT:
    p->Flags |= CORE_INST_EXCEPTION | CORE_INST_BREAKS_RUN | CORE_INST_SKIP_RESUME;
    break;
  case ARM_INS_NOP:
    p->Flags |= CORE_INST_FILLER;
    break;
  default:
    break;
  }
}

} // namespace

// Needs a decode with Capstone's detail present, as the helpers read it unchecked. The record is
// cleared first because they only OR flags in. AccessAddr serves both literals and branch targets,
// which can't collide: no load id reaches _SetTarget.
void ARMREC_FromCapstone(const cs_insn& In, U32 Size, U16 First, bool InIt, INST_INFO* p) {
  memset(p, 0, sizeof(*p));
  p->Mode = CORE_MODE_THUMB;
  p->Size = Size;
  if (_IsLoad(In.id)) {
    _SetLiteral(In, p);
  }
  _SetFlow(In, First, p);
  p->StackAdjust = _StackAdjust(In);
  // The IT instruction itself executes unconditionally; only the instructions it covers depend on
  // its condition.
  if (InIt && In.id != ARM_INS_IT) {
    p->Flags |= CORE_INST_CONDITIONAL;
  }
}
