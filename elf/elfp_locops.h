// ELF parser: the decoded operations of a location where the location record (elfp_loc.h)
// cannot describe it: computed values, entry values, values split into many pieces. The
// operations are run by the DWARF library's evaluator (dwarf_loceval.h) against a frame. Callers
// hold the symbol-database lock.
#pragma once

#include "core/types.h"
#include "elf/dwarf/dwarf_loc.h"
#include "elf/elfp_handle.h"

enum { ELF_MAX_LOC_OPS = 64 }; // operations of one expression handed out

// The operations of the symbol's DW_AT_location at the PC (the entry of its location list that
// holds it), copied into paOps. Their count; 0 without a location there; -1 when there are
// more than MaxOps. Block operands point into the file's section data (valid while it is open).
I32 ELFP_GetSymLocOps(ELF_SYM_HANDLE Handle, U64 Pc, DWARF_LOC* paOps, U32 MaxOps);
// Whether the location record describes the operations so that a frame resolves it: at most
// two pieces, each one operation that the record has a kind for, a constant offset after the
// first, each DW_OP_piece right after its operation; no computed value (DW_OP_stack_value),
// entry value, empty piece or bit piece.
bool ELFP_LocOpsFitRecord(const DWARF_LOC* paOps, U32 NumOps);
// The operations of DW_AT_call_value of the parameter passed in register Reg at the call site
// in function Func that returns to ReturnPc; counts as ELFP_GetSymLocOps.
I32 ELFP_GetCallSiteValueOps(ELF_SYM_HANDLE Func, U64 ReturnPc, U32 Reg, DWARF_LOC* paOps,
                             U32 MaxOps);
