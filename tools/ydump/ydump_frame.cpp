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

#include "tools/ydump/ydump_frame.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "elf/dwarf/dwarf.h"
#include "elf/dwarf/dwarf_frame.h"
#include "elf/elfp.h"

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

// Reads ".debug_frame" through the file's handle: 0, or 1. The tables go with the file.
int _Open(const ELF_FILE* pFile, FRAME_DUMP* pDump) {
  pDump->pDebug = pFile->pDwarf;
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
  case DW_CFA_advance_loc: case DW_CFA_advance_loc1: case DW_CFA_advance_loc2:
  case DW_CFA_advance_loc4:
    *pLocation += Value * pCie->CodeAlignFactor;
    printf(": %llu to 0x%llx", Value * pCie->CodeAlignFactor, (ULL)*pLocation); break;
  case DW_CFA_set_loc: *pLocation = Value; printf(": 0x%llx", Value); break;
  case DW_CFA_offset: case DW_CFA_offset_extended: case DW_CFA_offset_extended_sf:
    printf(": r%llu at cfa%+lld", Reg, Scaled); break;
  case DW_CFA_GNU_negative_offset_extended:
    printf(": r%llu at cfa%+lld", Reg, (LL)(0 - (ULL)Scaled)); break;
  case DW_CFA_val_offset: case DW_CFA_val_offset_sf:
    printf(": r%llu is cfa%+lld", Reg, Scaled); break;
  case DW_CFA_restore: case DW_CFA_restore_extended: case DW_CFA_undefined:
  case DW_CFA_same_value: case DW_CFA_def_cfa_register:
    printf(": r%llu", Reg); break;
  case DW_CFA_register: printf(": r%llu in r%llu", Reg, Value); break;
  case DW_CFA_def_cfa: printf(": r%llu ofs %lld", Reg, (LL)Value); break;
  case DW_CFA_def_cfa_sf: printf(": r%llu ofs %lld", Reg, Scaled); break;
  case DW_CFA_def_cfa_offset: case DW_CFA_GNU_args_size: printf(": %lld", (LL)Value); break;
  case DW_CFA_def_cfa_offset_sf: printf(": %lld", Scaled); break;
  case DW_CFA_def_cfa_expression: printf(": (expression)"); break;
  case DW_CFA_expression: case DW_CFA_val_expression: printf(": r%llu (expression)", Reg); break;
  default: break;
  }
}

// The instructions of a CIE or FDE, one a line. 0, or 1 when they cannot be decoded.
int _PrintInstructions(DWARF_DEBUG* pDebug, const DWARF_CIE* pCie, const U8* pInst, U64 Length,
                       U64 Location) {
  DWARF_CFA_OP* paOps = nullptr;
  U64 NumOps = 0;
  if (_dwarf_frame_decode_inst(pDebug, pInst, Length, &paOps, &NumOps) != 0) {
    printf("  (instructions not decoded)\n");
    return 1;
  }
  for (U64 i = 0; i < NumOps; ++i) {
    const char* sName = "?";
    _dwarf_cfa_name(paOps[i].Opcode, &sName);
    printf("  %s", sName);
    _PrintOperands(&paOps[i], pCie, &Location);
    printf("\n");
  }
  free(paOps);
  return 0;
}

int _PrintCie(DWARF_DEBUG* pDebug, const DWARF_CIE* pCie) {
  printf("0x%llx 0x%llx CIE\n", (ULL)pCie->Offset, (ULL)pCie->Length);
  printf("  version %u\n  augmentation \"%s\"\n", pCie->Version, pCie->sAugmentation);
  printf("  code_alignment %llu\n  data_alignment %lld\n  return_address %llu\n",
         (ULL)pCie->CodeAlignFactor, (LL)pCie->DataAlignFactor, (ULL)pCie->ReturnAddressReg);
  if (pCie->sAugmentation[0] == 'z') {
    printf("  augmentation_data");
    for (U64 i = 0; i < pCie->AugDataLen; ++i) printf(" %02x", pCie->pAugData[i]);
    printf("\n");
  }
  return _PrintInstructions(pDebug, pCie, pCie->pInitialInst, pCie->InitialInstLen, 0);
}

int _PrintFde(DWARF_DEBUG* pDebug, const DWARF_FDE* pFde) {
  printf("0x%llx 0x%llx FDE cie=0x%llx pc=0x%llx..0x%llx\n", (ULL)pFde->Offset,
         (ULL)pFde->Length, (ULL)pFde->CieOffset, (ULL)pFde->InitialLocation,
         (ULL)(pFde->InitialLocation + pFde->AddressRange));
  return _PrintInstructions(pDebug, pFde->pCie, pFde->pInst, pFde->InstLen,
                            pFde->InitialLocation);
}

// ---- rules -----------------------------------------------------------------------------------

void _PrintCfa(const DWARF_REGRULE* pCfa) {
  if (pCfa->ValueType == DW_EXPR_EXPRESSION) {
    printf(" CFA=expr");
  } else if (pCfa->OffsetRelevant) {
    printf(" CFA=r%u%+lld", pCfa->RegNum, (LL)pCfa->OffsetOrBlockLen);
  } else {
    printf(" CFA=undefined");
  }
}

void _PrintRule(const DWARF_DEBUG* pDebug, U32 Reg, const DWARF_REGRULE* pRule) {
  LL Offset = (LL)pRule->OffsetOrBlockLen;
  switch (pRule->ValueType) {
  case DW_EXPR_EXPRESSION: printf(" r%u=exp", Reg); return;
  case DW_EXPR_VAL_EXPRESSION: printf(" r%u=vexp", Reg); return;
  case DW_EXPR_VAL_OFFSET: printf(" r%u=v:cfa%+lld", Reg, Offset); return;
  default: break;
  }
  if (pRule->OffsetRelevant) {
    printf(" r%u=cfa%+lld", Reg, Offset);
  } else if (pRule->RegNum != pDebug->FrameSameValue &&
             pRule->RegNum != pDebug->FrameUndefinedValue) {
    printf(" r%u=r%u", Reg, pRule->RegNum);
  }
}

// The row of the FDE's rule table at an address. 0, or 1 when its rules cannot be made.
int _PrintRow(DWARF_FDE* pFde, U64 Address) {
  DWARF_REGTABLE* pTable = nullptr;
  U64 RowPc = 0;
  I32 Code = _dwarf_frame_get_internal_table(pFde, Address, &pTable, &RowPc);
  printf("0x%llx", (ULL)Address);
  if (Code != 0) {
    printf(" error %d\n", Code);
    return 1;
  }
  _PrintCfa(&pTable->Cfa);
  for (U32 Reg = 0; Reg < pTable->ColumnCount; ++Reg) {
    _PrintRule(pFde->pDebug, Reg, &pTable->paRules[Reg]);
  }
  printf("\n");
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
