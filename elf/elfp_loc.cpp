// ELF parser, symbol location descriptions: one DWARF operation becomes at most one piece,
// the pieces of an expression are combined, and the entry of a location list that holds a
// program counter is chosen. Predicates answer where a description lies.

#include "elf/elfp_loc.h"

#include <cstdlib>
#include <cstring>

#include "elf/dwarf/dwarf.h"
#include "elf/dwarf/dwarf_loc.h"
#include "elf/elfmsg.h"
#include "elf/elfp_die.h"
#include "elf/elfp_priv.h"

namespace {

const U32 MAX_PIECES = 2;

bool _IsRegPiece(U32 Kind) {
  return Kind == LOC_REG || Kind == LOC_REG_OFFSET;
}

// A base-register operation: kind 5 in a frame base, else memory at the register plus offset.
void _RegOffset(ELF_LOC_PIECE* pPiece, U16 Attr, U32 Reg, I64 Offset) {
  if (Attr == DW_AT_frame_base) {
    pPiece->Kind = LOC_REG_OFFSET;
    pPiece->Reg = Reg;
    pPiece->Offset = Offset;
  } else {
    pPiece->Kind = LOC_MEM_REG_OFFSET;
    pPiece->SubKind = LOC_REG_OFFSET;
    pPiece->SubReg = Reg;
    pPiece->SubOffset = Offset;
  }
}

// An implicit constant: its byte count and at most its first 8 bytes.
void _ImplicitValue(ELF_LOC_PIECE* pPiece, U64 Size, const U8* pBytes) {
  pPiece->Kind = LOC_CONST;
  pPiece->Size = Size;
  if (Size > 8) {
    _ELFP_ReportWarning(ELFP_MSG_IMPLICIT_VALUE_SIZE);
    Size = 8;
  }
  if (pBytes != nullptr) memcpy(&pPiece->Value, pBytes, Size);
}

// The entry value: the inner expression's first piece at the PC.
void _EntryValue(ELF_LOC_PIECE* pPiece, DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, U64 Pc, U16 Attr,
                 const DWARF_LOC* pOp) {
  const U8* pBlock = (const U8*)(uintptr_t)pOp->Operand2;
  if (pBlock == nullptr) {
    _dwarf_report_lib_error(nullptr, DWARF_ERR_ARGUMENT, "dwarf_loclist_from_expr", 0);
    return;
  }
  DWARF_LOCDESC* pDesc = nullptr;
  ELF_SYM_LOC Inner = {};
  I32 Result = -1;
  if (_dwarf_loc_fill_locexpr(pDebug, pUnit, &pDesc, pBlock, (I32)pOp->Operand1,
                              pUnit->AddressSize) == 0) {
    Result = _ELFP_SelectLocEntry(pDebug, pUnit, 1, &pDesc, Pc, 0, Attr, &Inner);
  }
  _dwarf_locdesc_free(pDesc);
  if (Result != 0) {
    _ELFP_ReportWarning(ELFP_MSG_ENTRY_VALUE);
    return;
  }
  const ELF_LOC_PIECE& First = Inner.aPieces[0];
  pPiece->Kind = LOC_ENTRY_VALUE;
  pPiece->SubKind = First.Kind;
  pPiece->SubAddr = First.Addr;
  pPiece->SubReg = First.Reg;
  pPiece->SubOffset = First.Offset;
}

// Folds an address, register or frame-base piece and a following DW_OP_plus_uconst.
void _FoldPlusOffset(ELF_SYM_LOC* pLoc) {
  ELF_LOC_PIECE* pFirst = &pLoc->aPieces[0];
  I64 Offset = pLoc->aPieces[1].Offset;
  if (pFirst->Kind == LOC_ADDR) {
    pFirst->Addr += (U64)Offset;
  } else if (pFirst->Kind == LOC_REG) {
    pFirst->Kind = LOC_REG_OFFSET;
    pFirst->Offset = Offset;
  } else {
    pFirst->Offset += Offset;
  }
  pLoc->NumPieces = 1;
}

// The value an expression computes. The inner piece of a base-register piece is the register
// plus offset itself, and an entry value is a value already; copying their own fields into the
// inner piece would lose the register.
void _MakeStackValue(ELF_LOC_PIECE* pPiece) {
  if (pPiece->Kind == LOC_ENTRY_VALUE) return;
  if (pPiece->Kind == LOC_MEM_REG_OFFSET) {
    pPiece->Kind = LOC_STACK_VALUE;
    return;
  }
  pPiece->SubKind = pPiece->Kind;
  pPiece->SubAddr = pPiece->Addr;
  pPiece->SubReg = pPiece->Reg;
  pPiece->SubOffset = pPiece->Offset;
  pPiece->Kind = LOC_STACK_VALUE;
}

// The data member offset of a constant-form DW_AT_data_member_location, or offset 0 of a union
// member without one.
bool _MemberOffset(DWARF_DIE* pDie, bool HasAttr, ELF_SYM_LOC* pLoc) {
  I64 Offset = 0;
  if (!HasAttr) {
    DWARF_DIE* pParent = ELFP_DieGetParent(pDie);
    if (pParent == nullptr || _ELFP_DieTag(pParent) != DW_TAG_union_type) return false;
  } else {
    U8 Found = 0;
    U64 Value = ELFP_GetDieAttrUInt(pDie, DW_AT_data_member_location, &Found);
    if (!Found && _ELFP_FindSlot(pDie, DW_AT_data_bit_offset) == nullptr) return false;
    Offset = Found ? (I64)Value : 0;
  }
  *pLoc = {};
  pLoc->NumPieces = 1;
  pLoc->aPieces[0].Kind = LOC_PARENT_LOC_OFFSET;
  pLoc->aPieces[0].Offset = Offset;
  return true;
}

// The description at a PC that _ELFP_GetDieLoc asks for.
struct DIE_LOC_QUERY {
  ELF_SYM_LOC* pLoc; // where it goes
  U64 Pc;            // the program counter
  U16 Attr;          // the location attribute
};

void _SelectDieLoc(void* pArg, DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, I64 Count,
                   DWARF_LOCDESC** papDescs) {
  const DIE_LOC_QUERY* q = (const DIE_LOC_QUERY*)pArg;
  _ELFP_SelectLocEntry(pDebug, pUnit, Count, papDescs, q->Pc, 0, q->Attr, q->pLoc);
}

bool _IsConstForm(U32 Form) {
  return Form == DW_FORM_data1 || Form == DW_FORM_data2 || Form == DW_FORM_udata ||
         Form == DW_FORM_sdata || Form == DW_FORM_implicit_const;
}

// The forms by which a location attribute names a location list.
bool _IsLocListForm(U32 Form) {
  return Form == DW_FORM_data4 || Form == DW_FORM_data8 || Form == DW_FORM_sec_offset ||
         Form == DW_FORM_loclistx;
}

} // namespace

// ---- Translation --------------------------------------------------------------------------------

I32 _ELFP_TranslateLocOp(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, U64 Pc, U16 Attr,
                         const DWARF_LOC* pOp, ELF_LOC_PIECE* pPiece) {
  *pPiece = {};
  U8 Op = pOp->Op;
  if (Op >= DW_OP_reg0 && Op <= DW_OP_reg31) {
    pPiece->Kind = LOC_REG;
    pPiece->Reg = Op - DW_OP_reg0;
  } else if (Op >= DW_OP_breg0 && Op <= DW_OP_breg31) {
    _RegOffset(pPiece, Attr, Op - DW_OP_breg0, (I64)pOp->Operand1);
  } else if (Op >= DW_OP_const1u && Op <= DW_OP_consts) {
    pPiece->Kind = LOC_CONST;
    pPiece->Value = pOp->Operand1;
  } else {
    switch (Op) {
    case DW_OP_addr:
      pPiece->Kind = LOC_ADDR;
      pPiece->Addr = pOp->Operand1;
      break;
    case DW_OP_addrx:
    case DW_OP_GNU_addr_index:
      pPiece->Kind = LOC_ADDR;
      pPiece->Addr = pOp->Operand2;
      break;
    case DW_OP_constx:
    case DW_OP_GNU_const_index:
      pPiece->Kind = LOC_CONST;
      pPiece->Value = pOp->Operand2;
      break;
    case DW_OP_regx:
    case DW_OP_regval_type:
    case DW_OP_GNU_regval_type:
      pPiece->Kind = LOC_REG;
      pPiece->Reg = (U32)pOp->Operand1;
      break;
    case DW_OP_bregx:
      _RegOffset(pPiece, Attr, (U32)pOp->Operand1, (I64)pOp->Operand2);
      break;
    case DW_OP_fbreg:
      pPiece->Kind = LOC_MEM_BP_OFFSET;
      pPiece->Offset = (I64)pOp->Operand1;
      break;
    // The CFA by the call frame rules at the PC; a zeroed piece without a rule there, and for
    // PC 0 or -1 (any PC), where no rule applies.
    case DW_OP_call_frame_cfa: {
      ELF_SYM_LOC Cfa = {};
      if (Pc != 0 && Pc != ~0ull && pDebug != nullptr) {
        _ELFP_GetCfaRuleAtPC(&Cfa, pDebug->pUserData, Pc);
      }
      *pPiece = Cfa.aPieces[0];
      break;
    }
    case DW_OP_plus_uconst:
      pPiece->Kind = LOC_PARENT_LOC_OFFSET;
      pPiece->Offset = (I64)pOp->Operand1;
      break;
    case DW_OP_implicit_value:
    case DW_OP_const_type:
    case DW_OP_GNU_const_type:
      _ImplicitValue(pPiece, pOp->Operand1, (const U8*)(uintptr_t)pOp->Operand2);
      break;
    case DW_OP_entry_value:
    case DW_OP_GNU_entry_value:
      _EntryValue(pPiece, pDebug, pUnit, Pc, Attr, pOp);
      break;
    default:
      return -1;
    }
  }
  return 0;
}

I32 _ELFP_BuildLoc(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, U64 Pc, U16 Attr,
                   const DWARF_LOCDESC* pDesc, ELF_SYM_LOC* pLoc) {
  ELF_SYM_LOC Loc = {};
  U32 n = 0;
  for (U32 i = 0; i < pDesc->NumOps; ++i) {
    const DWARF_LOC* pOp = &pDesc->paOps[i];
    ELF_LOC_PIECE Piece;
    if (_ELFP_TranslateLocOp(pDebug, pUnit, Pc, Attr, pOp, &Piece) != 0) {
      if (pOp->Op == DW_OP_piece) {
        if (n > 0) Loc.aPieces[n - 1].Size = pOp->Operand1;
      } else if (pOp->Op == DW_OP_bit_piece) {
        _ELFP_ReportWarning(ELFP_MSG_LOC_UNALIGNED_PIECE);
      } else if (pOp->Op != DW_OP_stack_value) {
        _ELFP_ReportWarning(ELFP_MSG_LOC_PARSE_FAILED);
      }
      continue;
    }
    if (n == MAX_PIECES) {
      _ELFP_ReportWarning(ELFP_MSG_LOC_TOO_MANY_PARTS);
      break;
    }
    Loc.aPieces[n++] = Piece;
  }
  if (n == 0) return -1;
  Loc.NumPieces = n;
  if (n == 2 && Loc.aPieces[1].Kind == LOC_PARENT_LOC_OFFSET) _FoldPlusOffset(&Loc);
  if (pDesc->paOps[pDesc->NumOps - 1].Op == DW_OP_stack_value && Loc.NumPieces == 1) {
    _MakeStackValue(&Loc.aPieces[0]);
  }
  *pLoc = Loc;
  return 0;
}

I32 _ELFP_SelectLocEntry(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, I64 Count,
                         DWARF_LOCDESC** papDescs, U64 Pc, U64 Base, U16 Attr, ELF_SYM_LOC* pLoc) {
  if (pLoc == nullptr) return -1;
  *pLoc = {};
  if (pDebug == nullptr || pUnit == nullptr) return -1;
  const DWARF_LOCDESC* pDesc = _ELFP_FindLocEntry(Count, papDescs, Pc, Base);
  return pDesc == nullptr ? -1 : _ELFP_BuildLoc(pDebug, pUnit, Pc, Attr, pDesc, pLoc);
}

const DWARF_LOCDESC* _ELFP_FindLocEntry(I64 Count, DWARF_LOCDESC** papDescs, U64 Pc, U64 Base) {
  if (papDescs == nullptr) return nullptr;
  bool AnyPc = Pc == 0 || Pc == ~0ull;
  for (I64 i = 0; i < Count; ++i) {
    const DWARF_LOCDESC* pDesc = papDescs[i];
    if (pDesc == nullptr || pDesc->NumOps == 0 || pDesc->paOps == nullptr) continue;
    U64 Low = pDesc->LowPC + Base;
    U64 High = pDesc->HighPC + Base < pDesc->HighPC ? ~0ull : pDesc->HighPC + Base;
    // An entry that ends where it starts holds no PC: the value is not available there.
    bool Match = AnyPc || (Low <= Pc && Pc < High);
    if (Match) return pDesc;
  }
  return nullptr;
}

// ---- Descriptions of a DIE ----------------------------------------------------------------------

bool _ELFP_WithLocDescs(DWARF_DIE* pDie, U16 Attr, U8* pFound, ELFP_LOCDESC_USE* pfUse,
                        void* pArg) {
  *pFound = 0;
  if (_ELFP_FileOfDie(pDie) == nullptr) return false;
  DWARF_ATTR* pAttr = _ELFP_FindAttr(pDie, Attr, pFound, 0);
  if (pAttr != nullptr && pAttr->pDie != nullptr && pAttr->pDie->pUnit != nullptr &&
      !_IsConstForm(pAttr->Form)) {
    DWARF_DEBUG* pDebug = _dwarf_die_debug(pAttr->pDie);
    DWARF_UNIT* pUnit = pAttr->pDie->pUnit;
    DWARF_LOCDESC** papDescs = nullptr;
    DWARF_LOCDESC* pExpr = nullptr;
    I64 Count = 0;
    if (pAttr->Form == DW_FORM_exprloc) {
      if (pAttr->Value1.pBytes == nullptr && pAttr->Value0.u != 0) {
        _dwarf_report_lib_error(nullptr, DWARF_ERR_ARGUMENT, "dwarf_loclist_from_expr", 0);
      } else if (_dwarf_loc_fill_locexpr(pDebug, pUnit, &pExpr, pAttr->Value1.pBytes,
                                         (I32)pAttr->Value0.u, pUnit->AddressSize) == 0) {
        papDescs = &pExpr;
        Count = 1;
      }
    } else if (dwarf_loclist_n(pAttr, &papDescs, &Count) != DWARF_RES_OK) {
      Count = 0;
    }
    pfUse(pArg, pDebug, pUnit, Count, papDescs);
    _dwarf_locdesc_free(pExpr);
    _dwarf_locdesc_free(pAttr->pLocDesc);
  }
  free(pAttr);
  return true;
}

void _ELFP_GetDieLoc(ELF_SYM_LOC* pLoc, DWARF_DIE* pDie, U64 Pc, U16 Attr) {
  *pLoc = {};
  U8 Found = 0;
  // List entries come with absolute addresses: no base is added.
  DIE_LOC_QUERY Q = {pLoc, Pc, Attr};
  if (!_ELFP_WithLocDescs(pDie, Attr, &Found, _SelectDieLoc, &Q)) return;
  if (Attr == DW_AT_data_member_location && pLoc->NumPieces == 0) {
    _MemberOffset(pDie, Found != 0, pLoc);
  }
}

void _ELFP_GetDieLocByTag(ELF_SYM_LOC* pLoc, DWARF_DIE* pDie, U64 Pc) {
  switch (_ELFP_DieTag(pDie)) {
  case DW_TAG_member:
    _ELFP_GetDieLoc(pLoc, pDie, Pc, DW_AT_data_member_location);
    if (pLoc->NumPieces == 0) _ELFP_GetDieLoc(pLoc, pDie, Pc, DW_AT_location);
    break;
  case DW_TAG_inheritance:
    _ELFP_GetDieLoc(pLoc, pDie, Pc, DW_AT_data_member_location);
    break;
  case DW_TAG_subprogram:
  case DW_TAG_inlined_subroutine:
    _ELFP_GetDieLoc(pLoc, pDie, Pc, DW_AT_frame_base);
    break;
  default:
    _ELFP_GetDieLoc(pLoc, pDie, Pc, DW_AT_location);
    break;
  }
}

bool _ELFP_HasStaticAddr(DWARF_DIE* pDie) {
  // A static variable's location is one expression; a location list (an offset or index form)
  // belongs to a local whose place moves with the PC, and is not decoded to learn that.
  const DWARF_ATTR_SLOT* pSlot = _ELFP_FindSlot(pDie, DW_AT_location);
  if (pSlot != nullptr && _IsLocListForm(pSlot->Form)) return false;
  ELF_SYM_LOC Loc;
  _ELFP_GetDieLoc(&Loc, pDie, 0, DW_AT_location);
  return Loc.NumPieces > 0 && ELFP_LocIsInMemory(&Loc) && ELFP_LocIsFrameIndependent(&Loc);
}

bool _ELFP_DieLocIsList(DWARF_DIE* pDie) {
  const DWARF_ATTR_SLOT* pSlot = _ELFP_FindSlot(pDie, DW_AT_location);
  return pSlot != nullptr && _IsLocListForm(pSlot->Form);
}

U64 ELFP_GetMemberOffset(DWARF_DIE* pDie) {
  U64 Tag = _ELFP_DieTag(pDie);
  if (Tag != DW_TAG_member && Tag != DW_TAG_enumerator && Tag != DW_TAG_subprogram) return 0;
  ELF_SYM_LOC Loc;
  _ELFP_GetDieLocByTag(&Loc, pDie, 0);
  if (Loc.NumPieces != 1 || Loc.aPieces[0].Kind != LOC_PARENT_LOC_OFFSET) return 0;
  return Loc.aPieces[0].Offset < 0 ? 0 : (U64)Loc.aPieces[0].Offset;
}

// ---- Predicates ---------------------------------------------------------------------------------

bool ELFP_LocPieceIsInMemory(const ELF_LOC_PIECE* pPiece) {
  switch (pPiece->Kind) {
  case LOC_ADDR:
  case LOC_ADDR_OFFSET:
  case LOC_MEM_REG_OFFSET:
  case LOC_MEM_SP_OFFSET:
  case LOC_MEM_BP_OFFSET:
  case LOC_MEM_CFA_OFFSET:
  case LOC_ENTRY_VALUE:
  case LOC_STACK_VALUE:
    return true;
  default:
    return false;
  }
}

bool ELFP_LocPieceIsFrameIndependent(const ELF_LOC_PIECE* pPiece) {
  U32 Kind = pPiece->Kind;
  if (Kind == LOC_CONST || Kind == LOC_ADDR || Kind == LOC_ADDR_OFFSET) return true;
  return _IsRegPiece(Kind) && pPiece->Reg != ELF_LOC_REG_UNDEFINED &&
         pPiece->Reg != ELF_LOC_REG_SAME_VALUE;
}

bool ELFP_LocIsFrameIndependent(const ELF_SYM_LOC* pLoc) {
  for (U32 i = 0; i < pLoc->NumPieces && i < MAX_PIECES; ++i) {
    if (!ELFP_LocPieceIsFrameIndependent(&pLoc->aPieces[i])) return false;
  }
  return true;
}

bool ELFP_LocIsMixed(const ELF_SYM_LOC* pLoc) {
  bool Reg = false, Mem = false;
  for (U32 i = 0; i < pLoc->NumPieces && i < MAX_PIECES; ++i) {
    Reg |= _IsRegPiece(pLoc->aPieces[i].Kind);
    Mem |= ELFP_LocPieceIsInMemory(&pLoc->aPieces[i]);
  }
  return Reg && Mem;
}

bool ELFP_LocIsInMemory(const ELF_SYM_LOC* pLoc) {
  if (pLoc->NumPieces == 0) return false;
  return ELFP_LocPieceIsInMemory(&pLoc->aPieces[0]) && !ELFP_LocIsMixed(pLoc);
}

bool ELFP_LocIsInRegisters(const ELF_SYM_LOC* pLoc) {
  if (pLoc->NumPieces == 0) return false;
  return _IsRegPiece(pLoc->aPieces[0].Kind) && !ELFP_LocIsMixed(pLoc);
}

bool ELFP_LocIsConstant(const ELF_SYM_LOC* pLoc) {
  return pLoc->NumPieces > 0 && pLoc->aPieces[0].Kind == LOC_CONST && !ELFP_LocIsMixed(pLoc);
}
