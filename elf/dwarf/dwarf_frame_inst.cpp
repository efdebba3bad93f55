// DWARF call frame instructions: decoding them into op records, running the records on a
// register table, and the register tables themselves.
//
// A run keeps the rules it started with (for the restore instructions) and a stack of states
// saved by DW_CFA_remember_state, so that nested remember and restore pairs each get back the
// state their own remember saved.

#include <cstdlib>
#include <cstring>

#include "elf/dwarf/dwarf_debug.h"
#include "elf/dwarf/dwarf_frame.h"

namespace {

// Reporting places.
enum : I32 {
  LOC_DECODE_ARGUMENT = 1,
  LOC_DECODE_ALLOC,
  LOC_DECODE_UNKNOWN,
  LOC_DECODE_SIZE,
  LOC_RUN_ARGUMENT,
  LOC_RUN_UNSUPPORTED,
  LOC_RUN_REGISTER,
  LOC_RUN_NO_STATE,
  LOC_RUN_TOO_DEEP,
  LOC_RUN_ALLOC,
  LOC_COPY_ARGUMENT,
  LOC_COPY_ALLOC,
  LOC_TABLE_ALLOC,
};

// Operand kinds of DWARF_CFA_LIST.
enum CFA_OPERAND : U8 {
  OPD_NONE,  // no operand
  OPD_LOW6,  // the low six bits of the instruction byte
  OPD_ULEB,  // an unsigned LEB128
  OPD_SLEB,  // a signed LEB128
  OPD_U1,    // a 1-byte value
  OPD_U2,    // a 2-byte value in the file's byte order
  OPD_U4,    // a 4-byte value in the file's byte order
  OPD_ADDR,  // a value of the handle's pointer size
  OPD_BLOCK, // a ULEB128 length and an expression of that many bytes
  OPD_REG,   // a second register, ULEB128
};

// One instruction of DWARF_CFA_LIST.
struct CFA_INFO {
  U8 Code;           // DW_CFA_*
  U8 RegOperand;     // CFA_OPERAND of the register operand
  U8 ValueOperand;   // CFA_OPERAND of the value operand
  U8 Runs;           // 0 for the instructions that are decoded but not run
  const char* sName; // "DW_CFA_nop"
};

#define DWARF_X_CFA_INFO(Name, Code, Reg, Value, Runs)                                             \
  {Code, OPD_##Reg, OPD_##Value, Runs, "DW_CFA_" #Name},
constexpr CFA_INFO _aCfa[] = {DWARF_CFA_LIST(DWARF_X_CFA_INFO)};
#undef DWARF_X_CFA_INFO

const U8 CFA_PRIMARY_MASK = 0xc0; // the two high bits select advance_loc, offset and restore
const U8 CFA_LOW6_MASK = 0x3f;
// Deepest nesting of DW_CFA_remember_state; each level holds a whole table, so a damaged entry
// full of remember instructions must not take unbounded memory.
const U64 MAX_SAVED_STATES = 64;

const CFA_INFO* _FindCfa(U8 Code) {
  for (const CFA_INFO& Info : _aCfa) {
    if (Info.Code == Code) return &Info;
  }
  return nullptr;
}

I32 _Report(DWARF_DEBUG* pDebug, DWARF_ERROR_CODE Code, const char* sOperation, I32 Location) {
  return _dwarf_report_error(pDebug, nullptr, Code, sOperation, Location);
}

// ---- Decoding --------------------------------------------------------------------------------

// An expression block: its length, and its bytes when they fit (else the cursor fails).
U64 _ReadBlock(CURSOR* pCur, const U8** ppBlock) {
  U64 Length = _dwarf_read_uleb_cursor(pCur);
  if (pCur->Error || Length > CURSOR_Left(pCur)) {
    pCur->Error = 1;
    pCur->pPos = pCur->pEnd;
    return 0;
  }
  *ppBlock = pCur->pPos;
  pCur->pPos += Length;
  return Length;
}

U64 _ReadOperand(DWARF_DEBUG* pDebug, CURSOR* pCur, U8 Kind, U8 Byte, const U8** ppBlock) {
  switch (Kind) {
  case OPD_LOW6:
    return Byte & CFA_LOW6_MASK;
  case OPD_ULEB:
  case OPD_REG:
    return _dwarf_read_uleb_cursor(pCur);
  case OPD_SLEB:
    return (U64)_dwarf_read_sleb_cursor(pCur);
  case OPD_U1:
    return pDebug->pfDecode(pCur, 1);
  case OPD_U2:
    return pDebug->pfDecode(pCur, 2);
  case OPD_U4:
    return pDebug->pfDecode(pCur, 4);
  case OPD_ADDR:
    return pDebug->pfDecode(pCur, (U32)pDebug->PointerSize);
  case OPD_BLOCK:
    return _ReadBlock(pCur, ppBlock);
  default:
    return 0;
  }
}

// One instruction at the cursor. 0, 15 (an operand runs past the end) or 20 (unknown).
DWARF_ERROR_CODE _DecodeOne(DWARF_DEBUG* pDebug, CURSOR* pCur, DWARF_CFA_OP* pOp) {
  U8 Byte = (U8)pDebug->pfDecode(pCur, 1);
  U8 Code = (Byte & CFA_PRIMARY_MASK) != 0 ? (U8)(Byte & CFA_PRIMARY_MASK) : Byte;
  const CFA_INFO* pInfo = _FindCfa(Code);
  if (pInfo == nullptr) return DWARF_ERR_FRAME_INST;
  *pOp = DWARF_CFA_OP{};
  pOp->Opcode = Code;
  pOp->Reg = _ReadOperand(pDebug, pCur, pInfo->RegOperand, Byte, &pOp->pBlock);
  pOp->Value = _ReadOperand(pDebug, pCur, pInfo->ValueOperand, Byte, &pOp->pBlock);
  return pCur->Error ? DWARF_ERR_FRAME_SIZE : DWARF_ERR_NONE;
}

// ---- Register tables -------------------------------------------------------------------------

DWARF_REGTABLE* _NewTable(U16 ColumnCount) {
  DWARF_REGTABLE* pTable = (DWARF_REGTABLE*)calloc(1, sizeof(DWARF_REGTABLE));
  if (pTable == nullptr) return nullptr;
  pTable->ColumnCount = ColumnCount;
  pTable->paRules = (DWARF_REGRULE*)calloc(ColumnCount + 1u, sizeof(DWARF_REGRULE));
  if (pTable->paRules == nullptr) {
    free(pTable);
    return nullptr;
  }
  return pTable;
}

// ---- Running ---------------------------------------------------------------------------------

// The state of one run.
struct FRAME_RUN {
  DWARF_DEBUG* pDebug;
  DWARF_REGTABLE* pTable;    // the table the instructions change
  DWARF_REGTABLE* pInitial;  // the rules on entry, for the restore instructions
  DWARF_REGTABLE** papSaved; // states saved by DW_CFA_remember_state, innermost last
  U64 NumSaved;              // entries used in papSaved
  U64 SavedCapacity;         // entries of papSaved
  U64 CodeAlign;             // code alignment factor
  I64 DataAlign;             // data alignment factor
  U64 Location;              // location of the current row
  U64 PcLimit;               // stop once the location passes it
  U64 RowPc;                 // location of the last rule change
  bool Stop;                 // the location passed PcLimit
};

// The rule of a register column, or null (code 28 reported) for a column the table lacks.
DWARF_REGRULE* _Rule(FRAME_RUN* pRun, U64 Reg) {
  if (Reg >= pRun->pTable->ColumnCount) {
    _Report(pRun->pDebug, DWARF_ERR_ARGUMENT, "_dwarf_frame_run_inst", LOC_RUN_REGISTER);
    return nullptr;
  }
  return &pRun->pTable->paRules[Reg];
}

bool _RegisterFits(FRAME_RUN* pRun, U64 Reg) {
  return _Rule(pRun, Reg) != nullptr;
}

void _MoveTo(FRAME_RUN* pRun, U64 Location) {
  pRun->Location = Location;
  if (pRun->PcLimit < Location) pRun->Stop = true;
}

// Saved at (or, for DW_EXPR_VAL_OFFSET, equal to) CFA + Offset.
I32 _SetCfaOffsetRule(FRAME_RUN* pRun, U64 Reg, U8 ValueType, I64 Offset) {
  DWARF_REGRULE* pRule = _Rule(pRun, Reg);
  if (pRule == nullptr) return DWARF_ERR_ARGUMENT;
  *pRule = DWARF_REGRULE{1, ValueType, pRun->pDebug->FrameCfaColumn, (U64)Offset, nullptr};
  return 0;
}

// In register RegNum (or one of the special numbers for undefined and same value).
I32 _SetRegisterRule(FRAME_RUN* pRun, U64 Reg, U16 RegNum) {
  DWARF_REGRULE* pRule = _Rule(pRun, Reg);
  if (pRule == nullptr) return DWARF_ERR_ARGUMENT;
  *pRule = DWARF_REGRULE{0, DW_EXPR_OFFSET, RegNum, 0, nullptr};
  return 0;
}

I32 _SetExpressionRule(FRAME_RUN* pRun, const DWARF_CFA_OP* pOp, U8 ValueType) {
  DWARF_REGRULE* pRule = _Rule(pRun, pOp->Reg);
  if (pRule == nullptr) return DWARF_ERR_ARGUMENT;
  *pRule = DWARF_REGRULE{0, ValueType, 0, pOp->Value, pOp->pBlock};
  return 0;
}

I32 _Restore(FRAME_RUN* pRun, U64 Reg) {
  DWARF_REGRULE* pRule = _Rule(pRun, Reg);
  if (pRule == nullptr) return DWARF_ERR_ARGUMENT;
  *pRule = Reg < pRun->pInitial->ColumnCount ? pRun->pInitial->paRules[Reg] : DWARF_REGRULE{};
  return 0;
}

I32 _SetCfa(FRAME_RUN* pRun, U64 Reg, I64 Offset) {
  if (!_RegisterFits(pRun, Reg)) return DWARF_ERR_ARGUMENT;
  pRun->pTable->Cfa = DWARF_REGRULE{1, DW_EXPR_OFFSET, (U16)Reg, (U64)Offset, nullptr};
  return 0;
}

// A new CFA register keeps the offset of a register rule; after an expression it starts at 0.
I32 _SetCfaRegister(FRAME_RUN* pRun, U64 Reg) {
  if (!_RegisterFits(pRun, Reg)) return DWARF_ERR_ARGUMENT;
  DWARF_REGRULE* pCfa = &pRun->pTable->Cfa;
  if (pCfa->ValueType != DW_EXPR_OFFSET) *pCfa = DWARF_REGRULE{};
  pCfa->OffsetRelevant = 1;
  pCfa->RegNum = (U16)Reg;
  return 0;
}

// A new CFA offset keeps the register; after an expression the register is 0.
void _SetCfaOffset(FRAME_RUN* pRun, I64 Offset) {
  DWARF_REGRULE* pCfa = &pRun->pTable->Cfa;
  if (pCfa->ValueType != DW_EXPR_OFFSET) *pCfa = DWARF_REGRULE{};
  pCfa->OffsetRelevant = 1;
  pCfa->OffsetOrBlockLen = (U64)Offset;
}

I32 _Remember(FRAME_RUN* pRun) {
  if (pRun->NumSaved == MAX_SAVED_STATES) {
    return _Report(pRun->pDebug, DWARF_ERR_FRAME_INST, "_dwarf_frame_run_inst", LOC_RUN_TOO_DEEP);
  }
  if (pRun->NumSaved == pRun->SavedCapacity) {
    U64 Capacity = pRun->SavedCapacity ? 2 * pRun->SavedCapacity : 4;
    void* p = realloc(pRun->papSaved, Capacity * sizeof(DWARF_REGTABLE*));
    if (p == nullptr) {
      return _Report(pRun->pDebug, DWARF_ERR_MEMORY, "_dwarf_frame_run_inst", LOC_RUN_ALLOC);
    }
    pRun->papSaved = (DWARF_REGTABLE**)p;
    pRun->SavedCapacity = Capacity;
  }
  DWARF_REGTABLE* pSaved = nullptr;
  I32 Code = _dwarf_frame_regtable_copy(pRun->pDebug, &pSaved, pRun->pTable);
  if (Code != 0) return Code;
  pRun->papSaved[pRun->NumSaved++] = pSaved;
  return 0;
}

// Without a saved state the rules stay as they are (code 28 reported) and the run goes on.
I32 _RestoreState(FRAME_RUN* pRun) {
  if (pRun->NumSaved == 0) {
    _Report(pRun->pDebug, DWARF_ERR_ARGUMENT, "_dwarf_frame_run_inst", LOC_RUN_NO_STATE);
    return 0;
  }
  DWARF_REGTABLE* pSaved = pRun->papSaved[--pRun->NumSaved];
  I32 Code = _dwarf_frame_regtable_copy(pRun->pDebug, &pRun->pTable, pSaved);
  _dwarf_frame_regtable_free(pSaved);
  return Code;
}

// Runs one op. 0 or a code.
I32 _RunOp(FRAME_RUN* pRun, const DWARF_CFA_OP* pOp) {
  // Offsets of the factored forms, in wrapping arithmetic (a damaged entry may overflow).
  I64 Scaled = (I64)(pOp->Value * (U64)pRun->DataAlign);
  I64 Offset = (I64)pOp->Value;
  switch (pOp->Opcode) {
  case DW_CFA_nop:
    return 0;
  case DW_CFA_advance_loc:
  case DW_CFA_advance_loc1:
  case DW_CFA_advance_loc2:
  case DW_CFA_advance_loc4:
    _MoveTo(pRun, pRun->Location + pOp->Value * pRun->CodeAlign);
    return 0;
  case DW_CFA_set_loc:
    _MoveTo(pRun, pOp->Value);
    return 0;
  default:
    break;
  }
  pRun->RowPc = pRun->Location; // every other instruction changes a rule
  switch (pOp->Opcode) {
  case DW_CFA_offset:
  case DW_CFA_offset_extended:
  case DW_CFA_offset_extended_sf:
    return _SetCfaOffsetRule(pRun, pOp->Reg, DW_EXPR_OFFSET, Scaled);
  case DW_CFA_val_offset:
  case DW_CFA_val_offset_sf:
    return _SetCfaOffsetRule(pRun, pOp->Reg, DW_EXPR_VAL_OFFSET, Scaled);
  case DW_CFA_restore:
  case DW_CFA_restore_extended:
    return _Restore(pRun, pOp->Reg);
  case DW_CFA_undefined:
    return _SetRegisterRule(pRun, pOp->Reg, pRun->pDebug->FrameUndefinedValue);
  case DW_CFA_same_value:
    return _SetRegisterRule(pRun, pOp->Reg, pRun->pDebug->FrameSameValue);
  case DW_CFA_register:
    if (!_RegisterFits(pRun, pOp->Value)) return DWARF_ERR_ARGUMENT;
    return _SetRegisterRule(pRun, pOp->Reg, (U16)pOp->Value);
  case DW_CFA_remember_state:
    return _Remember(pRun);
  case DW_CFA_restore_state:
    return _RestoreState(pRun);
  case DW_CFA_def_cfa:
    return _SetCfa(pRun, pOp->Reg, Offset);
  case DW_CFA_def_cfa_sf:
    return _SetCfa(pRun, pOp->Reg, Scaled);
  case DW_CFA_def_cfa_register:
    return _SetCfaRegister(pRun, pOp->Reg);
  case DW_CFA_def_cfa_offset:
    _SetCfaOffset(pRun, Offset);
    return 0;
  case DW_CFA_def_cfa_offset_sf:
    _SetCfaOffset(pRun, Scaled);
    return 0;
  case DW_CFA_def_cfa_expression:
    pRun->pTable->Cfa = DWARF_REGRULE{0, DW_EXPR_EXPRESSION, 0, pOp->Value, pOp->pBlock};
    return 0;
  case DW_CFA_expression:
    return _SetExpressionRule(pRun, pOp, DW_EXPR_EXPRESSION);
  case DW_CFA_val_expression:
    return _SetExpressionRule(pRun, pOp, DW_EXPR_VAL_EXPRESSION);
  default: // decoded but not run (the GNU instructions): refused before the run
    return DWARF_ERR_FRAME_INST;
  }
}

void _EndRun(FRAME_RUN* pRun) {
  for (U64 i = 0; i < pRun->NumSaved; ++i)
    _dwarf_frame_regtable_free(pRun->papSaved[i]);
  free(pRun->papSaved);
  _dwarf_frame_regtable_free(pRun->pInitial);
}

} // namespace

// ---- Instructions ----------------------------------------------------------------------------

I32 _dwarf_frame_decode_inst(DWARF_DEBUG* pDebug, const U8* pInst, U64 Length,
                             DWARF_CFA_OP** ppaOps, U64* pNumOps) {
  const char* sOperation = "_dwarf_frame_decode_inst";
  if (pDebug == nullptr || ppaOps == nullptr || pNumOps == nullptr ||
      (pInst == nullptr && Length != 0)) {
    return _Report(pDebug, DWARF_ERR_ARGUMENT, sOperation, LOC_DECODE_ARGUMENT);
  }
  *ppaOps = nullptr;
  *pNumOps = 0;
  if (Length == 0) return 0;
  // Every instruction takes at least one byte.
  DWARF_CFA_OP* paOps = (DWARF_CFA_OP*)malloc(Length * sizeof(DWARF_CFA_OP));
  if (paOps == nullptr) return _Report(pDebug, DWARF_ERR_MEMORY, sOperation, LOC_DECODE_ALLOC);
  CURSOR Cur;
  CURSOR_Init(&Cur, pInst, Length);
  U64 NumOps = 0;
  while (CURSOR_Left(&Cur) > 0) {
    DWARF_ERROR_CODE Code = _DecodeOne(pDebug, &Cur, &paOps[NumOps++]);
    if (Code != 0) {
      free(paOps);
      return _Report(pDebug, Code, sOperation,
                     Code == DWARF_ERR_FRAME_INST ? LOC_DECODE_UNKNOWN : LOC_DECODE_SIZE);
    }
  }
  *ppaOps = paOps;
  *pNumOps = NumOps;
  return 0;
}

I32 _dwarf_cfa_name(U8 Code, const char** psName) {
  const CFA_INFO* pInfo = _FindCfa(Code);
  if (pInfo == nullptr || psName == nullptr) return DWARF_RES_NO_ENTRY;
  *psName = pInfo->sName;
  return DWARF_RES_OK;
}

// A run of one entry's instructions, kept so that it can go on to a later PC.
struct DWARF_FRAME_RUN {
  FRAME_RUN Run;       // the state of the run
  DWARF_CFA_OP* paOps; // the decoded instructions (heap)
  U64 NumOps;          // entries of paOps
  U64 NextOp;          // the first op not run yet
};

I32 _dwarf_frame_run_start(DWARF_DEBUG* pDebug, DWARF_REGTABLE* pTable, const U8* pInst, U64 Length,
                           U64 CodeAlign, I64 DataAlign, U64 Location, DWARF_FRAME_RUN** ppRun) {
  if (pDebug == nullptr || pTable == nullptr || ppRun == nullptr ||
      (pInst == nullptr && Length != 0)) {
    return _Report(pDebug, DWARF_ERR_ARGUMENT, "_dwarf_frame_run_inst", LOC_RUN_ARGUMENT);
  }
  DWARF_CFA_OP* paOps = nullptr;
  U64 NumOps = 0;
  I32 Code = _dwarf_frame_decode_inst(pDebug, pInst, Length, &paOps, &NumOps);
  if (Code != 0) return Code;
  // An instruction that is decoded but not run fails every query of its entry, not only those
  // past it.
  for (U64 i = 0; i < NumOps; ++i) {
    if (!_FindCfa(paOps[i].Opcode)->Runs) {
      free(paOps);
      return _Report(pDebug, DWARF_ERR_FRAME_INST, "_dwarf_frame_run_inst", LOC_RUN_UNSUPPORTED);
    }
  }
  DWARF_FRAME_RUN* pRun = (DWARF_FRAME_RUN*)calloc(1, sizeof(DWARF_FRAME_RUN));
  if (pRun == nullptr) {
    free(paOps);
    return _Report(pDebug, DWARF_ERR_MEMORY, "_dwarf_frame_run_inst", LOC_RUN_ALLOC);
  }
  pRun->paOps = paOps;
  pRun->NumOps = NumOps;
  FRAME_RUN* p = &pRun->Run;
  p->pDebug = pDebug;
  p->pTable = pTable;
  p->CodeAlign = CodeAlign;
  p->DataAlign = DataAlign;
  p->Location = Location;
  p->RowPc = Location;
  Code = _dwarf_frame_regtable_copy(pDebug, &p->pInitial, pTable);
  if (Code != 0) {
    _dwarf_frame_run_free(pRun);
    return Code;
  }
  *ppRun = pRun;
  return 0;
}

I32 _dwarf_frame_run_step(DWARF_FRAME_RUN* pRun, U64 PcLimit, U64* pRowPc) {
  FRAME_RUN* p = &pRun->Run;
  // With a limit no lower than the last one, going on gives what a run from the start gives:
  // every op run so far left the location within the new limit too.
  p->PcLimit = PcLimit;
  if (p->Stop && p->Location <= PcLimit) p->Stop = false;
  I32 Code = 0;
  while (pRun->NextOp < pRun->NumOps && Code == 0 && !p->Stop) {
    Code = _RunOp(p, &pRun->paOps[pRun->NextOp++]);
  }
  if (Code == 0) *pRowPc = p->RowPc;
  return Code;
}

U64 _dwarf_frame_run_limit(const DWARF_FRAME_RUN* pRun) {
  return pRun->Run.PcLimit;
}

void _dwarf_frame_run_free(DWARF_FRAME_RUN* pRun) {
  if (pRun == nullptr) return;
  _EndRun(&pRun->Run);
  free(pRun->paOps);
  free(pRun);
}

I32 _dwarf_frame_run_inst(DWARF_DEBUG* pDebug, DWARF_REGTABLE* pTable, const U8* pInst, U64 Length,
                          U64 CodeAlign, I64 DataAlign, U64 Location, U64 PcLimit, U64* pRowPc) {
  if (pRowPc == nullptr) {
    return _Report(pDebug, DWARF_ERR_ARGUMENT, "_dwarf_frame_run_inst", LOC_RUN_ARGUMENT);
  }
  DWARF_FRAME_RUN* pRun = nullptr;
  I32 Code =
      _dwarf_frame_run_start(pDebug, pTable, pInst, Length, CodeAlign, DataAlign, Location, &pRun);
  if (Code == 0) Code = _dwarf_frame_run_step(pRun, PcLimit, pRowPc);
  _dwarf_frame_run_free(pRun);
  return Code;
}

// ---- Register tables -------------------------------------------------------------------------

I32 _dwarf_frame_interal_table_init(DWARF_DEBUG* pDebug) {
  if (pDebug == nullptr) return DWARF_ERR_ARGUMENT;
  if (pDebug->pInternalRegTable != nullptr) return 0;
  pDebug->pInternalRegTable = _NewTable(pDebug->FrameRuleTableSize);
  if (pDebug->pInternalRegTable == nullptr) {
    return _Report(pDebug, DWARF_ERR_MEMORY, "_dwarf_frame_interal_table_init", LOC_TABLE_ALLOC);
  }
  return 0;
}

I32 _dwarf_frame_regtable_copy(DWARF_DEBUG* pDebug, DWARF_REGTABLE** ppDest,
                               const DWARF_REGTABLE* pSrc) {
  const char* sOperation = "_dwarf_frame_regtable_copy";
  if (pDebug == nullptr || ppDest == nullptr || pSrc == nullptr) {
    return _Report(pDebug, DWARF_ERR_ARGUMENT, sOperation, LOC_COPY_ARGUMENT);
  }
  if (*ppDest == nullptr) {
    *ppDest = _NewTable(pSrc->ColumnCount);
    if (*ppDest == nullptr) return _Report(pDebug, DWARF_ERR_MEMORY, sOperation, LOC_COPY_ALLOC);
  }
  DWARF_REGTABLE* pDest = *ppDest;
  pDest->Cfa = pSrc->Cfa;
  U16 Common = pDest->ColumnCount < pSrc->ColumnCount ? pDest->ColumnCount : pSrc->ColumnCount;
  if (Common > 0) memcpy(pDest->paRules, pSrc->paRules, Common * sizeof(DWARF_REGRULE));
  for (U16 i = Common; i < pDest->ColumnCount; ++i) {
    pDest->paRules[i] = DWARF_REGRULE{0, DW_EXPR_OFFSET, pDebug->FrameInitialRule, 0, nullptr};
  }
  return 0;
}

void _dwarf_frame_regtable_free(DWARF_REGTABLE* pTable) {
  if (pTable == nullptr) return;
  free(pTable->paRules);
  free(pTable);
}
