// ELF parser, location operations: the entry of a symbol's location that holds a PC, whether
// the location record can describe it, and the values a caller passed at a call site.

#include "elf/elfp_locops.h"

#include <cstdlib>
#include <cstring>

#include "elf/dwarf/dwarf.h"
#include "elf/dwarf/dwarf_loceval.h"
#include "elf/elfp_die.h"
#include "elf/elfp_priv.h"

namespace {

// Copies a description's operations: the count, or -1 when they do not fit.
I32 _CopyOps(const DWARF_LOCDESC* pDesc, DWARF_LOC* paOps, U32 MaxOps) {
  if (pDesc == nullptr || pDesc->paOps == nullptr) return 0;
  if (pDesc->NumOps > MaxOps || paOps == nullptr) return -1;
  memcpy(paOps, pDesc->paOps, pDesc->NumOps * sizeof(DWARF_LOC));
  return pDesc->NumOps;
}

// The operations at a PC that ELFP_GetSymLocOps asks for.
struct OPS_AT_PC {
  U64 Pc;           // the program counter
  DWARF_LOC* paOps; // where the operations go
  U32 MaxOps;       // entries of paOps
  I32 Count;        // the count copied, or -1
};

void _CopyOpsAtPc(void* pArg, DWARF_DEBUG*, DWARF_UNIT*, I64 n, DWARF_LOCDESC** papDescs) {
  OPS_AT_PC* q = (OPS_AT_PC*)pArg;
  q->Count = _CopyOps(_ELFP_FindLocEntry(n, papDescs, q->Pc, 0), q->paOps, q->MaxOps);
}

// One operation that the record turns into a piece of its own.
bool _IsRecordPiece(U8 Op) {
  if (Op >= DW_OP_reg0 && Op <= DW_OP_breg31) return true;
  if (Op >= DW_OP_const1u && Op <= DW_OP_consts) return true;
  switch (Op) {
  case DW_OP_addr:
  case DW_OP_addrx:
  case DW_OP_constx:
  case DW_OP_GNU_addr_index:
  case DW_OP_GNU_const_index:
  case DW_OP_regx:
  case DW_OP_bregx:
  case DW_OP_fbreg:
  case DW_OP_call_frame_cfa:
  case DW_OP_implicit_value:
  case DW_OP_const_type:
  case DW_OP_GNU_const_type:
    return true;
  default:
    return false;
  }
}

struct CALLSITE_WALK {
  U64 ReturnPc;     // the call site's return address
  U32 Reg;          // the parameter's register
  U64 SiteOffset;   // offset of the matching call site DIE; all ones before it is met
  DWARF_LOC* paOps; // where the value's operations go
  U32 MaxOps;       // entries of paOps
  I32 Count;        // operations copied; 0 none yet, -1 too many
  bool Done;        // the parameter was found
};

bool _IsCallSite(U64 Tag) {
  return Tag == DW_TAG_call_site || Tag == DW_TAG_GNU_call_site;
}

// The parameter's value operations, when it is passed in the walk's register.
void _VisitParam(DWARF_DIE* pDie, CALLSITE_WALK* pW) {
  U8 Found = 0;
  DWARF_ATTR* pLoc = _ELFP_GetOwnAttr(pDie, DW_AT_location, &Found);
  U32 Reg = 0;
  const bool Match = pLoc != nullptr &&
                     DWARF_LocExprReg(pLoc->Value1.pBytes, pLoc->Value0.u, &Reg) && Reg == pW->Reg;
  free(pLoc);
  if (!Match) return;
  pW->Done = true;
  DWARF_ATTR* pValue = _ELFP_GetOwnAttr(pDie, DW_AT_call_value, &Found);
  if (pValue == nullptr) pValue = _ELFP_GetOwnAttr(pDie, DW_AT_GNU_call_site_value, &Found);
  DWARF_LOCDESC* pDesc = nullptr;
  if (pValue != nullptr && pValue->Value1.pBytes != nullptr && pDie->pUnit != nullptr &&
      _dwarf_loc_fill_locexpr(_dwarf_die_debug(pDie), pDie->pUnit, &pDesc, pValue->Value1.pBytes,
                              (I32)pValue->Value0.u, pDie->pUnit->AddressSize) == 0) {
    pW->Count = _CopyOps(pDesc, pW->paOps, pW->MaxOps);
  }
  _dwarf_locdesc_free(pDesc);
  free(pValue);
}

void _VisitCallSiteDie(DWARF_DIE* pDie, const DWARF_DIE* pParent, void* pArg) {
  CALLSITE_WALK* pW = (CALLSITE_WALK*)pArg;
  if (pW->Done) return;
  const U64 Tag = _ELFP_DieTag(pDie);
  if (_IsCallSite(Tag)) {
    // The call site's own address: a GNU call site's abstract origin is the callee.
    const U16 Attr =
        _ELFP_FindSlot(pDie, DW_AT_call_return_pc) != nullptr ? DW_AT_call_return_pc : DW_AT_low_pc;
    U8 Found = 0;
    const U64 Pc =
        _ELFP_FindSlot(pDie, Attr) != nullptr ? ELFP_GetDieAttrUInt(pDie, Attr, &Found) : 0;
    if (Found && Pc == pW->ReturnPc) pW->SiteOffset = pDie->Offset;
  } else if ((Tag == DW_TAG_call_site_parameter || Tag == DW_TAG_GNU_call_site_parameter) &&
             pParent != nullptr && pParent->Offset == pW->SiteOffset) {
    _VisitParam(pDie, pW);
  }
}

} // namespace

I32 ELFP_GetSymLocOps(ELF_SYM_HANDLE Handle, U64 Pc, DWARF_LOC* paOps, U32 MaxOps) {
  DWARF_DIE* pDie = ELFP_GetDie(Handle);
  if (pDie == nullptr) return 0;
  U8 Found = 0;
  OPS_AT_PC Q = {Pc, paOps, MaxOps, 0};
  _ELFP_WithLocDescs(pDie, DW_AT_location, &Found, _CopyOpsAtPc, &Q);
  return Q.Count;
}

bool ELFP_LocOpsFitRecord(const DWARF_LOC* paOps, U32 NumOps) {
  U32 Pieces = 0;
  for (U32 i = 0; i < NumOps; ++i) {
    const U8 Op = paOps[i].Op;
    // The record sizes the piece its last operation made: an empty piece (first, after another
    // piece or after an offset folded into the first) would land on the wrong one or be lost.
    if (Op == DW_OP_piece) {
      if (i == 0 || !_IsRecordPiece(paOps[i - 1].Op)) return false;
      continue;
    }
    if (Op == DW_OP_plus_uconst) {
      if (i != 1) return false; // folded into the first piece
    } else if (!_IsRecordPiece(Op) || ++Pieces > 2) {
      return false;
    }
  }
  return Pieces > 0;
}

I32 ELFP_GetCallSiteValueOps(ELF_SYM_HANDLE Func, U64 ReturnPc, U32 Reg, DWARF_LOC* paOps,
                             U32 MaxOps) {
  DWARF_DIE* pFunc = ELFP_GetDie(Func);
  if (pFunc == nullptr || _dwarf_die_debug(pFunc) == nullptr || pFunc->pUnit == nullptr) return 0;
  // The walk frees what it visits, its first DIE too: it runs on a copy, in the DIE's unit.
  DWARF_DIE* pCopy = _dwarf_die_at_offset(pFunc, pFunc->Offset);
  if (pCopy == nullptr) return 0;
  DWARF_DEBUG* pDebug = _dwarf_die_debug(pFunc);
  DWARF_UNIT* pSaved = pDebug->pCurrentCompileUnit;
  pDebug->pCurrentCompileUnit = pFunc->pUnit;
  CALLSITE_WALK W = {ReturnPc, Reg, ~0ull, paOps, MaxOps, 0, false};
  _dwarf_walk_dies(pDebug, pCopy, _VisitCallSiteDie, &W);
  pDebug->pCurrentCompileUnit = pSaved;
  return W.Count;
}
