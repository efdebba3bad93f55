// ELF parser: symbol location descriptions. Where the value of a symbol lives (memory, a
// register, an offset from a register, the frame base or the CFA, its parent object, or a
// constant), built from a DIE's location attribute at a program counter (elfp_loc.cpp). The
// record is a plain value copied everywhere.
#pragma once

#include "core/types.h"

// Piece kinds; the order is the numbering of the record.
enum ELF_LOC_KIND : U32 {
  LOC_NONE = 0,
  LOC_CONST = 1,                // the value is a constant: Value (Size for implicit bytes)
  LOC_ADDR = 2,                 // in memory at Addr
  LOC_ADDR_OFFSET = 3,          // in memory at Addr + Offset
  LOC_REG = 4,                  // in register Reg
  LOC_REG_OFFSET = 5,           // the value is register Reg + Offset
  LOC_MEM_REG_OFFSET = 6,       // in memory at what the inner piece (kind 5) computes
  LOC_SP_OFFSET = 7,            // the value is the stack pointer + Offset
  LOC_BP_OFFSET = 8,            // the value is the frame base + Offset
  LOC_CFA_OFFSET = 9,           // the value is the CFA + Offset
  LOC_MEM_SP_OFFSET = 10,       // in memory at the stack pointer + Offset
  LOC_MEM_BP_OFFSET = 11,       // in memory at the frame base + Offset
  LOC_MEM_CFA_OFFSET = 12,      // in memory at the CFA + Offset
  LOC_PARENT_VALUE_OFFSET = 13, // the value is the parent object's value + Offset
  LOC_PARENT_LOC_OFFSET = 14,   // at the parent object's location + Offset (a data member)
  LOC_ENTRY_VALUE = 15,         // the value the inner piece had on entry to the function
  LOC_STACK_VALUE = 16,         // the value that the inner piece computes
};

// Pseudo-registers of the call frame rules: an undefined value, the caller's value.
const U32 ELF_LOC_REG_UNDEFINED = 1034;
const U32 ELF_LOC_REG_SAME_VALUE = 1035;

// One piece of a location; which fields are valid depends on Kind (see ELF_LOC_KIND).
struct ELF_LOC_PIECE {
  U32 Kind;      // ELF_LOC_KIND; 0 none
  U64 Addr;      // target address
  U64 Size;      // bytes of the piece (DW_OP_piece, implicit bytes); 0 not given
  U32 Reg;       // DWARF register number
  I64 Offset;    // offset added to the base of the kind
  U64 Value;     // constant, or up to 8 implicit bytes in target byte order
  U32 SubKind;   // kind of the inner piece of kinds 6, 15 and 16
  U64 SubAddr;   // address of the inner piece
  U64 SubReg;    // register of the inner piece
  I64 SubOffset; // offset of the inner piece
};

// A location description: 0 (none), 1 or 2 pieces; a piece beyond NumPieces is ignored.
struct ELF_SYM_LOC {
  U32 NumPieces;            // pieces in use
  ELF_LOC_PIECE aPieces[2]; // the pieces in order
};

bool ELFP_LocPieceIsInMemory(const ELF_LOC_PIECE* pPiece);
bool ELFP_LocPieceIsFrameIndependent(const ELF_LOC_PIECE* pPiece);
bool ELFP_LocIsFrameIndependent(const ELF_SYM_LOC* pLoc); // true for the empty description
bool ELFP_LocIsMixed(const ELF_SYM_LOC* pLoc);            // a register piece and a memory piece
bool ELFP_LocIsInMemory(const ELF_SYM_LOC* pLoc);
bool ELFP_LocIsInRegisters(const ELF_SYM_LOC* pLoc);
bool ELFP_LocIsConstant(const ELF_SYM_LOC* pLoc); // first piece a constant, not mixed
