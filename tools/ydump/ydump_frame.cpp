// ydump's call frame commands, through the file's DWARF library handle, so that the
// library's view of ".debug_frame" can be set beside readelf's.
//
// frames: the entries in section order; hex numbers with "0x", other numbers decimal:
//   OFFSET LENGTH CIE
//     version N / augmentation "TEXT" / code_alignment N / data_alignment N / return_address N
//     augmentation_data HEX...                 only for a "z" augmentation
//     DW_CFA_name: OPERANDS                    one line per instruction
//   OFFSET LENGTH FDE cie=OFFSET pc=LOW..END
//     DW_CFA_name: OPERANDS
// Operands: registers "rN"; advances "DELTA to ADDRESS" (DELTA in bytes); offsets from the CFA
// "at cfa+N" ("is cfa+N" for value offsets); "rN ofs N" for the CFA; "(expression)" for an
// expression (its length shows in where the next instruction starts).
//
// rules: for each FDE in section order, one line per row of its rule table, the rows being the
// FDE's first address and the address after each advance instruction:
//   ADDRESS CFA=rN+OFF [rM=RULE]...
// CFA is "rN+OFF" or "rN-OFF", "expr" for an expression, "undefined" before any rule. Each
// register that is not undefined and keeps no same value follows in ascending order: "cfa+OFF"
// (saved at CFA + OFF), "v:cfa+OFF" (value CFA + OFF), "rK" (in register K), "exp" (saved at an
// expression) or "vexp" (value of an expression). A row whose rules cannot be made prints
// "ADDRESS error CODE".
//
// regrules: the parser's descriptions of registers 0 to 39 at the same rows, as the call stack
// asks for them: "ADDRESS" then " rN=DESC" for each register that does not keep its own value:
// "rK" (in register K), "undefined", "rK+OFF" (register plus offset), "cfa+OFF" (saved at CFA +
// OFF), "v:cfa+OFF" (value CFA + OFF) or "-" (no description). "ADDRESS none" when the parser
// gives no rules there.

#include "tools/ydump/ydump_frame.h"
#include "tools/ydump/ydump_out.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "elf/dwarf/dwarf.h"
#include "elf/dwarf/dwarf_frame.h"
#include "elf/elfp.h"
#include "elf/elfp_loc.h"

namespace {

typedef unsigned long long ULL;
typedef long long LL;

// The handle and the frame lists of one file.
struct FRAME_DUMP {
  DWARF_DEBUG* pDebug = nullptr;
  DWARF_CIE** papCies = nullptr;
  I64 NumCies = 0;
  DWARF_FDE** papFdes = nullptr;
  I64 NumFdes = 0;
};

// Reads ".debug_frame" through the file's handle: 0, or 1. The tables go with the file. A file
// without the section (only ".ARM.exidx", or nothing) has no rows, with a note: the unwinder
// works from the code there.
int _Open(const ELF_FILE* pFile, FRAME_DUMP* pDump) {
  pDump->pDebug = pFile->pDwarf;
  if (ELFP_FindSection(pFile, ".debug_frame") < 0) {
    fprintf(stderr, "ydump: no .debug_frame: no call frame rules in this file\n");
    return 0;
  }
  if (pDump->pDebug == nullptr) return 1;
  return dwarf_get_fde_list(pDump->pDebug, &pDump->papCies, &pDump->NumCies, &pDump->papFdes,
                            &pDump->NumFdes) == DWARF_RES_OK
             ? 0
             : 1;
}

// ---- frames ----------------------------------------------------------------------------------

void _PrintOperands(const DWARF_CFA_OP* pOp, const DWARF_CIE* pCie, U64* pLocation) {
  ULL Reg = pOp->Reg, Value = pOp->Value;
  LL Scaled = (LL)(Value * (ULL)pCie->DataAlignFactor); // wrapping, as the library does
  switch (pOp->Opcode) {
  case DW_CFA_advance_loc:
  case DW_CFA_advance_loc1:
  case DW_CFA_advance_loc2:
  case DW_CFA_advance_loc4:
    *pLocation += Value * pCie->CodeAlignFactor;
    YDUMP_Printf(": %llu to 0x%llx", Value * pCie->CodeAlignFactor, (ULL)*pLocation);
    break;
  case DW_CFA_set_loc:
    *pLocation = Value;
    YDUMP_Printf(": 0x%llx", Value);
    break;
  case DW_CFA_offset:
  case DW_CFA_offset_extended:
  case DW_CFA_offset_extended_sf:
    YDUMP_Printf(": r%llu at cfa%+lld", Reg, Scaled);
    break;
  case DW_CFA_GNU_negative_offset_extended:
    YDUMP_Printf(": r%llu at cfa%+lld", Reg, (LL)(0 - (ULL)Scaled));
    break;
  case DW_CFA_val_offset:
  case DW_CFA_val_offset_sf:
    YDUMP_Printf(": r%llu is cfa%+lld", Reg, Scaled);
    break;
  case DW_CFA_restore:
  case DW_CFA_restore_extended:
  case DW_CFA_undefined:
  case DW_CFA_same_value:
  case DW_CFA_def_cfa_register:
    YDUMP_Printf(": r%llu", Reg);
    break;
  case DW_CFA_register:
    YDUMP_Printf(": r%llu in r%llu", Reg, Value);
    break;
  case DW_CFA_def_cfa:
    YDUMP_Printf(": r%llu ofs %lld", Reg, (LL)Value);
    break;
  case DW_CFA_def_cfa_sf:
    YDUMP_Printf(": r%llu ofs %lld", Reg, Scaled);
    break;
  case DW_CFA_def_cfa_offset:
  case DW_CFA_GNU_args_size:
    YDUMP_Printf(": %lld", (LL)Value);
    break;
  case DW_CFA_def_cfa_offset_sf:
    YDUMP_Printf(": %lld", Scaled);
    break;
  case DW_CFA_def_cfa_expression:
    YDUMP_Printf(": (expression)");
    break;
  case DW_CFA_expression:
  case DW_CFA_val_expression:
    YDUMP_Printf(": r%llu (expression)", Reg);
    break;
  default:
    break;
  }
}

// The instructions of a CIE or FDE, one a line. 0, or 1 when they cannot be decoded.
int _PrintInstructions(DWARF_DEBUG* pDebug, const DWARF_CIE* pCie, const U8* pInst, U64 Length,
                       U64 Location) {
  DWARF_CFA_OP* paOps = nullptr;
  U64 NumOps = 0;
  if (_dwarf_frame_decode_inst(pDebug, pInst, Length, &paOps, &NumOps) != 0) {
    YDUMP_Printf("  (instructions not decoded)\n");
    return 1;
  }
  for (U64 i = 0; i < NumOps; ++i) {
    const char* sName = "?";
    _dwarf_cfa_name(paOps[i].Opcode, &sName);
    YDUMP_Printf("  %s", sName);
    _PrintOperands(&paOps[i], pCie, &Location);
    YDUMP_Printf("\n");
  }
  free(paOps);
  return 0;
}

int _PrintCie(DWARF_DEBUG* pDebug, const DWARF_CIE* pCie) {
  YDUMP_Printf("0x%llx 0x%llx CIE\n", (ULL)pCie->Offset, (ULL)pCie->Length);
  YDUMP_Printf("  version %u\n  augmentation \"%s\"\n", pCie->Version, pCie->sAugmentation);
  YDUMP_Printf("  code_alignment %llu\n  data_alignment %lld\n  return_address %llu\n",
               (ULL)pCie->CodeAlignFactor, (LL)pCie->DataAlignFactor, (ULL)pCie->ReturnAddressReg);
  if (pCie->sAugmentation[0] == 'z') {
    YDUMP_Printf("  augmentation_data");
    for (U64 i = 0; i < pCie->AugDataLen; ++i)
      YDUMP_Printf(" %02x", pCie->pAugData[i]);
    YDUMP_Printf("\n");
  }
  return _PrintInstructions(pDebug, pCie, pCie->pInitialInst, pCie->InitialInstLen, 0);
}

int _PrintFde(DWARF_DEBUG* pDebug, const DWARF_FDE* pFde) {
  YDUMP_Printf("0x%llx 0x%llx FDE cie=0x%llx pc=0x%llx..0x%llx\n", (ULL)pFde->Offset,
               (ULL)pFde->Length, (ULL)pFde->CieOffset, (ULL)pFde->InitialLocation,
               (ULL)(pFde->InitialLocation + pFde->AddressRange));
  return _PrintInstructions(pDebug, pFde->pCie, pFde->pInst, pFde->InstLen, pFde->InitialLocation);
}

// ---- rules -----------------------------------------------------------------------------------

// " rN=" or " CFA=", as the rule's line shows it.
void _PrintRuleName(I64 Reg) {
  if (Reg < 0) {
    YDUMP_PutText(" CFA=");
    return;
  }
  YDUMP_PutText(" r");
  YDUMP_PutUnsigned((U64)Reg);
  YDUMP_PutChar('=');
}

void _PrintCfa(const DWARF_REGRULE* pCfa) {
  _PrintRuleName(-1);
  if (pCfa->ValueType == DW_EXPR_EXPRESSION) {
    YDUMP_PutText("expr");
  } else if (pCfa->OffsetRelevant) {
    YDUMP_PutChar('r');
    YDUMP_PutUnsigned(pCfa->RegNum);
    YDUMP_PutSigned((I64)pCfa->OffsetOrBlockLen, true);
  } else {
    YDUMP_PutText("undefined");
  }
}

void _PrintRule(const DWARF_DEBUG* pDebug, U32 Reg, const DWARF_REGRULE* pRule) {
  I64 Offset = (I64)pRule->OffsetOrBlockLen;
  switch (pRule->ValueType) {
  case DW_EXPR_EXPRESSION:
    _PrintRuleName(Reg);
    YDUMP_PutText("exp");
    return;
  case DW_EXPR_VAL_EXPRESSION:
    _PrintRuleName(Reg);
    YDUMP_PutText("vexp");
    return;
  case DW_EXPR_VAL_OFFSET:
    _PrintRuleName(Reg);
    YDUMP_PutText("v:cfa");
    YDUMP_PutSigned(Offset, true);
    return;
  default:
    break;
  }
  if (pRule->OffsetRelevant) {
    _PrintRuleName(Reg);
    YDUMP_PutText("cfa");
    YDUMP_PutSigned(Offset, true);
  } else if (pRule->RegNum != pDebug->FrameSameValue &&
             pRule->RegNum != pDebug->FrameUndefinedValue) {
    _PrintRuleName(Reg);
    YDUMP_PutChar('r');
    YDUMP_PutUnsigned(pRule->RegNum);
  }
}

// The row of the FDE's rule table at an address. 0, or 1 when its rules cannot be made.
int _PrintRow(DWARF_FDE* pFde, U64 Address) {
  DWARF_REGTABLE* pTable = nullptr;
  U64 RowPc = 0;
  I32 Code = _dwarf_frame_get_internal_table(pFde, Address, &pTable, &RowPc);
  YDUMP_PutHex(Address);
  if (Code != 0) {
    YDUMP_Printf(" error %d\n", Code);
    return 1;
  }
  _PrintCfa(&pTable->Cfa);
  const DWARF_DEBUG* pDebug = pFde->pDebug;
  for (U32 Reg = 0; Reg < pTable->ColumnCount; ++Reg) {
    const DWARF_REGRULE* pRule = &pTable->paRules[Reg];
    // Most columns keep the initial rule, which prints nothing.
    if (pRule->ValueType == DW_EXPR_OFFSET && !pRule->OffsetRelevant &&
        pRule->RegNum == pDebug->FrameSameValue) {
      continue;
    }
    _PrintRule(pDebug, Reg, pRule);
  }
  YDUMP_PutChar('\n');
  return 0;
}

// The row addresses of an FDE: its first address and the address after each advance.
std::vector<U64> _RowAddresses(DWARF_FDE* pFde) {
  std::vector<U64> Rows{pFde->InitialLocation};
  DWARF_CFA_OP* paOps = nullptr;
  U64 NumOps = 0;
  if (_dwarf_frame_decode_inst(pFde->pDebug, pFde->pInst, pFde->InstLen, &paOps, &NumOps) != 0) {
    return Rows;
  }
  U64 Location = pFde->InitialLocation;
  for (U64 i = 0; i < NumOps; ++i) {
    const DWARF_CFA_OP& Op = paOps[i];
    if (Op.Opcode == DW_CFA_set_loc) {
      Location = Op.Value;
    } else if (Op.Opcode == DW_CFA_advance_loc || Op.Opcode == DW_CFA_advance_loc1 ||
               Op.Opcode == DW_CFA_advance_loc2 || Op.Opcode == DW_CFA_advance_loc4) {
      Location += Op.Value * pFde->pCie->CodeAlignFactor;
    } else {
      continue;
    }
    Rows.push_back(Location);
  }
  free(paOps);
  return Rows;
}

// The parser's description of register Reg, unless it keeps its own value.
void _PrintRegLoc(U32 Reg, const ELF_SYM_LOC& Loc) {
  const ELF_LOC_PIECE& p = Loc.aPieces[0];
  if (Loc.NumPieces > 0 && p.Kind == LOC_REG && p.Reg == Reg) return;
  _PrintRuleName(Reg);
  if (Loc.NumPieces == 0) {
    YDUMP_PutChar('-');
  } else if (p.Kind == LOC_REG && p.Reg == ELF_LOC_REG_UNDEFINED) {
    YDUMP_PutText("undefined");
  } else if (p.Kind == LOC_REG || p.Kind == LOC_REG_OFFSET) {
    YDUMP_PutChar('r');
    YDUMP_PutUnsigned(p.Reg);
    if (p.Kind == LOC_REG_OFFSET) YDUMP_PutSigned(p.Offset, true);
  } else {
    YDUMP_PutText(p.Kind == LOC_CFA_OFFSET ? "v:cfa" : "cfa");
    YDUMP_PutSigned(p.Offset, true);
  }
}

} // namespace

int YDUMP_DumpFrames(const ELF_FILE* pFile) {
  FRAME_DUMP Dump;
  if (_Open(pFile, &Dump) != 0) return 1;
  int Result = 0;
  // Merge the CIE list (in reading order) and the FDE list (in section order) by offset.
  std::vector<const DWARF_CIE*> Cies(Dump.papCies, Dump.papCies + Dump.NumCies);
  std::vector<bool> Printed(Cies.size(), false);
  auto PrintCiesBelow = [&](U64 Offset) {
    for (;;) {
      I64 Next = -1;
      for (size_t i = 0; i < Cies.size(); ++i) {
        if (!Printed[i] && Cies[i]->Offset < Offset &&
            (Next < 0 || Cies[i]->Offset < Cies[(size_t)Next]->Offset)) {
          Next = (I64)i;
        }
      }
      if (Next < 0) return;
      Printed[(size_t)Next] = true;
      if (_PrintCie(Dump.pDebug, Cies[(size_t)Next]) != 0) Result = 1;
    }
  };
  for (I64 i = 0; i < Dump.NumFdes; ++i) {
    PrintCiesBelow(Dump.papFdes[i]->Offset);
    if (_PrintFde(Dump.pDebug, Dump.papFdes[i]) != 0) Result = 1;
  }
  PrintCiesBelow(~0ull);
  return Result;
}

int YDUMP_DumpRules(const ELF_FILE* pFile) {
  FRAME_DUMP Dump;
  if (_Open(pFile, &Dump) != 0) return 1;
  int Result = 0;
  for (I64 i = 0; i < Dump.NumFdes; ++i) {
    for (U64 Address : _RowAddresses(Dump.papFdes[i])) {
      if (_PrintRow(Dump.papFdes[i], Address) != 0) Result = 1;
    }
  }
  return Result;
}

int YDUMP_DumpRegRules(const ELF_FILE* pFile) {
  FRAME_DUMP Dump;
  if (_Open(pFile, &Dump) != 0) return 1;
  const U32 NUM_REGS = 40;
  ELF_SYM_LOC aLocs[NUM_REGS];
  for (I64 i = 0; i < Dump.NumFdes; ++i) {
    for (U64 Address : _RowAddresses(Dump.papFdes[i])) {
      YDUMP_PutHex(Address);
      if (ELFP_GetRegRulesAtPC(pFile, Address, NUM_REGS, aLocs) != NUM_REGS) {
        YDUMP_PutText(" none");
      } else {
        for (U32 Reg = 0; Reg < NUM_REGS; ++Reg)
          _PrintRegLoc(Reg, aLocs[Reg]);
      }
      YDUMP_PutChar('\n');
    }
  }
  return 0;
}
