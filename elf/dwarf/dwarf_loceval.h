// DWARF location expressions run: the operations that dwarf_loc.h decoded are executed on a
// bounded stack against a frame that the caller describes through callbacks (registers, target
// memory, frame base, CFA, entry values). The result is the list of pieces the value is made
// of, each in memory, in a register, a computed value, implicit bytes or optimised out.
//
// Arithmetic uses the generic type: unsigned, of the address size, compared and divided as
// signed. Every expression stops after a bounded number of steps, so a branch cycle ends with an
// error instead of a hang.
#pragma once

#include "core/types.h"
#include "elf/dwarf/dwarf_loc.h"

// Evaluation errors: name, text.
// clang-format off
#define DWARF_EVAL_ERR_LIST(X)                                                                 \
  X(OK,            "no error")                                                               \
  X(EMPTY,         "empty location expression")                                              \
  X(UNDERFLOW,     "stack underflow")                                                        \
  X(OVERFLOW,      "stack overflow")                                                         \
  X(UNKNOWN_OP,    "unsupported location operation")                                         \
  X(DIV_ZERO,      "division by zero")                                                       \
  X(TOO_LONG,      "location expression runs too long")                                      \
  X(BAD_BRANCH,    "branch target is not an operation")                                      \
  X(AFTER_LOC,     "operation after a register, implicit or stack value location")           \
  X(TOO_MANY,      "too many location pieces")                                               \
  X(NO_REGISTER,   "register not available")                                                 \
  X(NO_MEMORY,     "memory cannot be read")                                                  \
  X(NO_FRAME_BASE, "frame base not available")                                               \
  X(NO_CFA,        "CFA not available")                                                      \
  X(ENTRY_VALUE,   "entry value not available")                                              \
  X(BAD_OPERAND,   "bad operand")
// clang-format on

#define DWARF_X_EVAL_ERR(Name, Text) DWARF_EVAL_##Name,
enum DWARF_EVAL_ERR : I32 { DWARF_EVAL_ERR_LIST(DWARF_X_EVAL_ERR) DWARF_EVAL_NUM_ERRS };
#undef DWARF_X_EVAL_ERR

// Where one piece of the value lies.
enum DWARF_PIECE_KIND : U8 {
  DWARF_PIECE_MEMORY = 0,    // in memory at Value
  DWARF_PIECE_REGISTER,      // in register Value
  DWARF_PIECE_VALUE,         // Value is the value itself (DW_OP_stack_value)
  DWARF_PIECE_IMPLICIT,      // the bytes at pBytes (DW_OP_implicit_value, the const types)
  DWARF_PIECE_OPTIMIZED_OUT, // nothing: an empty expression before a piece
};

enum : U32 {
  DWARF_EVAL_MAX_PIECES = 16, // pieces of one result
  DWARF_EVAL_MAX_STACK = 64,  // stack entries
  DWARF_EVAL_MAX_STEPS = 10000,
};

// One piece (a tagged record: Value and pBytes by Kind).
struct DWARF_PIECE {
  U8 Kind;          // DWARF_PIECE_KIND
  U64 Value;        // address, register number (32 bits) or value; unused for the others
  const U8* pBytes; // implicit bytes (DWARF_PIECE_IMPLICIT), Size of them valid
  U64 Size;         // bytes of implicit data
  U64 BitSize;      // bits of the piece; 0: the whole value (no DW_OP_piece)
  U64 BitOffset;    // of DW_OP_bit_piece: bits skipped at the start of the location
};

struct DWARF_EVAL_RESULT {
  U32 NumPieces;                              // pieces in use
  DWARF_PIECE aPieces[DWARF_EVAL_MAX_PIECES]; // in order, the lowest bits first
};

// The frame the expression runs in. Each callback gives true with the value, false when it
// cannot; a null callback cannot. pUser is handed to every callback.
struct DWARF_EVAL_CTX {
  void* pUser;     // the caller's frame, handed to every callback
  U32 AddressSize; // bytes of the generic type and of DW_OP_deref (1..8)
  bool (*pfReadReg)(void* pUser, U32 Reg, U64* pValue);
  bool (*pfReadMem)(void* pUser, U64 Addr, U32 Size, U64* pValue); // little-endian, Size <= 8
  bool (*pfFrameBase)(void* pUser, U64* pValue);
  bool (*pfCfa)(void* pUser, U64* pValue);
  // The value register Reg held on entry to the function of the frame.
  bool (*pfEntryValue)(void* pUser, U32 Reg, U64* pValue);
};

// Runs the operations. DWARF_EVAL_OK with the pieces in *pResult; another DWARF_EVAL_ERR with
// no pieces.
I32 DWARF_EvalLoc(const DWARF_LOC* paOps, U32 NumOps, const DWARF_EVAL_CTX* pCtx,
                  DWARF_EVAL_RESULT* pResult);

// The register that an expression of one DW_OP_reg<n> or DW_OP_regx names (the forms of an
// entry value and of a call-site parameter); false for any other expression.
bool DWARF_LocExprReg(const U8* pBytes, U64 Length, U32* pReg);

// The text of an evaluation error.
const char* DWARF_EvalErrText(I32 Err);
