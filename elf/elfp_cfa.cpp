// ELF parser, call-frame rules: the rule that gives the CFA at a PC and the rules of every
// register at a PC, as location descriptions, from the rule table the DWARF library makes for
// the FDE of the PC; the last few answers of each are kept per file.

#include <cstdlib>
#include <cstring>

#include "core/coreif.h"
#include "elf/dwarf/dwarf.h"
#include "elf/dwarf/dwarf_frame.h"
#include "elf/elfmsg.h"
#include "elf/elfp_priv.h"

namespace {

// Reporting places of the library error 28 sent here.
enum : I32 {
  LOC_NO_FDE = 1,      // the library gave no FDE
  LOC_OUTSIDE_FDE = 2, // the PC lies outside the FDE it gave
};

const char* const OP_CFA_RULE = "dwarf_get_fde_info_for_cfa_reg3";
const char* const OP_ALL_RULES = "dwarf_get_fde_info_for_all_regs3";

// The parser's rule table, shared by all files; it keeps its largest size.
DWARF_REGTABLE _RuleTable = {};

ELF_SYM_LOC _RegLoc(U32 Reg) {
  ELF_SYM_LOC Loc = {};
  Loc.NumPieces = 1;
  Loc.aPieces[0].Kind = LOC_REG;
  Loc.aPieces[0].Reg = Reg;
  return Loc;
}

// A CFA rule that keeps the same value, or that no instruction has set (no register and no
// offset): the CFA is the stack pointer's value.
bool _CfaIsStackPointer(const DWARF_REGRULE& Cfa) {
  return Cfa.RegNum == ELF_LOC_REG_SAME_VALUE ||
         (Cfa.ValueType == DW_EXPR_OFFSET && !Cfa.OffsetRelevant);
}

// The FDE that covers the pc: null when there is none (an FDE the library gives that does not
// cover it reports error 28 under the operation's name).
DWARF_FDE* _FdeAt(const ELF_FILE* pFile, U64 Pc, const char* sOperation) {
  if (pFile->paFdes == nullptr) return nullptr;
  DWARF_FDE* pFde = nullptr;
  U64 Low = 0, High = 0;
  if (dwarf_get_fde_at_pc((DWARF_FDE**)pFile->paFdes, Pc, &pFde, &Low, &High) != DWARF_RES_OK) {
    return nullptr;
  }
  I32 Location = pFde == nullptr                                    ? LOC_NO_FDE
                 : Pc - pFde->InitialLocation >= pFde->AddressRange ? LOC_OUTSIDE_FDE
                                                                    : 0;
  if (Location == 0) return pFde;
  _dwarf_report_error(pFile->pDwarf, nullptr, DWARF_ERR_ARGUMENT, sOperation, Location);
  return nullptr;
}

U64 _NumRuleRuns = 0; // rule tables made by _RulesAt

// The library's rules at the pc; null when they cannot be made.
const DWARF_REGTABLE* _RulesAt(const ELF_FILE* pFile, U64 Pc, const char* sOperation) {
  _NumRuleRuns++;
  DWARF_FDE* pFde = _FdeAt(pFile, Pc, sOperation);
  DWARF_REGTABLE* pTable = nullptr;
  U64 RowPc = 0;
  if (pFde == nullptr || _dwarf_frame_get_internal_table(pFde, Pc, &pTable, &RowPc) != 0) {
    return nullptr;
  }
  return pTable;
}

// Makes the shared table at least Count columns wide: false when out of memory (reported).
bool _GrowRuleTable(U32 Count) {
  if (_RuleTable.ColumnCount >= Count) return true;
  DWARF_REGRULE* paRules = (DWARF_REGRULE*)calloc(Count, sizeof(DWARF_REGRULE));
  if (paRules == nullptr) {
    _ELFP_ReportError(ELFP_MSG_OUT_OF_MEMORY);
    return false;
  }
  free(_RuleTable.paRules);
  _RuleTable.paRules = paRules;
  _RuleTable.ColumnCount = (U16)Count;
  return true;
}

// The description of register Column's rule in the shared table.
ELF_SYM_LOC _RegRule(const ELF_FILE* pFile, U32 Column, U32 SpReg, U32 PcReg) {
  const U32 RetAddrReg = pFile->RetAddrReg;
  if (Column == RetAddrReg && Column != PcReg) return _RegLoc(ELF_LOC_REG_UNDEFINED);
  DWARF_REGRULE Rule = {0, DW_EXPR_OFFSET, (U16)ELF_LOC_REG_SAME_VALUE, 0, nullptr};
  I64 Offset = 0;
  U32 RuleColumn = Column == PcReg ? RetAddrReg : Column; // the PC is where the return address is
  if (Column == SpReg) {
    Rule = _RuleTable.Cfa;
    if (_CfaIsStackPointer(Rule)) return _RegLoc(SpReg);
    Offset = (I64)Rule.OffsetOrBlockLen * pFile->CfaOffsetScale;
  } else if (RuleColumn < _RuleTable.ColumnCount) {
    Rule = _RuleTable.paRules[RuleColumn];
    Offset = (I64)Rule.OffsetOrBlockLen;
  }
  if (Rule.RegNum == ELF_LOC_REG_SAME_VALUE) return _RegLoc(RuleColumn);
  ELF_SYM_LOC Loc;
  _ELFP_RuleToLoc(&Loc, Rule.ValueType, Rule.OffsetRelevant, RuleColumn, Offset, Rule.RegNum);
  return Loc;
}

// The kept entry that Matches, stamped as used; null when none does.
template <typename ENTRY, typename MATCH>
ENTRY* _FindKept(ELF_FILE* pFile, ENTRY (&aEntries)[ELF_RULE_CACHE_SIZE], MATCH Matches) {
  for (ENTRY& e : aEntries) {
    if (e.LastUse != 0 && Matches(e)) {
      e.LastUse = ++pFile->RuleCache.Clock;
      return &e;
    }
  }
  return nullptr;
}

// The entry to keep a new answer in: an empty one, else the one used longest ago; stamped.
template <typename ENTRY> ENTRY& _KeepIn(ELF_FILE* pFile, ENTRY (&aEntries)[ELF_RULE_CACHE_SIZE]) {
  ENTRY* pOldest = &aEntries[0];
  for (ENTRY& e : aEntries) {
    if (e.LastUse < pOldest->LastUse) pOldest = &e;
  }
  pOldest->LastUse = ++pFile->RuleCache.Clock;
  return *pOldest;
}

} // namespace

U64 _ELFP_GetNumRuleRuns() {
  return _NumRuleRuns;
}

void _ELFP_RuleToLoc(ELF_SYM_LOC* pLoc, U8 ValueType, U8 OffsetRelevant, U32 Column, I64 Offset,
                     U16 Reg) {
  *pLoc = {};
  ELF_LOC_PIECE* pPiece = &pLoc->aPieces[0];
  switch (ValueType) {
  case DW_EXPR_OFFSET:
    if (OffsetRelevant) {
      pPiece->Kind = Column == Core::DwarfSpReg ? LOC_REG_OFFSET : LOC_MEM_CFA_OFFSET;
      pPiece->Offset = Offset;
    } else {
      pPiece->Kind = LOC_REG;
    }
    pPiece->Reg = Reg;
    break;
  case DW_EXPR_VAL_OFFSET:
    pPiece->Kind = LOC_CFA_OFFSET;
    pPiece->Offset = Offset;
    break;
  case DW_EXPR_EXPRESSION:
    _ELFP_ReportWarning(ELFP_MSG_CFI_EXPRESSION);
    return;
  case DW_EXPR_VAL_EXPRESSION:
    _ELFP_ReportWarning(ELFP_MSG_CFI_VAL_EXPRESSION);
    return;
  default:
    _ELFP_ReportWarning(ELFP_MSG_CFI_UNKNOWN_RULE);
    return;
  }
  pLoc->NumPieces = 1;
}

void _ELFP_GetCfaRuleAtPC(ELF_SYM_LOC* pLoc, ELF_FILE* pFile, U64 Pc) {
  *pLoc = {};
  if (!_ELFP_IsKnown(pFile) || Pc == ~0ull) return;
  const U32 SpReg = Core::DwarfSpReg;
  const ELF_CFA_CACHE_ENTRY* pKept = _FindKept(
      pFile, pFile->RuleCache.aCfa, [&](const auto& e) { return e.Pc == Pc && e.SpReg == SpReg; });
  if (pKept != nullptr) {
    *pLoc = pKept->Loc;
    return;
  }
  const U32 Serial = _ELFP_GetMsgSerial();
  const DWARF_REGTABLE* pTable = _RulesAt(pFile, Pc, OP_CFA_RULE);
  if (pTable == nullptr) return;
  const DWARF_REGRULE& Cfa = pTable->Cfa;
  if (_CfaIsStackPointer(Cfa)) {
    *pLoc = _RegLoc(SpReg);
  } else {
    _ELFP_RuleToLoc(pLoc, Cfa.ValueType, Cfa.OffsetRelevant, SpReg, (I64)Cfa.OffsetOrBlockLen,
                    Cfa.RegNum);
  }
  if (Serial != _ELFP_GetMsgSerial()) return;
  ELF_CFA_CACHE_ENTRY& e = _KeepIn(pFile, pFile->RuleCache.aCfa);
  e.Pc = Pc, e.SpReg = SpReg, e.Loc = *pLoc;
}

U32 ELFP_GetRegRulesAtPC(const ELF_FILE* pFile, U64 Pc, U32 Count, ELF_SYM_LOC* paLocs) {
  if (!_ELFP_IsKnown(pFile) || Count == 0 || paLocs == nullptr || Pc == ~0ull) return 0;
  U32 n = Count < ELF_MAX_REG_RULES ? Count : ELF_MAX_REG_RULES;
  const U32 SpReg = Core::DwarfSpReg, PcReg = Core::DwarfPcReg;
  // The cache is the file's own state, not what the file says: it changes under a const file.
  ELF_FILE* pKeeper = const_cast<ELF_FILE*>(pFile);
  const ELF_RULE_CACHE_ENTRY* pKept =
      _FindKept(pKeeper, pKeeper->RuleCache.aRegs, [&](const auto& e) {
        return e.Pc == Pc && e.Count == n && e.SpReg == SpReg && e.PcReg == PcReg;
      });
  if (pKept != nullptr) {
    memcpy(paLocs, pKept->aLocs, (size_t)n * sizeof(ELF_SYM_LOC));
    return n;
  }
  const U32 Serial = _ELFP_GetMsgSerial();
  const DWARF_REGTABLE* pTable = _RulesAt(pFile, Pc, OP_ALL_RULES);
  if (pTable == nullptr || !_GrowRuleTable(n)) return 0;
  DWARF_REGTABLE* pShared = &_RuleTable;
  if (_dwarf_frame_regtable_copy(pFile->pDwarf, &pShared, pTable) != 0) return 0;
  for (U32 j = 0; j < n; ++j)
    paLocs[j] = _RegRule(pFile, j, SpReg, PcReg);
  if (n <= ELF_RULE_CACHE_REGS && Serial == _ELFP_GetMsgSerial()) {
    ELF_RULE_CACHE_ENTRY& e = _KeepIn(pKeeper, pKeeper->RuleCache.aRegs);
    e.Pc = Pc, e.Count = n, e.SpReg = SpReg, e.PcReg = PcReg;
    memcpy(e.aLocs, paLocs, (size_t)n * sizeof(ELF_SYM_LOC));
  }
  return n;
}

I64 ELFP_GetReturnAddrReg() {
  const ELF_FILE* pFile = ELFP_GetCurFile();
  return _ELFP_IsKnown(pFile) && pFile->NumCies > 0 ? (I64)pFile->RetAddrReg : -1;
}
