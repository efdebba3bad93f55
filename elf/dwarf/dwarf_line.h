// DWARF line number programs: the header, directory and file tables of one unit's program in
// ".debug_line" (versions 2 to 5) and the rows the program produces, kept as a DWARF_LINEINFO
// on the unit; and the public operations that hand rows and file names out.
//
// The program is read in one pass: each op is decoded into a record, bounded by the end of its
// unit (and of its extended opcode), and run by the line state machine at once. A header, table or
// program that does not fit its unit gives DWARF_ERR_LINE_SIZE, and nothing is built.
#pragma once

#include "core/types.h"
#include "elf/dwarf/dwarf_error.h"
#include "elf/dwarf/dwarf_reader.h"

struct DWARF_DEBUG;
struct DWARF_DIE;
struct DWARF_LINEINFO;

// Standard opcodes, by code, with their operand: NONE, ULEB, SLEB or U16 (a fixed 2-byte
// value). The order is the opcode order; the table stops at the highest opcode we run.
#define DWARF_LNS_LIST(X)                                                                          \
  X(copy, 1, NONE)                                                                                 \
  X(advance_pc, 2, ULEB)                                                                           \
  X(advance_line, 3, SLEB)                                                                         \
  X(set_file, 4, ULEB)                                                                             \
  X(set_column, 5, ULEB)                                                                           \
  X(negate_stmt, 6, NONE)                                                                          \
  X(set_basic_block, 7, NONE)                                                                      \
  X(const_add_pc, 8, NONE)                                                                         \
  X(fixed_advance_pc, 9, U16)                                                                      \
  X(set_prologue_end, 10, NONE)                                                                    \
  X(set_epilogue_begin, 11, NONE)                                                                  \
  X(set_isa, 12, ULEB)

#define DWARF_X_ENUM_LNS(Name, Code, Operand) DW_LNS_##Name = Code,
enum DWARF_LNS : U8 { DWARF_LNS_LIST(DWARF_X_ENUM_LNS) DWARF_LNS_LAST = DW_LNS_set_isa };
#undef DWARF_X_ENUM_LNS

// Extended opcodes (after a 0 byte and a ULEB128 length).
enum DWARF_LNE : U8 {
  DW_LNE_end_sequence = 1,
  DW_LNE_set_address = 2,
  DW_LNE_define_file = 3,
  DW_LNE_set_discriminator = 4,
};

// DWARF 5 directory and file entry content types.
enum DWARF_LNCT : U32 {
  DW_LNCT_path = 1,
  DW_LNCT_directory_index = 2,
  DW_LNCT_timestamp = 3,
  DW_LNCT_size = 4,
  DW_LNCT_MD5 = 5,
};

// One file entry of a line table.
struct DWARF_LINEFILE {
  const char* sName;     // name as recorded (section bytes; "" when a DWARF 5 entry has none)
  char* sFullPath;       // heap text joined from directories and name; null when not made
  U64 DirIndex;          // directory index as recorded
  U64 ModTime;           // modification time, 0 when not recorded
  U64 Size;              // file size, 0 when not recorded
  DWARF_LINEFILE* pNext; // next entry of the list
};

// One row of a line table. End-of-sequence instructions produce no row; they mark the last row
// of their sequence instead, as does a DW_LNE_set_address that moves the address back (rows of
// code the linker dropped) and the end of the program.
// A large program has rows by the hundred thousand, so a row takes 16 bytes: the low half of
// the address (the high half is its block's), the line in 32 bits, file and column in 16, the
// sequence's length in 20. A row whose registers do not fit (a file or column of 2^16 and more,
// a line of 2^32 and more, an address whose high half is not its block's, a sequence of 1 MB
// and more: large or damaged programs) is Wide: its registers are in the table's wide list, at
// the index in Line32. Read the registers through dwarf_line_addr, dwarf_line_filereg,
// dwarf_line_lineno, dwarf_line_column and dwarf_line_seqend.
// Rows lie in blocks; a row finds its block, and the block its table, by the row's place in
// the block (dwarf_line_table).
struct DWARF_LINE {
  U32 Addr32;          // address register, low 32 bits
  U32 Line32;          // line register; with Wide: the index of the row's wide entry
  U16 File16;          // file register (from 1 up to version 4, from 0 in version 5)
  U16 Column16;        // column register
  U32 BlockIndex : 8;  // the row's place in its block
  U32 BasicBlock : 1;  // basic block register
  U32 IsStmt : 1;      // is_stmt register (set when the register is not 0)
  U32 EndSequence : 1; // 1 on the last row of a sequence, else 0
  U32 Wide : 1;        // 1: the registers are in the table's wide list
  U32 SeqLen20 : 20;   // with EndSequence: the address after the sequence less the address
};
static_assert(sizeof(DWARF_LINE) == 16, "a line row has no padding");
const U64 DWARF_LINE_SEQLEN_MAX = 0xFFFFF; // the longest sequence a row that is not Wide keeps

// A block of rows of a table; its rows follow it, DWARF_LINE_BLOCK_ROWS of them but in the
// table's newest block.
const U32 DWARF_LINE_BLOCK_ROWS = 256;
static_assert(DWARF_LINE_BLOCK_ROWS <= 0x100, "a row's place fits DWARF_LINE::BlockIndex");
struct DWARF_LINE_BLOCK {
  DWARF_LINE_BLOCK* pNext; // the block made before
  DWARF_LINEINFO* pInfo;   // the table the rows belong to
  U32 Used;                // rows of the block in use
  U32 AddrHigh;            // the high 32 bits of the addresses of its rows that are not Wide
};

// The registers of a Wide row, in full.
struct DWARF_LINE_WIDE {
  U64 Addr;   // address register
  U64 File;   // file register
  U64 Line;   // line register
  U64 Column; // column register
  U64 SeqEnd; // with EndSequence: the address after the sequence
};

// The line table of one unit, as its program header describes it and its program produces.
struct DWARF_LINEINFO {
  U64 UnitLength;               // length of the program unit after its length field
  U16 Version;                  // header version as stored
  U8 AddressSize;               // address size of a version 5 header, else 0
  U8 SegmentSelectorSize;       // segment selector size of a version 5 header, else 0
  U64 HeaderLength;             // header length field
  U8 MinInstLength;             // minimum instruction length
  U8 DefaultIsStmt;             // start value of is_stmt
  I8 LineBase;                  // line base of special opcodes
  U8 LineRange;                 // line range of special opcodes; never 0
  U8 OpcodeBase;                // first special opcode
  U8 MaxOpsPerInst;             // maximum operations per instruction; 1 below version 4
  U8* paStdOpcodeLengths;       // OpcodeBase entries, entry i the operand count of opcode i
  const char** pasDirNames;     // directories (version 5: entry 0 is the compilation directory)
  U64 DirCount;                 // entries of pasDirNames
  U16* paDirNameLengths;        // length of each directory text
  U64 FileCount;                // entries of the file list
  U8 DirFormatCount;            // DWARF 5 directory entry format: pairs
  U64* paDirFormatTypes;        // their content types
  U64* paDirFormatForms;        // their forms
  U8 FileFormatCount;           // DWARF 5 file entry format: pairs
  U64* paFileFormatTypes;       // their content types
  U64* paFileFormatForms;       // their forms
  DWARF_LINEFILE* pFirstFile;   // file list: header entries, then those of DW_LNE_define_file
  DWARF_LINEFILE* pLastFile;    // its tail
  U32 UnitOffset;               // left 0 here; the parser stamps its unit's offset into it
  U64 RowCount;                 // rows produced
  DWARF_LINE* pFirstRow;        // rows in program order
  DWARF_LINE* pLastRow;         // their tail
  DWARF_LINE_BLOCK* pRowBlocks; // storage of the rows, newest block first
  DWARF_LINE_WIDE* paWide;      // registers of the Wide rows
  U32 WideCount;                // entries of paWide in use
  U32 WideCap;                  // entries of paWide allocated
  DWARF_LINE** papRows;         // row pointers for dwarf_srclines, made on first use
  const char** pasFiles;        // file texts for dwarf_srcfiles, made on first use
  const DWARF_LINEFILE** papFileIndex; // the file list by position, made on first look-up
  U64 FileIndexCount;                  // entries of papFileIndex (the file count it was made for)
  DWARF_DEBUG* pDebug; // handle that reports errors about the table; null outside one
  U64 ProgramOffset;   // offset of the program in ".debug_line"
  U64 ProgramSize;     // its length, to the end of the unit
  U8 ProgramAddrSize;  // the address size the program was run with (DWARF_LINE_SRC::AddrSize)
  U8 RowsReleased;     // 1: the rows were freed (RowCount 0) and are made again on demand
};

// The block a row lies in, and the row at Index of a block.
inline DWARF_LINE_BLOCK* dwarf_line_block(const DWARF_LINE* pLine) {
  return (DWARF_LINE_BLOCK*)(pLine - pLine->BlockIndex) - 1;
}
inline DWARF_LINE* dwarf_line_block_row(const DWARF_LINE_BLOCK* pBlock, U32 Index) {
  return (DWARF_LINE*)(pBlock + 1) + Index;
}

// The table a row belongs to.
inline DWARF_LINEINFO* dwarf_line_table(const DWARF_LINE* pLine) {
  return dwarf_line_block(pLine)->pInfo;
}

// The registers of a row, in full.
inline U64 dwarf_line_addr(const DWARF_LINE* pLine) {
  return pLine->Wide ? dwarf_line_table(pLine)->paWide[pLine->Line32].Addr
                     : (U64)dwarf_line_block(pLine)->AddrHigh << 32 | pLine->Addr32;
}
inline U64 dwarf_line_filereg(const DWARF_LINE* pLine) {
  return pLine->Wide ? dwarf_line_table(pLine)->paWide[pLine->Line32].File : pLine->File16;
}
inline U64 dwarf_line_lineno(const DWARF_LINE* pLine) {
  return pLine->Wide ? dwarf_line_table(pLine)->paWide[pLine->Line32].Line : pLine->Line32;
}
inline U64 dwarf_line_column(const DWARF_LINE* pLine) {
  return pLine->Wide ? dwarf_line_table(pLine)->paWide[pLine->Line32].Column : pLine->Column16;
}
// With EndSequence: the address after the row's sequence; else 0.
inline U64 dwarf_line_seqend(const DWARF_LINE* pLine) {
  if (!pLine->EndSequence) return 0;
  return pLine->Wide ? dwarf_line_table(pLine)->paWide[pLine->Line32].SeqEnd
                     : dwarf_line_addr(pLine) + pLine->SeqLen20;
}

// Resolves a string index (DW_FORM_strx*) of the unit: 0 with the text, else a library code.
typedef I32 DWARF_STRX_FUNC(void* pArg, U64 Index, const char** psText);

// Where one unit's line table is read from.
struct DWARF_LINE_SRC {
  const U8* pLine;                // ".debug_line" bytes
  U64 LineSize;                   // their size
  const U8* pStr;                 // ".debug_str" bytes; null without
  U64 StrSize;                    // their size
  const U8* pLineStr;             // ".debug_line_str" bytes; null without
  U64 LineStrSize;                // their size
  DWARF_READ_CURSOR_FUNC* pfRead; // fixed-size reader of the file's byte order
  U8 AddrSize;                    // the unit's address size; 0 takes the operand's length
  const char* sCompDir;           // DW_AT_comp_dir of the unit; null without
  DWARF_STRX_FUNC* pfStrx;        // string index resolver; null: such texts fail
  void* pStrxArg;                 // its argument
};

// Steps of reading a line table, told apart in error reports.
enum DWARF_LINE_STEP : I32 {
  DWARF_LINE_STEP_HEADER = 1,  // unit and header fields
  DWARF_LINE_STEP_TABLES = 2,  // directory and file tables
  DWARF_LINE_STEP_PROGRAM = 3, // decoding and running the program
};

// Reads the line table at Offset of the source's ".debug_line": 0 with a new table in
// *ppInfo, else a library code (DWARF_ERR_MEMORY, DWARF_ERR_LINE_SIZE: does not fit,
// DWARF_ERR_LINE_DIR: directory index, DWARF_ERR_ARGUMENT: path text) with *ppInfo null and
// the failing step in *pStep.
I32 _dwarf_lineno_parse(const DWARF_LINE_SRC* pSrc, U64 Offset, DWARF_LINEINFO** ppInfo,
                        I32* pStep);
// Frees a table with its file entries, rows and arrays; nothing for null.
void _dwarf_lineno_release(DWARF_LINEINFO* pInfo);

// Builds the line table of the unit of a unit DIE from Offset in ".debug_line" and hangs it on
// the unit; a failure is reported under "_dwarf_lineno_init". 0 also without ".debug_line"
// (nothing built); DWARF_ERR_ARGUMENT without DIE, unit or handle.
I32 _dwarf_lineno_init(DWARF_DIE* pDie, U64 Offset);

// Frees the rows of a table (blocks, wide list, row array), keeping its header and file list:
// the rows are made again by running the program once more on the next dwarf_srclines or
// dwarf_srclines_table, which the table's handle must still reach. Row pointers handed out
// before are no longer valid. Nothing for null or a table outside a handle.
void _dwarf_lineno_release_rows(DWARF_LINEINFO* pInfo);
// Runs the program of a table whose rows were released again: 0 (also when they were not
// released), or DWARF_ERR_MEMORY, DWARF_ERR_LINE_SIZE when the section is gone or changed.
// The file entries of DW_LNE_define_file are in the file list already and are not added again.
I32 _dwarf_lineno_reload_rows(DWARF_LINEINFO* pInfo);

// Path helpers of full file paths. A path is relative unless it is none or empty, starts with
// "/" or "\", or is a drive path (one letter or "_" after optional blanks, then ":"); a path
// starting with "." is relative.
I32 _dwarf_path_is_relative(const char* sPath, I32 Len);
// Joins compilation directory, directory and name (each may be null), the present parts
// separated by "/", into a new heap text: 0, or 1 when out of memory.
I32 _dwarf_path_join(const char* sDir, I32 DirLen, const char* sCompDir, I32 CompDirLen,
                     const char* sName, I32 NameLen, char** psOut);

// The row pointers of the table in program order, in papRows (made once): 0, or
// DWARF_ERR_MEMORY. The rows themselves lie in blocks and link to nothing.
I32 _dwarf_lineno_row_array(DWARF_LINEINFO* pInfo);
// The file entry of a row's file register (numbered from 1 up to version 4, from 0 in
// version 5); null when the register lies outside the file list.
const DWARF_LINEFILE* _dwarf_lineno_file(const DWARF_LINE* pLine);

// Public operations (0 success, 1 error reported, -1 no entry).
// The unit's rows in program order; the array belongs to the table.
I32 dwarf_srclines(DWARF_DIE* pDie, DWARF_LINE*** ppapLines, I64* pCount);
// Frees the array dwarf_srclines gave out for the DIE's unit (the rows stay); a later call
// makes it again. For a caller that keeps the row pointers elsewhere.
void dwarf_srclines_release(DWARF_DIE* pDie);
// The unit's line table, its program run, for a caller that reads the rows from the blocks
// (pRowBlocks, RowCount): what dwarf_srclines answers and reports, without the row array.
I32 dwarf_srclines_table(DWARF_DIE* pDie, DWARF_LINEINFO** ppInfo);
// The unit's file texts, full path where made, else the name; the array belongs to the table.
I32 dwarf_srcfiles(DWARF_DIE* pDie, const char*** ppasFiles, I64* pCount);
// The file text of a row's file register.
I32 dwarf_linesrc(DWARF_LINE* pLine, const char** psText);
