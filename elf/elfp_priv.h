// ELF parser internals: the helpers its own modules share and the operations that only the
// parser, its white-box tests and the inspection tool call. Each section names its file.
#pragma once

#include "core/types.h"
#include "elf/dwarf/dwarf_debug.h"
#include "elf/elfp.h"

// ---- Shared helpers (elfp.cpp) ----------------------------------------------------------------

// True for a handle in the table whose open has finished, while the parser is not busy.
bool _ELFP_IsFileOpen(const ELF_FILE* pFile);
// True when the handle sits in the file table (open or being opened).
bool _ELFP_IsKnown(const ELF_FILE* pFile);
// True for a big-endian file (EI_DATA 2).
bool _ELFP_IsBigEndian(const ELF_FILE* pFile);
// A value of 2, 4 or 8 bytes in the file's byte order.
U64 _ELFP_LoadValue(const ELF_FILE* pFile, const U8* pBytes, U32 Size);
// The alignment of the file's code: 2 for ARM, whose function addresses carry the Thumb state in
// bit 0, else 1. Taken from the file, not from the core, so that a program reads alike whether
// or not a core support plug-in is loaded.
U32 _ELFP_CodeAlign(const ELF_FILE* pFile);
U64 _ELFP_AlignDown(const ELF_FILE* pFile, U64 Value); // a code address rounded down to it
// The size clipped so that Addr + size does not wrap.
U64 _ELFP_ClipSize(U64 Addr, U64 Size);
// Zeroed memory from the file's arena; null on failure (unreported).
void* _ELFP_Alloc(ELF_FILE* pFile, U64 Size);
// The path passed to the open that runs; "" when none runs.
const char* _ELFP_OpenPath();

// ---- Access methods of the DWARF library (elfp.cpp) ---------------------------------------------

// The parser's access methods, and with them its error handler and argument record: what each
// DWARF handle of the parser is set up with.
extern const DWARF_ACCESS_METHODS ELFP_DwarfAccessMethods;
extern const DWARF_HOST ELFP_DwarfHost;
// 0 with the information filled; 1 with *pError DWARF_ERR_ELF for an index not below the
// section count.
I32 _ELFP_DwarfGetSectionInfo(ELF_FILE* pFile, U16 Index, DWARF_SECTION_INFO* pInfo,
                              DWARF_ERROR_CODE* pError);
// 0 for a big-endian file, 1 otherwise (also for an unknown handle).
I32 _ELFP_DwarfGetByteOrder(ELF_FILE* pFile);
// 8 for a 64-bit file, else 4; serves as offset size and pointer size.
U8 _ELFP_DwarfGetPointerSize(ELF_FILE* pFile);
// The section count; 0 for an unknown handle.
U64 _ELFP_DwarfGetSectionCount(ELF_FILE* pFile);
// 0 with a pointer to the section's bytes in the image (null for a section that occupies no
// bytes of the file); 1 with *pError DWARF_ERR_ELF for an index not below the section count.
I32 _ELFP_DwarfLoadSection(ELF_FILE* pFile, U16 Index, U8** ppData, DWARF_ERROR_CODE* pError);

// ---- Reading the file (elfp_load.cpp) -----------------------------------------------------------

// Opens the file for the record (FileSize and pSource): 0, or -1 after message 70 (not
// opened), 71 (not a regular file of 1 byte to 2 GiB) or 72.
I32 _ELFP_AttachFile(ELF_FILE* pFile, const char* sPath);
// Closes the file and frees every byte read of it.
void _ELFP_DetachFile(ELF_FILE* pFile);
// True when the Size bytes at Offset lie in the file as it was opened.
bool _ELFP_InFile(const ELF_FILE* pFile, U64 Offset, U64 Size);
// Reads Size bytes at Offset into the buffer, not kept: 0, or -1 (after message 73 when the
// bytes lie in the file but could not be read).
I32 _ELFP_ReadBytes(const ELF_FILE* pFile, U64 Offset, U64 Size, U8* pBuf);
// The Size bytes at Offset of a section, a program segment or the whole file, read on first use
// and kept until the close; null outside the file, for an empty segment, or after message 73
// (once per file) when the file on disk changed before they were read. An empty section in the
// file gets a pointer that is not to be read.
U8* _ELFP_LoadSectionBytes(const ELF_FILE* pFile, U32 Index, U64 Offset, U64 Size);
U8* _ELFP_LoadSegmentBytes(const ELF_FILE* pFile, U32 Index, U64 Offset, U64 Size);
U8* _ELFP_LoadFileBytes(const ELF_FILE* pFile);

// ---- Reading the headers (elfp_read.cpp) --------------------------------------------------------

// Reading an image into the file record, in open order; each 0, or -1 after its message.
I32 _ELFP_ReadElfHeader(ELF_FILE* pFile);
I32 _ELFP_ReadProgramHdrs(ELF_FILE* pFile);
I32 _ELFP_ReadSectionHdrs(ELF_FILE* pFile);
I32 _ELFP_ReadSymTables(ELF_FILE* pFile);

// ---- Sections and relocation entries (elfp_sect.cpp) --------------------------------------------

// The converted section header; null for a bad index or an unknown handle.
const Elf64_Shdr* _ELFP_GetSectionHdr(const ELF_FILE* pFile, U32 Index);
U64 _ELFP_GetSectionAddrChecked(const ELF_FILE* pFile, U32 Index); // -1 bad index, 0 unknown file
// Converts one entry of a section of that type; 0, or -1 with the record zeroed. pEntry must
// hold a whole entry of the file's class.
I32 _ELFP_ConvertReloc(const ELF_FILE* pFile, ELF_RELOC* pReloc, const U8* pEntry, U32 SectType);

// ---- Symbols (elfp_sym.cpp) ---------------------------------------------------------------------

U32 _ELFP_GetNumElfSymsRaw(const ELF_FILE* pFile); // NumElfSyms without the open test; 0
U64 _ELFP_GetElfSymAddr(const ELF_FILE* pFile, const Elf64_Sym* pSym); // -1 for null
// st_size clipped so that st_value + size does not wrap.
U64 _ELFP_GetElfSymSizeClipped(const Elf64_Sym* pSym);
// The symbol's table (an index into paSymtabs); -1.
I32 _ELFP_GetElfSymTable(const ELF_FILE* pFile, U32 Index);
U64 _ELFP_MakeElfSymHandle(const ELF_FILE* pFile, U32 Index); // 0
// Positions in the symbol indexes; -1 when there is none.
I64 _ELFP_SymAtSortedPos(const ELF_FILE* pFile, I64 Pos);
I64 _ELFP_FuncSymAtPos(const ELF_FILE* pFile, I64 Pos);
I64 _ELFP_FindSortedPos(const ELF_FILE* pFile, U64 Addr);
I64 _ELFP_FindFuncSymPos(const ELF_FILE* pFile, U64 Addr);
I64 _ELFP_FindFileSymPos(const ELF_FILE* pFile, U64 SymIndex);
// Builds the symbol indexes of a file being opened: sorted index, inferred sizes, function
// and file indexes. -1 only when the sorted index cannot be allocated.
I32 _ELFP_BuildSymIndexes(ELF_FILE* pFile);

// ---- Debug information (elfp_debug.cpp) and post-open tables (elfp.cpp) -------------------------

// The debug loader: sets the DWARF library up on a file being opened (pDwarf, in the file's
// arena), walks every type unit and compile unit into the lists and tables, reads line rows,
// macros and call frames, and sends the statistics lines. -1 when the file is not in the
// table, the library cannot be set up (message 74), the tables cannot be allocated (72) or the
// call frames cannot be read; the file stays open with what was loaded.
I32 _ELFP_LoadDebugInfo(ELF_FILE* pFile);
// Appends the line rows of a compile unit's table (its program run on demand) to the file's row
// index: 0, or -1 when the table cannot be read or the index not grown (its rows left out).
I32 _ELFP_IndexSrcLines(ELF_FILE* pFile, DWARF_DIE* pUnitDie);
// Set: the loader stops after the library's set-up (the DWARF library's own tests and the
// inspection tool's raw dumps read the library directly).
extern bool _ELFP_bDwarfSetUpOnly;
// The DIE at a section offset of ".debug_info" (IsInfo 1) or ".debug_types", read through the
// library; offset 0 reads the unit DIE of the current unit of that section. SelectUnit first
// makes the unit that holds the offset current. Null when nothing was read: *pNoEntry 1 when
// the library found no entry there, else a read error (warning 62 with the offset).
DWARF_DIE* _ELFP_LoadDieAt(DWARF_DEBUG* pDebug, U64 Offset, U8 IsInfo, U8 SelectUnit, U8* pNoEntry);
// Makes the unit whose unit DIE is the last one at or below the offset (by the loader's unit
// tables; without them, the loaded unit that holds the offset) the current unit of its section.
void _ELFP_SelectUnitOf(DWARF_DEBUG* pDebug, U64 Offset, U8 IsInfo);
// Releases the debug information of a file: its tables and its DWARF handle. The file's arena,
// which holds the library's records of the file, goes with the close.
void _ELFP_FreeDebugInfo(ELF_FILE* pFile);
// Releases the file's post-open address tables.
void _ELFP_FreePostOpenTables(ELF_FILE* pFile);

// ---- DIE attributes and relations (elfp_die.cpp) ------------------------------------------------

struct DWARF_ATTR;
struct DWARF_ATTR_SLOT;

// The file whose library handle read the DIE; null without one or for a file not in the table.
ELF_FILE* _ELFP_FileOfDie(const DWARF_DIE* pDie);
// 1 for a ".debug_info" DIE (also one without unit), 0 for a ".debug_types" DIE.
U8 _ELFP_DieIsInfo(const DWARF_DIE* pDie);
// The DIE's tag; 0xFFFF without a library handle.
U64 _ELFP_DieTag(const DWARF_DIE* pDie);
// The DIE's own slot of an attribute; null without one.
const DWARF_ATTR_SLOT* _ELFP_FindSlot(const DWARF_DIE* pDie, U16 Attr);
// The DIE's own attribute decoded (the caller frees it); *pFound says whether the DIE has it.
DWARF_ATTR* _ELFP_GetOwnAttr(DWARF_DIE* pDie, U16 Attr, U8* pFound);
// The same into the caller's record, without an allocation: false when the DIE lacks the
// attribute or it cannot be decoded.
bool _ELFP_GetOwnAttrInto(DWARF_DIE* pDie, U16 Attr, DWARF_ATTR* pOut, U8* pFound);
// The attribute with inheritance from declaration, abstract origin and definition (or the
// extension of a namespace); never for the four link attributes themselves.
DWARF_ATTR* _ELFP_FindAttr(DWARF_DIE* pDie, U16 Attr, U8* pFound, I32 Depth);
// The same into the caller's record: true when one was found and decoded.
bool _ELFP_FindAttrInto(DWARF_DIE* pDie, U16 Attr, DWARF_ATTR* pOut, U8* pFound, I32 Depth);
// The value of a decoded attribute by the form rules of ELFP_GetDieAttrUInt; *pFound says
// whether its form gives one.
U64 _ELFP_AttrValue(const DWARF_ATTR* pAttr, U8* pFound);
// The DIE's own constant: unsigned, else signed reading; *pFound when either worked.
U64 _ELFP_GetDieAttrNumber(DWARF_DIE* pDie, U16 Attr, U8* pFound);
// The text of the DIE's own string attribute; null without one.
const char* _ELFP_GetOwnString(DWARF_DIE* pDie, U16 Attr);
// The DIE's own flag: 1 when present and not 0.
bool _ELFP_GetOwnFlag(DWARF_DIE* pDie, U16 Attr);
// Element count of a subrange: DW_AT_count, else upper - lower + 1.
U32 _ELFP_GetSubrangeCount(DWARF_DIE* pDie);
// The registered DIE a reference attribute names (with inheritance; ref_sig8 into the type
// units); null when missing, not found or the DIE itself.
DWARF_DIE* _ELFP_GetRefDie(DWARF_DIE* pDie, U16 Attr);
// Makes the type unit with the signature current: 0, or -1 without one.
I32 _ELFP_FindTypeUnitBySig(DWARF_DEBUG* pDebug, const U8* pSignature);
// Index of the first NamespaceExts entry that extends the offset; -1.
I64 _ELFP_FindNamespaceExt(ELF_FILE* pFile, U64 Offset);
bool _ELFP_IsDeclaration(DWARF_DIE* pDie);
bool _ELFP_IsTypeTag(U64 Tag);
// DW_AT_low_pc of the DIE's compile unit (of the DIE itself for a unit DIE); -1 without one
// and for members.
U64 _ELFP_GetUnitLowPC(DWARF_DIE* pDie);
// The offset of the first DIE upward (parent, declaration, abstract origin) whose side-record
// tag is one of the tags; 0. Warning 44 past 1,000 steps.
U64 _ELFP_FindTagUpward(ELF_FILE* pFile, U64 Offset, U8 IsInfo, I32 Depth, U32 Count,
                        const U64* paTags);
U64 _ELFP_FindEnclosingTag(DWARF_DIE* pDie, U64 Tag);
bool _ELFP_IsInFunction(DWARF_DIE* pDie);
bool _ELFP_IsStatic(DWARF_DIE* pDie);
U32 _ELFP_GetVirtuality(DWARF_DIE* pDie);

// ---- Names, types and sizes (elfp_type.cpp) -----------------------------------------------------

// The DIE's name in the name buffer: its own, else that of its abstract origin, of the
// declaration it completes or of its definition; null without one.
const char* _ELFP_GetDieName(DWARF_DIE* pDie, I32 Depth);
const char* _ELFP_GetTypeKeyword(DWARF_DIE* pDie);
// Writes the C type text of a DIE into the buffer. 0, or -1 for a missing DIE or buffer.
I32 _ELFP_FormatTypeName(DWARF_DIE* pDie, char* sBuf, I32 BufSize, U8 InsideFunction);
// Frees the type texts kept per type DIE.
void _ELFP_FreeTypeTexts(ELF_FILE* pFile);
// Turns the type texts kept per type DIE on (the default) or off, for every file.
void _ELFP_SetTypeTextCache(bool On);
// The number of type texts kept for the file.
U64 _ELFP_NumTypeTexts(const ELF_FILE* pFile);
U64 _ELFP_GetDieOwnByteSize(DWARF_DIE* pDie);
// Pointers and references: the program's pointer size; arrays: their total size; else own.
U64 _ELFP_GetTypeByteSize(DWARF_DIE* pDie);
// One level of a type walk that nests walks (an array's element size within its size, a
// parameter's type text within a function type's text) while it lives. Ok is false past
// ELFP_MAX_TYPE_NESTING levels, and from then on for every level until the outermost walk
// ends, so that a cycle of types unwinds at once; warning 44 is sent once per outermost walk.
enum { ELFP_MAX_TYPE_NESTING = 64 };
struct ELFP_TYPE_NEST {
  ELFP_TYPE_NEST();
  ~ELFP_TYPE_NEST();
  ELFP_TYPE_NEST(const ELFP_TYPE_NEST&) = delete;
  ELFP_TYPE_NEST& operator=(const ELFP_TYPE_NEST&) = delete;
  bool Ok; // the walk may go on
};
// A chain of type references ended at its step bound: warning 44, once per outermost walk.
void _ELFP_TypeChainTooLong();
// 1 with [*pStart, *pEnd) from DW_AT_low_pc and DW_AT_high_pc when Max > 0; 0 without.
I32 _ELFP_GetDieAddrRange(DWARF_DIE* pDie, I32 Max, U64* pStart, U64* pEnd);
// The valid ranges of DW_AT_ranges; the first Max written as start and end pairs.
I32 _ELFP_GetDieRanges(DWARF_DIE* pDie, I32 Max, U64* paRanges);
I32 _ELFP_IsRelativePath(const char* sPath);

// ---- Name index (elfp_debug.cpp) ----------------------------------------------------------------

// Enters a named DIE of interest into the name index.
void _ELFP_IndexName(ELF_FILE* pFile, DWARF_DIE* pDie);
// The registered DIE most recently indexed under the name, tag and declaration flag; null.
DWARF_DIE* _ELFP_FindNamedDie(ELF_FILE* pFile, const char* sName, U64 Tag, U8 IsDecl);

// ---- Location descriptions (elfp_loc.cpp) -------------------------------------------------------

struct DWARF_LOC;
struct DWARF_LOCDESC;

// One operation into one piece: 0, or -1 for an operation that makes none (piece zeroed).
I32 _ELFP_TranslateLocOp(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, U64 Pc, U16 Attr,
                         const DWARF_LOC* pOp, ELF_LOC_PIECE* pPiece);
// The pieces of one expression: 0 with the description written, -1 without a piece.
I32 _ELFP_BuildLoc(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, U64 Pc, U16 Attr,
                   const DWARF_LOCDESC* pDesc, ELF_SYM_LOC* pLoc);
// The description of the first entry that holds the PC (any entry for PC 0 or -1), its range
// moved by Base: 0, or -1 with the empty description.
I32 _ELFP_SelectLocEntry(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, I64 Count,
                         DWARF_LOCDESC** papDescs, U64 Pc, U64 Base, U16 Attr, ELF_SYM_LOC* pLoc);
// The description of a location attribute (with inheritance) at the PC; empty without one.
void _ELFP_GetDieLoc(ELF_SYM_LOC* pLoc, DWARF_DIE* pDie, U64 Pc, U16 Attr);
// The description by the DIE's tag: member offset, frame base or DW_AT_location.
void _ELFP_GetDieLocByTag(ELF_SYM_LOC* pLoc, DWARF_DIE* pDie, U64 Pc);
// The DIE's location is an expression that gives a frame-independent memory location (a
// location list, an optimised local's, never does).
bool _ELFP_HasStaticAddr(DWARF_DIE* pDie);
// The DIE's DW_AT_location names a location list (entries by PC range).
bool _ELFP_DieLocIsList(DWARF_DIE* pDie);
// The entry of a location list that holds the PC (any entry for PC 0 or -1), its range moved by
// Base; null when none does.
const DWARF_LOCDESC* _ELFP_FindLocEntry(I64 Count, DWARF_LOCDESC** papDescs, U64 Pc, U64 Base);
// Hands the descriptions of a location attribute (with inheritance; *pFound says whether the
// DIE has it) to Use, with the handle and unit that read them, and releases them after. Use
// is not called for a constant form or without a unit. False when the DIE has no open file.
typedef void ELFP_LOCDESC_USE(void* pArg, DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, I64 Count,
                              DWARF_LOCDESC** papDescs);
bool _ELFP_WithLocDescs(DWARF_DIE* pDie, U16 Attr, U8* pFound, ELFP_LOCDESC_USE* pfUse, void* pArg);

// ---- Symbol relocation (elfp_reloc.cpp) ---------------------------------------------------------

// The rule at a list position; null outside the list.
const ELF_SYM_RELOC* _ELFP_GetSymReloc(U32 Index);
// The first section of the current file whose name is the text; -1.
I32 _ELFP_FindSectionByName(const char* sText);
// The first ELF symbol of the current file (index order) whose demangled name is the text; -1.
I32 _ELFP_FindElfSymByName(const char* sText);
// Resolves every rule with a range text again against the current file (an open with debug
// information); a rule that does not resolve keeps its range.
void _ELFP_ResolveRelocations();

// ---- Address tables (elfp_addr.cpp) -------------------------------------------------------------

// Builds the post-open tables of a file just opened with debug information: segment table,
// section tables, symbol end address. -1 when the section tables cannot be allocated.
I32 _ELFP_BuildPostOpenTables(ELF_FILE* pFile);
// The distance from a loadable segment's p_vaddr to its first allocated section that lies in
// its file bytes; 0 for other segments or without such a section.
U64 _ELFP_GetSegmentLeadGap(const ELF_FILE* pFile, U32 Index);
// ---- Call-frame rules (elfp_cfa.cpp) ------------------------------------------------------------

// One register rule of a given column as a description: kind 5 (register + offset) for an
// offset rule of the stack pointer's column, kind 12 (at CFA + offset) for one of another
// column, kind 4 for a register rule, kind 9 for a value offset; empty with warning 59, 60 or 61
// for the expression rules and unknown value types.
void _ELFP_RuleToLoc(ELF_SYM_LOC* pLoc, U8 ValueType, U8 OffsetRelevant, U32 Column, I64 Offset,
                     U16 Reg);
// The rule that gives the CFA at a link-time pc (cached per file); empty when there is none.
void _ELFP_GetCfaRuleAtPC(ELF_SYM_LOC* pLoc, ELF_FILE* pFile, U64 Pc);
// Rule tables made from call-frame instructions so far, by every file (the caches' tests).
U64 _ELFP_GetNumRuleRuns();
