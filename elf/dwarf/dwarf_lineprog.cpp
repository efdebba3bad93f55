// DWARF line number programs: decoding the opcodes of a program into op records, each run on
// the line state machine as it is decoded, which appends a row for every copy and special
// opcode. Rows are kept in blocks of the table.
//
// Every operand is read bounded by the end of the unit, and every extended opcode by its own
// length, after which reading goes on at the end that length gives.

#include <cstdlib>

#include "elf/dwarf/dwarf_line.h"
#include "elf/dwarf/dwarf_line_priv.h"

namespace {

// Operand of a standard opcode.
enum LINE_OPERAND : U8 {
  OPERAND_NONE, // no operand
  OPERAND_ULEB, // an unsigned LEB128
  OPERAND_SLEB, // a signed LEB128
  OPERAND_U16,  // a 2-byte value in the file's byte order
};

// The standard opcodes we run, by code.
struct LINE_STD_OPCODE {
  U8 Opcode;  // DW_LNS_*
  U8 Operand; // LINE_OPERAND
};

#define DWARF_X_STD_OPCODE(Name, Code, Operand) {DW_LNS_##Name, OPERAND_##Operand},
constexpr LINE_STD_OPCODE _aStdOpcodes[] = {{0, OPERAND_NONE}, DWARF_LNS_LIST(DWARF_X_STD_OPCODE)};
#undef DWARF_X_STD_OPCODE

constexpr bool _StdOpcodesInOrder() {
  for (U32 i = 0; i < sizeof(_aStdOpcodes) / sizeof(_aStdOpcodes[0]); ++i) {
    if (_aStdOpcodes[i].Opcode != i) return false;
  }
  return true;
}
static_assert(_StdOpcodesInOrder(), "the standard opcode table is indexed by opcode");
static_assert(sizeof(_aStdOpcodes) / sizeof(_aStdOpcodes[0]) == DWARF_LNS_LAST + 1,
              "one entry per standard opcode");

// Kind of a decoded op.
enum LINE_OP_KIND : U8 {
  LOP_NONE,         // no effect (operands read past)
  LOP_SPECIAL,      // special opcode: Opcode
  LOP_STANDARD,     // standard opcode Opcode with Operand
  LOP_END_SEQUENCE, // DW_LNE_end_sequence
  LOP_SET_ADDRESS,  // DW_LNE_set_address: Operand is the address
  LOP_DEFINE_FILE,  // DW_LNE_define_file: pFile is the entry
};

// One decoded op; which fields are valid depends on Kind (see LINE_OP_KIND).
struct LINE_OP {
  U8 Kind;               // LINE_OP_KIND
  U8 Opcode;             // LOP_SPECIAL and LOP_STANDARD: the opcode
  U64 Operand;           // LOP_STANDARD: the operand (SLEB128 as two's complement);
                         // LOP_SET_ADDRESS: the address
  DWARF_LINEFILE* pFile; // LOP_DEFINE_FILE: the entry; owned by the op list until run
};

// The registers of the line state machine.
struct LINE_REGS {
  U64 Addr;       // address
  U64 File;       // file index
  U64 Line;       // line number
  U64 Column;     // column
  U32 IsStmt;     // is_stmt
  U32 BasicBlock; // basic_block
  U32 SeqRows;    // rows appended since the sequence began
};

U8 _ReadByte(CURSOR* pCur) {
  if (!pCur->Error && pCur->pPos < pCur->pEnd) return *pCur->pPos++;
  return (U8)CURSOR_ReadLE(pCur, 1); // fails the cursor
}

// ---- Decoding ----------------------------------------------------------------------------------

// The size of a DW_LNE_set_address operand: the unit's address size, or the header's, or
// what the opcode's length leaves for it.
U32 _AddrSize(const DWARF_LINEINFO* pInfo, const DWARF_LINE_SRC* pSrc, U64 OperandLen) {
  if (pSrc->AddrSize != 0) return pSrc->AddrSize;
  if (pInfo->AddressSize != 0) return pInfo->AddressSize;
  return OperandLen > 8 ? 0 : (U32)OperandLen;
}

// An extended opcode: a ULEB128 length, then that many bytes starting with the sub-opcode.
I32 _DecodeExtended(const DWARF_LINEINFO* pInfo, const DWARF_LINE_SRC* pSrc, CURSOR* pCur,
                    LINE_OP* pOp) {
  U64 Len = _dwarf_read_uleb_cursor(pCur);
  if (pCur->Error || Len == 0 || Len > CURSOR_Left(pCur)) return DWARF_ERR_LINE_SIZE;
  CURSOR Ext;
  CURSOR_Init(&Ext, pCur->pPos, Len);
  pCur->pPos += Len;
  switch (_ReadByte(&Ext)) {
  case DW_LNE_end_sequence:
    pOp->Kind = LOP_END_SEQUENCE;
    return 0;
  case DW_LNE_set_address: {
    U32 Size = _AddrSize(pInfo, pSrc, Len - 1);
    if (Size != 1 && Size != 2 && Size != 4 && Size != 8) return DWARF_ERR_LINE_SIZE;
    pOp->Kind = LOP_SET_ADDRESS;
    pOp->Operand = pSrc->pfRead(&Ext, Size);
    return Ext.Error ? DWARF_ERR_LINE_SIZE : 0;
  }
  case DW_LNE_define_file:
    pOp->Kind = LOP_DEFINE_FILE;
    return _dwarf_lineno_read_file(&Ext, &pOp->pFile);
  default: // DW_LNE_set_discriminator and unknown sub-opcodes: no effect
    pOp->Kind = LOP_NONE;
    return 0;
  }
}

// A standard opcode that we run, with its operand.
I32 _DecodeStandard(const DWARF_LINE_SRC* pSrc, CURSOR* pCur, U8 Opcode, LINE_OP* pOp) {
  pOp->Kind = LOP_STANDARD;
  pOp->Opcode = Opcode;
  switch (_aStdOpcodes[Opcode].Operand) {
  case OPERAND_ULEB:
    pOp->Operand = _dwarf_read_uleb_cursor(pCur);
    break;
  case OPERAND_SLEB:
    pOp->Operand = (U64)_dwarf_read_sleb_cursor(pCur);
    break;
  case OPERAND_U16:
    pOp->Operand = pSrc->pfRead(pCur, 2);
    break;
  default:
    break;
  }
  return pCur->Error ? DWARF_ERR_LINE_SIZE : 0;
}

// A standard opcode we do not know: its operands (ULEB128s, as many as the header says) are
// read past.
I32 _DecodeUnknownStandard(const DWARF_LINEINFO* pInfo, CURSOR* pCur, U8 Opcode, LINE_OP* pOp) {
  pOp->Kind = LOP_NONE;
  for (U32 i = 0; i < pInfo->paStdOpcodeLengths[Opcode]; ++i)
    _dwarf_read_uleb_cursor(pCur);
  return pCur->Error ? DWARF_ERR_LINE_SIZE : 0;
}

I32 _DecodeOp(const DWARF_LINEINFO* pInfo, const DWARF_LINE_SRC* pSrc, CURSOR* pCur, LINE_OP* pOp) {
  U8 Opcode = _ReadByte(pCur);
  if (Opcode == 0) return _DecodeExtended(pInfo, pSrc, pCur, pOp);
  if (Opcode >= pInfo->OpcodeBase) {
    pOp->Kind = LOP_SPECIAL;
    pOp->Opcode = Opcode;
    return 0;
  }
  if (Opcode <= DWARF_LNS_LAST) return _DecodeStandard(pSrc, pCur, Opcode, pOp);
  return _DecodeUnknownStandard(pInfo, pCur, Opcode, pOp);
}

// ---- Running -------------------------------------------------------------------------------

void _ResetRegs(const DWARF_LINEINFO* pInfo, LINE_REGS* pRegs) {
  *pRegs = LINE_REGS{};
  pRegs->File = 1;
  pRegs->Line = 1;
  pRegs->IsStmt = pInfo->DefaultIsStmt;
}

// Room for one more row at the end of the table, for a row at Addr (a new block takes the high
// half of its address); null when out of memory.
DWARF_LINE* _NewRow(DWARF_LINEINFO* pInfo, U64 Addr) {
  DWARF_LINE_BLOCK* pBlock = pInfo->pRowBlocks;
  if (pBlock == nullptr || pBlock->Used == DWARF_LINE_BLOCK_ROWS) {
    pBlock = (DWARF_LINE_BLOCK*)malloc(sizeof(DWARF_LINE_BLOCK) +
                                       DWARF_LINE_BLOCK_ROWS * sizeof(DWARF_LINE));
    if (pBlock == nullptr) return nullptr;
    pBlock->pNext = pInfo->pRowBlocks;
    pBlock->pInfo = pInfo;
    pBlock->Used = 0;
    pBlock->AddrHigh = (U32)(Addr >> 32);
    pInfo->pRowBlocks = pBlock;
  }
  DWARF_LINE* pRow = &((DWARF_LINE*)(pBlock + 1))[pBlock->Used];
  *pRow = DWARF_LINE{};
  pRow->BlockIndex = pBlock->Used++;
  return pRow;
}

// Moves the registers of a row into a new entry of the table's wide list (the row keeps the
// entry's index): 0, or DWARF_ERR_MEMORY.
I32 _MakeWide(DWARF_LINEINFO* pInfo, DWARF_LINE* pRow, U64 Addr, U64 File, U64 Line, U64 Column) {
  if (pInfo->WideCount == pInfo->WideCap) {
    if (pInfo->WideCap >= 0x80000000u) return DWARF_ERR_MEMORY;
    const U32 Cap = pInfo->WideCap != 0 ? pInfo->WideCap * 2 : 8;
    void* p = realloc(pInfo->paWide, Cap * sizeof(DWARF_LINE_WIDE));
    if (p == nullptr) return DWARF_ERR_MEMORY;
    pInfo->paWide = (DWARF_LINE_WIDE*)p;
    pInfo->WideCap = Cap;
  }
  pInfo->paWide[pInfo->WideCount] = {Addr, File, Line, Column, 0};
  pRow->Addr32 = 0;
  pRow->Line32 = pInfo->WideCount++;
  pRow->File16 = 0;
  pRow->Column16 = 0;
  pRow->Wide = 1;
  return 0;
}

// Copies the registers into a new row at the end of the table, then clears basic_block.
I32 _AppendRow(DWARF_LINEINFO* pInfo, LINE_REGS* pRegs) {
  DWARF_LINE* pRow = _NewRow(pInfo, pRegs->Addr);
  if (pRow == nullptr) return DWARF_ERR_MEMORY;
  if ((pRegs->File | pRegs->Column) <= 0xFFFFu && pRegs->Line <= 0xFFFFFFFFu &&
      (U32)(pRegs->Addr >> 32) == pInfo->pRowBlocks->AddrHigh) {
    pRow->Addr32 = (U32)pRegs->Addr;
    pRow->File16 = (U16)pRegs->File;
    pRow->Line32 = (U32)pRegs->Line;
    pRow->Column16 = (U16)pRegs->Column;
  } else if (_MakeWide(pInfo, pRow, pRegs->Addr, pRegs->File, pRegs->Line, pRegs->Column) != 0) {
    --pInfo->pRowBlocks->Used; // the row was not made
    return DWARF_ERR_MEMORY;
  }
  pRow->BasicBlock = pRegs->BasicBlock != 0;
  pRow->IsStmt = pRegs->IsStmt != 0;
  if (pInfo->pFirstRow == nullptr) pInfo->pFirstRow = pRow;
  pInfo->pLastRow = pRow;
  ++pInfo->RowCount;
  pRegs->BasicBlock = 0;
  ++pRegs->SeqRows;
  return 0;
}

// Marks the last row of the sequence that ends at the address register, if it has rows: 0, or
// DWARF_ERR_MEMORY.
I32 _EndSequence(DWARF_LINEINFO* pInfo, LINE_REGS* pRegs) {
  if (pRegs->SeqRows == 0) return 0;
  DWARF_LINE* pRow = pInfo->pLastRow;
  const U64 Len = pRegs->Addr - dwarf_line_addr(pRow);
  if (Len > DWARF_LINE_SEQLEN_MAX && !pRow->Wide &&
      _MakeWide(pInfo, pRow, dwarf_line_addr(pRow), pRow->File16, pRow->Line32, pRow->Column16) !=
          0)
    return DWARF_ERR_MEMORY;
  pRow->EndSequence = 1;
  if (pRow->Wide)
    pInfo->paWide[pRow->Line32].SeqEnd = pRegs->Addr;
  else
    pRow->SeqLen20 = (U32)Len;
  pRegs->SeqRows = 0;
  return 0;
}

I32 _RunSpecial(DWARF_LINEINFO* pInfo, LINE_REGS* pRegs, U8 Opcode) {
  U32 Adjusted = (U32)(Opcode - pInfo->OpcodeBase);
  pRegs->Addr += (U64)(Adjusted / pInfo->LineRange) * pInfo->MinInstLength;
  pRegs->Line += (U64)(I64)(pInfo->LineBase + (I32)(Adjusted % pInfo->LineRange));
  return _AppendRow(pInfo, pRegs);
}

I32 _RunStandard(DWARF_LINEINFO* pInfo, LINE_REGS* pRegs, const LINE_OP& Op) {
  switch (Op.Opcode) {
  case DW_LNS_copy:
    return _AppendRow(pInfo, pRegs);
  case DW_LNS_advance_pc:
    pRegs->Addr += Op.Operand * pInfo->MinInstLength;
    break;
  case DW_LNS_advance_line:
    pRegs->Line += Op.Operand;
    break;
  case DW_LNS_set_file:
    pRegs->File = Op.Operand;
    break;
  case DW_LNS_set_column:
    pRegs->Column = Op.Operand;
    break;
  case DW_LNS_negate_stmt:
    pRegs->IsStmt = !pRegs->IsStmt;
    break;
  case DW_LNS_set_basic_block:
    pRegs->BasicBlock = 1;
    break;
  case DW_LNS_const_add_pc:
    pRegs->Addr += (U64)((255 - pInfo->OpcodeBase) / pInfo->LineRange) * pInfo->MinInstLength;
    break;
  case DW_LNS_fixed_advance_pc:
    pRegs->Addr += Op.Operand;
    break;
  default:
    break; // prologue end, epilogue begin, ISA: not kept
  }
  return 0;
}

I32 _RunOp(DWARF_LINEINFO* pInfo, const DWARF_LINE_SRC* pSrc, LINE_REGS* pRegs, LINE_OP* pOp) {
  switch (pOp->Kind) {
  case LOP_SPECIAL:
    return _RunSpecial(pInfo, pRegs, pOp->Opcode);
  case LOP_STANDARD:
    return _RunStandard(pInfo, pRegs, *pOp);
  case LOP_END_SEQUENCE: {
    const I32 r = _EndSequence(pInfo, pRegs);
    _ResetRegs(pInfo, pRegs);
    return r;
  }
  case LOP_SET_ADDRESS: {
    const I32 r = pOp->Operand < pRegs->Addr ? _EndSequence(pInfo, pRegs) : 0;
    pRegs->Addr = pOp->Operand;
    return r;
  }
  case LOP_DEFINE_FILE: {
    if (pInfo->RowsReleased) return 0; // the first run listed the file; the op frees it
    DWARF_LINEFILE* pFile = pOp->pFile;
    pOp->pFile = nullptr; // the table owns it now
    return _dwarf_lineno_append_file(pInfo, pFile, pSrc);
  }
  default:
    return 0;
  }
}

} // namespace

I32 _dwarf_lineno_run_program(DWARF_LINEINFO* pInfo, const DWARF_LINE_SRC* pSrc, CURSOR* pCur) {
  LINE_REGS Regs;
  _ResetRegs(pInfo, &Regs);
  // A program that cannot be decoded to its end gives that error even after an op that could
  // not be run: after a failed run the rest is only decoded.
  I32 RunError = 0;
  while (!pCur->Error && pCur->pPos < pCur->pEnd) { // CURSOR_Left(pCur) != 0
    // Special and standard opcodes, nearly all of a program, run in place (while no row failed).
    const U8 Opcode = *pCur->pPos;
    if (Opcode != 0 && RunError == 0) {
      if (Opcode >= pInfo->OpcodeBase) {
        ++pCur->pPos;
        RunError = _RunSpecial(pInfo, &Regs, Opcode);
        continue;
      }
      // The three standard opcodes of nearly every row, with a one-byte operand, directly.
      if (Opcode == DW_LNS_set_column && pCur->pEnd - pCur->pPos >= 2 &&
          (pCur->pPos[1] & 0x80) == 0) {
        Regs.Column = pCur->pPos[1];
        pCur->pPos += 2;
        continue;
      }
      if (Opcode == DW_LNS_negate_stmt) {
        ++pCur->pPos;
        Regs.IsStmt = !Regs.IsStmt;
        continue;
      }
      if (Opcode == DW_LNS_copy) {
        ++pCur->pPos;
        RunError = _AppendRow(pInfo, &Regs);
        continue;
      }
      if (Opcode <= DWARF_LNS_LAST) {
        ++pCur->pPos;
        LINE_OP Op = {LOP_STANDARD, Opcode, 0, nullptr};
        I32 r = _DecodeStandard(pSrc, pCur, Opcode, &Op);
        if (r != 0) return r;
        RunError = _RunStandard(pInfo, &Regs, Op);
        continue;
      }
    }
    LINE_OP Op = {};
    I32 r = _DecodeOp(pInfo, pSrc, pCur, &Op);
    if (r == 0 && RunError == 0) RunError = _RunOp(pInfo, pSrc, &Regs, &Op);
    _dwarf_lineno_free_file(Op.pFile); // a define-file entry that was not run
    if (r != 0) return r;
  }
  if (RunError == 0) RunError = _EndSequence(pInfo, &Regs);
  return RunError;
}

void _dwarf_lineno_free_rows(DWARF_LINEINFO* pInfo) {
  for (DWARF_LINE_BLOCK* p = pInfo->pRowBlocks; p != nullptr;) {
    DWARF_LINE_BLOCK* pNext = p->pNext;
    free(p);
    p = pNext;
  }
  pInfo->pRowBlocks = nullptr;
  free(pInfo->paWide);
  pInfo->paWide = nullptr;
  pInfo->WideCount = pInfo->WideCap = 0;
}

void _dwarf_lineno_release_rows(DWARF_LINEINFO* pInfo) {
  if (pInfo == nullptr || pInfo->pDebug == nullptr || pInfo->RowCount == 0) return;
  _dwarf_lineno_free_rows(pInfo);
  free(pInfo->papRows);
  pInfo->papRows = nullptr;
  pInfo->RowCount = 0;
  pInfo->pFirstRow = pInfo->pLastRow = nullptr;
  pInfo->RowsReleased = 1;
}

I32 _dwarf_lineno_row_array(DWARF_LINEINFO* pInfo) {
  if (pInfo->papRows != nullptr) return 0;
  pInfo->papRows = (DWARF_LINE**)malloc(pInfo->RowCount * sizeof(DWARF_LINE*));
  if (pInfo->papRows == nullptr) return DWARF_ERR_MEMORY;
  // Blocks come newest first, and every block but the newest is full: each block's rows go
  // just before those of the block made after it.
  U64 End = pInfo->RowCount;
  for (DWARF_LINE_BLOCK* pBlock = pInfo->pRowBlocks; pBlock != nullptr; pBlock = pBlock->pNext) {
    DWARF_LINE* paRows = (DWARF_LINE*)(pBlock + 1);
    const U64 Used = pBlock->Used <= End ? pBlock->Used : End;
    End -= Used;
    for (U64 i = 0; i < Used; ++i)
      pInfo->papRows[End + i] = &paRows[i];
  }
  return 0;
}
