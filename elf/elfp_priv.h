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
// The Size bytes at Offset of the image; null unless all of them lie in it.
const U8* _ELFP_ImageAt(const ELF_FILE* pFile, U64 Offset, U64 Size);
// True for a big-endian file (EI_DATA 2).
bool _ELFP_IsBigEndian(const ELF_FILE* pFile);
// A value of 2, 4 or 8 bytes in the file's byte order.
U64 _ELFP_LoadValue(const ELF_FILE* pFile, const U8* pBytes, U32 Size);
// Rounds down to the instruction alignment of the current core.
U64 _ELFP_AlignDown(U64 Value);
// The size clipped so that Addr + size does not wrap.
U64 _ELFP_ClipSize(U64 Addr, U64 Size);
// Zeroed memory from the file's arena; null on failure (unreported).
void* _ELFP_Alloc(ELF_FILE* pFile, U64 Size);
// The path passed to the open that runs; "" when none runs.
const char* _ELFP_OpenPath();

// ---- Access methods of the DWARF library (elfp.cpp) ---------------------------------------------

// The parser's access methods; ELFP_Open installs them into the library before any set-up.
extern const DWARF_ACCESS_METHODS ELFP_DwarfAccessMethods;
// 0 with the information filled; 1 with *pError 2 for an index not below the section count.
I32 _ELFP_DwarfGetSectionInfo(ELF_FILE* pFile, U16 Index, DWARF_SECTION_INFO* pInfo, I32* pError);
// 0 for a big-endian file, 1 otherwise (also for an unknown handle).
I32 _ELFP_DwarfGetByteOrder(ELF_FILE* pFile);
// 8 for a 64-bit file, else 4; serves as offset size and pointer size.
U8 _ELFP_DwarfGetPointerSize(ELF_FILE* pFile);
// The section count; 0 for an unknown handle.
U64 _ELFP_DwarfGetSectionCount(ELF_FILE* pFile);
// 0 with a pointer to the section's bytes in the image (null for a section that occupies no
// bytes of the file); 1 with *pError 2 for an index not below the section count.
I32 _ELFP_DwarfLoadSection(ELF_FILE* pFile, U16 Index, U8** ppData, I32* pError);

// ---- Reading the image (elfp_read.cpp) ----------------------------------------------------------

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
U64 _ELFP_GetElfSymAddr(const Elf64_Sym* pSym);    // -1 for null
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

// The first step of the debug loader: sets the DWARF library up on a file being opened
// (pDwarf, in the file's arena). 0, or -1 after message 74 when it cannot be set up.
I32 _ELFP_LoadDebugInfo(ELF_FILE* pFile);
// Releases the debug information of a file: its tables and its DWARF handle. The file's arena,
// which holds the library's records of the file, goes with the close.
void _ELFP_FreeDebugInfo(ELF_FILE* pFile);
// Releases the file's post-open address tables.
void _ELFP_FreePostOpenTables(ELF_FILE* pFile);
