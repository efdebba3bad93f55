// DWARF call frame information: the CIEs and FDEs of ".debug_frame" (CIE versions 1, 3 and 4,
// 32-bit and 64-bit formats, augmentations "z", "eh" and "armcc+"), and the register rule
// table in force at a PC, made by running the CIE's and the FDE's call frame instructions.
//
// Instructions are first decoded into op records, each operand read bounded by the end of its
// entry, then run on a register table. Every read of an entry stays inside the entry, and
// every entry inside the section: a damaged entry gives a library code, never a read beyond.
// ".eh_frame" is not read.
#pragma once

#include "core/types.h"

struct DWARF_DEBUG;
struct DWARF_SECTION;
struct DWARF_ERROR;
struct DWARF_FRAMESEC;
struct DWARF_FRAME_RUN; // a run of call frame instructions that can go on

// Call frame instructions, by code: the register operand (NONE, LOW6 = the low six bits of
// the instruction byte, ULEB) and the value operand (NONE, LOW6, ULEB, SLEB, U1, U2, U4, ADDR
// = a value of the handle's pointer size, BLOCK = a ULEB128 length and that many expression
// bytes, REG = a second register as ULEB128), and whether the instruction is run (the GNU
// instructions are decoded so that tools can show them, and refused when run).
#define DWARF_CFA_LIST(X)                                                                          \
  X(nop, 0x00, NONE, NONE, 1)                                                                      \
  X(set_loc, 0x01, NONE, ADDR, 1)                                                                  \
  X(advance_loc1, 0x02, NONE, U1, 1)                                                               \
  X(advance_loc2, 0x03, NONE, U2, 1)                                                               \
  X(advance_loc4, 0x04, NONE, U4, 1)                                                               \
  X(offset_extended, 0x05, ULEB, ULEB, 1)                                                          \
  X(restore_extended, 0x06, ULEB, NONE, 1)                                                         \
  X(undefined, 0x07, ULEB, NONE, 1)                                                                \
  X(same_value, 0x08, ULEB, NONE, 1)                                                               \
  X(register, 0x09, ULEB, REG, 1)                                                                  \
  X(remember_state, 0x0a, NONE, NONE, 1)                                                           \
  X(restore_state, 0x0b, NONE, NONE, 1)                                                            \
  X(def_cfa, 0x0c, ULEB, ULEB, 1)                                                                  \
  X(def_cfa_register, 0x0d, ULEB, NONE, 1)                                                         \
  X(def_cfa_offset, 0x0e, NONE, ULEB, 1)                                                           \
  X(def_cfa_expression, 0x0f, NONE, BLOCK, 1)                                                      \
  X(expression, 0x10, ULEB, BLOCK, 1)                                                              \
  X(offset_extended_sf, 0x11, ULEB, SLEB, 1)                                                       \
  X(def_cfa_sf, 0x12, ULEB, SLEB, 1)                                                               \
  X(def_cfa_offset_sf, 0x13, NONE, SLEB, 1)                                                        \
  X(val_offset, 0x14, ULEB, ULEB, 1)                                                               \
  X(val_offset_sf, 0x15, ULEB, SLEB, 1)                                                            \
  X(val_expression, 0x16, ULEB, BLOCK, 1)                                                          \
  X(GNU_window_save, 0x2d, NONE, NONE, 0)                                                          \
  X(GNU_args_size, 0x2e, NONE, ULEB, 0)                                                            \
  X(GNU_negative_offset_extended, 0x2f, ULEB, ULEB, 0)                                             \
  X(advance_loc, 0x40, NONE, LOW6, 1)                                                              \
  X(offset, 0x80, LOW6, ULEB, 1)                                                                   \
  X(restore, 0xc0, LOW6, NONE, 1)

#define DWARF_X_ENUM_CFA(Name, Code, Reg, Value, Runs) DW_CFA_##Name = Code,
enum DWARF_CFA : U8 { DWARF_CFA_LIST(DWARF_X_ENUM_CFA) };
#undef DWARF_X_ENUM_CFA

// Value types of a register rule.
enum DWARF_FRAME_VALUE_TYPE : U8 {
  DW_EXPR_OFFSET = 0,         // saved at CFA + offset (or a register rule, see DWARF_REGRULE)
  DW_EXPR_VAL_OFFSET = 1,     // the value is CFA + offset
  DW_EXPR_EXPRESSION = 2,     // saved at the address the expression computes
  DW_EXPR_VAL_EXPRESSION = 3, // the value is what the expression computes
};

// One register rule (24 bytes). With value type DW_EXPR_OFFSET: offset relevant 1 and
// register frameCfaColumn (1436) means saved at CFA + Offset; offset relevant 0 means the
// value is in register RegNum, where 1034 (frameUndefinedValue) means undefined and 1035
// (frameSameValue, the initial rule) keeps its value. For the CFA rule, offset relevant 1 means
// register RegNum + Offset. The expression types use OffsetOrBlockLen and pBlock.
struct DWARF_REGRULE {
  U8 OffsetRelevant;    // 1 when OffsetOrBlockLen is an offset
  U8 ValueType;         // DWARF_FRAME_VALUE_TYPE
  U16 RegNum;           // register number or one of the special numbers
  U64 OffsetOrBlockLen; // offset (two's complement) or expression length
  const U8* pBlock;     // expression bytes (in the section); null for the offset types
};
static_assert(sizeof(DWARF_REGRULE) == 24, "a register rule is 24 bytes");

// A register table: the CFA rule and one rule per register column.
struct DWARF_REGTABLE {
  DWARF_REGRULE Cfa;      // the CFA rule
  U16 ColumnCount;        // entries of paRules
  DWARF_REGRULE* paRules; // one rule per register (heap)
};

// One Common Information Entry (heap).
struct DWARF_CIE {
  DWARF_DEBUG* pDebug;       // the handle that read it
  U64 Index;                 // position in the CIE list
  U64 Offset;                // section offset of the entry
  U64 Length;                // the length field
  U16 Version;               // 1, 3 or 4
  const char* sAugmentation; // augmentation text (in the section)
  U64 EhData;                // the "eh" augmentation's value (not used)
  U64 CodeAlignFactor;       // code alignment factor
  I64 DataAlignFactor;       // data alignment factor
  U64 ReturnAddressReg;      // return address register
  U64 AugDataLen;            // "z": augmentation data length
  const U8* pAugData;        // "z": augmentation data (in the section)
  U8 FdePointerEncoding;     // "R": encoding of the FDEs' addresses (0: the pointer size)
  const U8* pInitialInst;    // initial instructions (in the section)
  U64 InitialInstLen;        // their length
  DWARF_CIE* pNext;          // next CIE of the list
};

// One Frame Description Entry (heap).
struct DWARF_FDE {
  DWARF_DEBUG* pDebug;       // the handle that read it
  DWARF_CIE* pCie;           // its CIE
  DWARF_FRAMESEC* pFrameSec; // the frame section that holds it
  const U8* pEntry;          // the entry's first byte (its length field)
  U64 Offset;                // section offset of the entry
  U64 Length;                // the length field
  U64 CieOffset;             // the CIE pointer field
  U64 InitialLocation;       // first address covered
  U64 AddressRange;          // number of bytes covered
  U64 AugDataLen;            // augmentation data length (only after a "z" CIE)
  const U8* pAugData;        // augmentation data (in the section)
  const U8* pInst;           // instructions (in the section)
  U64 InstLen;               // their length
  DWARF_FDE* pNext;          // next FDE of the list
};

// The tables of one call frame section (heap).
struct DWARF_FRAMESEC {
  DWARF_CIE* pCieHead; // CIE list in reading order (a CIE read early for an FDE comes first)
  DWARF_CIE* pCieTail;
  DWARF_FDE* pFdeHead; // FDE list in section order
  DWARF_FDE* pFdeTail;
  DWARF_CIE** papCies; // the CIE list as an array (heap)
  U64 CieCount;        // entries of papCies
  DWARF_FDE** papFdes; // the FDE list as an array (heap)
  U64 FdeCount;        // entries of papFdes
};

// One decoded call frame instruction; which fields hold what depends on Opcode (see the
// operand kinds of DWARF_CFA_LIST).
struct DWARF_CFA_OP {
  U8 Opcode;        // DW_CFA_* (advance_loc, offset and restore as 0x40, 0x80 and 0xc0)
  U64 Reg;          // register operand
  U64 Value;        // value operand: delta in code alignment units, address, offset (SLEB128
                    // as two's complement), second register, or expression length
  const U8* pBlock; // BLOCK operand: the expression bytes
};

// ---- Public operations -------------------------------------------------------------------

// The CIE and FDE arrays of ".debug_frame", read on first use (the handle's internal register
// table too). 0; -1 without the section (code 29) or with a section that has no CIE or no FDE
// (code 3); 1 when reading fails or for a missing argument (code 28).
I32 dwarf_get_fde_list(DWARF_DEBUG* pDebug, DWARF_CIE*** ppaCies, I64* pCieCount,
                       DWARF_FDE*** ppaFdes, I64* pFdeCount);
// The first FDE of the array (as dwarf_get_fde_list gives it) whose address range holds Pc,
// with its first and last address. 0; -1 when none does (code 34 with the PC); 1 for a missing
// argument (code 28).
I32 dwarf_get_fde_at_pc(DWARF_FDE** paFdes, U64 Pc, DWARF_FDE** ppFde, U64* pLow, U64* pHigh);

// ---- Reading a section ---------------------------------------------------------------------

// Reads every entry of a call frame section into a new frame section record. 0, or 28, 1, 15,
// 18, 19 or 21; on failure nothing is kept.
I32 _dwarf_frame_section_init(DWARF_DEBUG* pDebug, DWARF_FRAMESEC** ppFrameSec,
                              const DWARF_SECTION* pSection);
// Reads the CIE at *pOffset (or steps over it when the list has it) and moves the offset past
// the entry. 0 with the CIE, or a code.
I32 _dwarf_frame_add_cie(DWARF_DEBUG* pDebug, DWARF_FRAMESEC* pFrameSec,
                         const DWARF_SECTION* pSection, U64* pOffset, DWARF_CIE** ppCie);
// Reads the FDE at *pOffset (and its CIE when that has not been read yet) and moves the offset
// past the entry. 0 or a code. IsEhFrame must be 0.
I32 _dwarf_frame_add_fde(DWARF_DEBUG* pDebug, DWARF_FRAMESEC* pFrameSec,
                         const DWARF_SECTION* pSection, U64* pOffset, I32 IsEhFrame);
// Checks the address size and segment selector size of a version 4 CIE at *pOffset (bounded
// by End, the end of the entry) and moves past them. 0, 15, 16 or 17, filled into pError when
// given.
I32 _ParseCFI_V4_Members(DWARF_DEBUG* pDebug, const DWARF_SECTION* pSection, U64 End, U64* pOffset,
                         DWARF_CIE* pCie, DWARF_ERROR* pError);
// Interprets the augmentation data of a "z" CIE (L, P and R). 0, 15 or 19.
I32 _dwarf_frame_parse_lsb_cie_augment(DWARF_DEBUG* pDebug, DWARF_CIE* pCie, DWARF_ERROR* pError);
// Reads a pointer-encoded value at *pOffset of Size bytes at pData; Pc is added for the
// pc-relative application. 0, 15 (does not fit) or 19 (encoding not supported).
I32 _dwarf_frame_read_lsb_encoded(DWARF_DEBUG* pDebug, U64* pValue, const U8* pData, U64 Size,
                                  U64* pOffset, U8 Encoding, U64 Pc, DWARF_ERROR* pError);
// Frees a frame section's CIEs, FDEs and arrays, and the record.
void _dwarf_frame_section_release(DWARF_FRAMESEC* pFrameSec);
// Frees the internal register table and both frame sections of the handle; may run again.
void _dwarf_frame_cleanup(DWARF_DEBUG* pDebug);

// ---- Register tables -----------------------------------------------------------------------

// Creates the handle's internal register table of frameRuleTableSize columns, once. 0 or 1.
I32 _dwarf_frame_interal_table_init(DWARF_DEBUG* pDebug);
// Fills the internal register table with the rules in force at Pc in the FDE and hands it out
// with the address of the row those rules start at. 0 or a code (28, 27, 19, 15, 20, 1). The
// table is overwritten by the next query, and must not be changed: the handle keeps the
// FDE's run on it, so that the next query of the same FDE at a PC no lower goes on from there.
I32 _dwarf_frame_get_internal_table(DWARF_FDE* pFde, U64 Pc, DWARF_REGTABLE** ppTable, U64* pRowPc);
// Runs Length bytes of instructions on a table, from Location up to (and including) the row of
// PcLimit. 0 or a code (28, 15, 20, 1).
I32 _dwarf_frame_run_inst(DWARF_DEBUG* pDebug, DWARF_REGTABLE* pTable, const U8* pInst, U64 Length,
                          U64 CodeAlign, I64 DataAlign, U64 Location, U64 PcLimit, U64* pRowPc);
// The same as a run that can go on: started on a table (which it changes; the run keeps a
// copy of it for the restore instructions) at Location, then stepped to PC limits that never
// decrease, each step giving what a run from the start to that limit gives. Start gives 0
// with the run, or a code of _dwarf_frame_run_inst; a step 0 or a code (the run is then of no
// further use). The table must change only through the run while it lasts.
I32 _dwarf_frame_run_start(DWARF_DEBUG* pDebug, DWARF_REGTABLE* pTable, const U8* pInst, U64 Length,
                           U64 CodeAlign, I64 DataAlign, U64 Location, DWARF_FRAME_RUN** ppRun);
I32 _dwarf_frame_run_step(DWARF_FRAME_RUN* pRun, U64 PcLimit, U64* pRowPc);
// The PC limit of the last step.
U64 _dwarf_frame_run_limit(const DWARF_FRAME_RUN* pRun);
// Frees a run (null: nothing).
void _dwarf_frame_run_free(DWARF_FRAME_RUN* pRun);
// Copies the CFA rule and the rules of a table; a missing destination is created with the
// source's column count; destination columns the source lacks get the initial rule. 0, 28
// or 1.
I32 _dwarf_frame_regtable_copy(DWARF_DEBUG* pDebug, DWARF_REGTABLE** ppDest,
                               const DWARF_REGTABLE* pSrc);
// Frees a table made by _dwarf_frame_regtable_copy (null: nothing).
void _dwarf_frame_regtable_free(DWARF_REGTABLE* pTable);

// ---- Instructions --------------------------------------------------------------------------

// Decodes Length bytes of instructions into a new array of op records (freed with free()).
// 0 with the ops; 15 when an operand runs past the end, 20 for an unknown instruction, 1.
I32 _dwarf_frame_decode_inst(DWARF_DEBUG* pDebug, const U8* pInst, U64 Length,
                             DWARF_CFA_OP** ppaOps, U64* pNumOps);
// Name of an instruction code: 0 with "DW_CFA_offset", -1 for a code not in the list.
I32 _dwarf_cfa_name(U8 Code, const char** psName);
