// ELFP_: the ELF parser (internals in elf/elfp_priv.h). Reads one ELF executable whole into
// memory, checks it, keeps its
// headers and symbols in the 64-bit ELF layouts in host byte order, and answers questions
// about its sections, program segments, relocation entries and symbols.
//
// Procedural and not reentrant: every caller holds the symbol-database lock. At most
// ELF_MAX_FILES files are open at once; a file handle is a pointer to its ELF_FILE record and
// is valid only while that record sits in the parser's file table. Queries answer a fixed
// failure value for a handle that is not in the table; only opening sends messages (through
// ELF_MSG_CALLBACK, elf/elfmsg.h).
//
// Every offset and size taken from the file is checked against the file image: a file whose
// header, header tables, symbol tables or section bytes reach outside itself is refused, and
// no query reads outside the image.
#pragma once

#include <elf.h>

#include "core/chunkbuf.h"
#include "core/types.h"
#include "core/vec.h"
#include "elf/dwarf/dwarf_arena.h"
#include "elf/dwarf/dwarf_sect.h"
#include "elf/elfp_loc.h"

struct DWARF_DEBUG;
struct DWARF_DIE;
struct DWARF_MACRO;
struct ELF_FILE_SOURCE;
struct U64MAP;
struct ELFP_TYPE_TEXTS;
struct ELF_DIE_INFO;

// One position of the DIE table in use. A large program has hundreds of thousands: the DIE and
// the side record are kept as 32-bit references (elfp_handle.cpp reads them), not pointers.
struct ELFP_DIE_SLOT {
  U64 Key;     // index position + 1, the DIE's tag (at most 0xFFFF) above; 0: free
  U32 DieRef;  // the registered DIE: in the file's arena, or an entry of OwnedDies; 0 before
  U32 InfoRef; // its side record in the file's arena; 0 before
};
static_assert(sizeof(ELFP_DIE_SLOT) == 16, "a slot of the DIE table is 16 bytes");

// The registered DIEs and the side records by index position: an open-addressing table of
// the positions in use only, so that its size follows the DIEs used, not the section's bytes.
// The close frees what the table owns from two lists, without a walk over the slots.
struct ELFP_DIE_TABLE {
  ELFP_DIE_SLOT* paSlots; // Capacity slots, a power of two
  U64 Capacity;           // slots
  U64 NumEntries;         // slots in use
  VEC_U64 OwnedDies;      // registered DIEs outside the arena's blocks (the heap's are freed)
  VEC_U64 Extras;         // the side records' extra records, whose lists are of the heap
};

enum { ELF_MAX_FILES = 2 };

// The place of one SHT_SYMTAB or SHT_DYNSYM table in ELF_FILE::paSyms.
struct ELF_SYMTAB {
  U32 FirstSym;     // symbol index of the table's entry 0
  U32 NumSyms;      // entries converted from the table
  U32 SectIndex;    // section of the table
  U32 StrSectIndex; // section that holds the table's names (its sh_link)
};

// One relocation entry, whatever the file's class and section type.
struct ELF_RELOC {
  U32 Type;     // relocation type
  U32 SymIndex; // symbol index within the symbol table the relocation section names
  U64 Offset;   // r_offset
  I64 Addend;   // r_addend of a RELA entry; 0 for REL
};

// One program header of the post-open segment table, with the lead gap before its first
// allocated section taken off loadable segments.
struct ELF_SEG_INFO {
  U64 VAddr;       // p_vaddr, moved up by the lead gap
  U64 PAddr;       // p_paddr, moved up likewise
  U64 SegFileSize; // p_filesz less the lead gap
  U64 SegMemSize;  // p_memsz less the lead gap
  U32 SegFlags;    // p_flags
  U32 SegType;     // p_type
  U64 LeadGap;     // bytes taken off the front (the segment's own bytes start that far before)
};

// One section of a post-open section table.
struct ELF_SECT_RANGE {
  U64 SectAddr;  // sh_addr, not relocated
  U64 SectSize;  // clipped size
  U32 SectIndex; // section index
};

// The call-frame rules a file keeps: a stop asks for the rules at the same few PCs again and
// again (each frame's, from several windows), and each answer runs the PC's call-frame
// instructions. The last ELF_RULE_CACHE_SIZE answers are kept, each with the core's stack and
// program counter columns it was made for; an answer whose making sent a message is not kept,
// so that asking again reports again.
enum : U32 {
  ELF_RULE_CACHE_SIZE = 4,  // answers kept of each kind
  ELF_RULE_CACHE_REGS = 32, // registers of the largest register-rule answer kept
};

// One kept CFA rule (_ELFP_GetCfaRuleAtPC).
struct ELF_CFA_CACHE_ENTRY {
  U32 LastUse;     // stamp of its last use; 0 when empty
  U64 Pc;          // the link-time PC
  U32 SpReg;       // Core::DwarfSpReg it was made for
  ELF_SYM_LOC Loc; // the rule
};

// One kept answer of ELFP_GetRegRulesAtPC.
struct ELF_RULE_CACHE_ENTRY {
  U32 LastUse;                            // stamp of its last use; 0 when empty
  U64 Pc;                                 // the link-time PC
  U32 Count;                              // registers answered
  U32 SpReg, PcReg;                       // Core::DwarfSpReg and DwarfPcReg it was made for
  ELF_SYM_LOC aLocs[ELF_RULE_CACHE_REGS]; // the rules of registers 0 to Count - 1
};

// The kept answers of a file.
struct ELF_RULE_CACHE {
  ELF_CFA_CACHE_ENTRY aCfa[ELF_RULE_CACHE_SIZE];   // CFA rules
  ELF_RULE_CACHE_ENTRY aRegs[ELF_RULE_CACHE_SIZE]; // register rules
  U32 Clock;                                       // stamp of the last use of either
};

// One open ELF file (heap), created zeroed. The file stays open: the bytes of sections and
// segments are read on first use and kept (elfp_load.cpp); the converted headers and the symbol
// indexes live in the file's own arena. All of it goes with the file.
struct ELF_FILE {
  U8 IsOpen;                // 0 while the open runs, 1 once ELFP_Open has finished
  U32 NumElfSyms;           // symbol records in paSyms
  U32 NumFuncSyms;          // entries of papFuncSyms
  U32 NumFileSyms;          // entries of papFileSyms
  I32 StrtabIndex;          // section ".strtab", -1 when absent
  I32 SymtabIndex;          // section ".symtab", -1 when absent
  I32 SymtabShndxIndex;     // section ".symtab_shndx", -1 when absent
  I32 DebugInfoIndex;       // section ".debug_info", -1 when absent
  I32 DebugTypesIndex;      // section ".debug_types", -1 when absent
  U64 FileSize;             // bytes of the file at the open
  U8 aIdent[EI_NIDENT];     // the file's first bytes (0 past its end)
  ELF_FILE_SOURCE* pSource; // the open file and the bytes read of it (elfp_load.cpp)
  Elf64_Ehdr* pEhdr;        // the ELF header, converted
  Elf64_Shdr* paShdrs;      // section headers, converted, NumSections of them; null without
  Elf64_Phdr* paPhdrs;      // program headers, converted, e_phnum of them; null without
  Elf64_Sym* paSyms; // symbols of every SHT_SYMTAB and SHT_DYNSYM table, tables in section order
  Elf64_Sym** papSymsByAddr; // every symbol, ascending symbol address
  Elf64_Sym** papFuncSyms;   // function-symbol index: at most one per symbol address
  Elf64_Sym** papFileSyms;   // STT_FILE symbols in table order (st_value = own symbol index)

  U32 NumSections;       // the section count (extended numbering resolved)
  I32 SectNameIndex;     // section-name table index, -1 without one
  ELF_SYMTAB* paSymtabs; // the symbol tables read into paSyms, in section order
  U32 NumSymtabs;        // entries of paSymtabs
  DWARF_ARENA Arena;     // memory of this file

  // Post-open address tables, built after an open with debug information and released with
  // the file.
  ELF_SEG_INFO* paSegInfos;       // one per program header (heap)
  U32 NumSegInfos;                // entries of paSegInfos
  ELF_SECT_RANGE* paCodeSections; // executable sections by SectAddr (heap)
  U32 NumCodeSections;            // entries of paCodeSections
  ELF_SECT_RANGE* paDataSections; // allocated, non-executable sections by SectAddr (heap)
  U32 NumDataSections;            // entries of paDataSections
  I32 CodeSectionCache;           // start index of the code-section search
  I32 DataSectionCache;           // start index of the data-section search
  U32 ImageSegCache;              // segment + 1 that ELFP_GetImageBytes may answer from at once
  const U8* pImageSegBytes;       // that segment's bytes, from its VAddr on
  U64 SymAddrEnd;                 // highest value + size over the ELF symbols

  // Debug information, filled by the debug loader; empty when it did not run.
  DWARF_DEBUG* pDwarf;         // DWARF library handle, null without one
  U16 MaxDwarfVersion;         // highest version of the compile units
  DWARF_DIE* pMainFuncDie;     // the program's main function, null when not found
  I32 SrcLang;                 // 1 C, 2 C++
  U32 RetAddrReg;              // return-address register column of the first CIE
  U64 DebugInfoSize;           // size of ".debug_info", 0 without
  U64 DebugTypesSize;          // size of ".debug_types", 0 without
  U64 DebugIndexSize;          // DebugInfoSize + DebugTypesSize
  I32 NumDwarfSyms;            // DIEs registered in DieIndex
  U32 NumFdes;                 // FDEs of the call frame list
  U32 NumCies;                 // CIEs of the call frame list
  I32 NumMembers;              // member-list entries (statistics)
  I32 NumLocals;               // local-list entries (statistics)
  ELF_RULE_CACHE RuleCache;    // the last call-frame rules asked for
  U8 CfaOffsetScale;           // 1, or 4 with a ".note.iar" section
  ELFP_DIE_TABLE Dies;         // registered DIE and side record per index position
  VEC_U64 SrcLineBlocks;       // the line tables' row blocks (DWARF_LINE_BLOCK*) in row order
  VEC_U64 SrcLineStarts;       // index of each block's first row among all rows
  U64 NumSrcLines;             // rows of all line tables
  U8 SrcLinesReleased;         // 1: the rows were freed (ELFP_ReleaseLineRows), read on demand
  CHUNKBUF GlobalVars;         // DIE keys of global variables
  CHUNKBUF Funcs;              // DIE keys of functions
  CHUNKBUF InlineFuncs;        // DIE keys of inlined subroutines
  CHUNKBUF Types;              // DIE keys of types
  CHUNKBUF Namespaces;         // DIE keys of namespaces
  CHUNKBUF NamespaceExts;      // DIE keys of namespace extensions
  CHUNKBUF CompileUnits;       // DIE keys of compile-unit DIEs
  CHUNKBUF Macros;             // DWARF_MACRO* per macro definition
  CHUNKBUF CuOffsets;          // section offsets of compile-unit DIEs
  CHUNKBUF TuOffsets;          // section offsets of type-unit DIEs
  U64MAP* pNameIndex;          // name key -> DIE key
  ELFP_TYPE_TEXTS* pTypeTexts; // type texts by the type DIE they start at (elfp_type.cpp)
  void** paFdes;               // FDE list of the library
  void** paCies;               // CIE list of the library
  U64 OpenStamp;               // generation of the open: above 65,536, grows with every open
};

// ---- Files: open and close (elfp.cpp) -----------------------------------------------------------

// Opens, reads and checks an ELF executable and reads its tables; with LoadDebugInfo also its
// debug information. On failure one error message goes out, no slot stays taken and the
// result is null.
ELF_FILE* ELFP_Open(const char* sPath, bool LoadDebugInfo);
// Closes a fully open file; nothing for null, an unknown handle, a half-open file or while
// the parser is busy.
void ELFP_Close(ELF_FILE* pFile);
// Releases a file and its slot without the open test; nothing for null or an unknown handle.
// Symbol relocation rules are parser-wide and survive.
void ELFP_CloseFile(ELF_FILE* pFile);

// ---- Parser-wide state (elfp.cpp) ---------------------------------------------------------------

// The file most recently passed to ELFP_Open; null after any close.
ELF_FILE* ELFP_GetCurFile();
// Puts a remembered current file back (the data-file loader, after its own open and close).
void ELFP_SetCurFile(ELF_FILE* pFile);
// True while an open or a close runs.
bool ELFP_IsBusy();
// Slot (0 or 1) of a handle in the table, -1 otherwise; the file in a slot, null when free.
I32 ELFP_GetFileSlot(const ELF_FILE* pFile);
ELF_FILE* ELFP_GetSlotFile(I32 Slot);

// The symbol database's program file, asked through the hook it sets once at start-up; without
// the hook the answer is null ("not available"). The setter gives the previous hook back.
typedef ELF_FILE* ELFP_PROGRAM_FILE_FUNC();
ELFP_PROGRAM_FILE_FUNC* ELFP_SetProgramFileFunc(ELFP_PROGRAM_FILE_FUNC* pfGetProgramFile);
ELF_FILE* ELFP_GetProgramFile();

// Generation of the current file, which caches of derived data compare: its open stamp while
// it is fully open and the parser is not busy, 65,536 otherwise.
U64 ELFP_GetGeneration();

// ---- File-level queries (elfp.cpp) --------------------------------------------------------------

// The whole file, read on the first call; null when unknown, without header or unreadable.
U8* ELFP_GetFileData(const ELF_FILE* pFile);
U8 ELFP_GetFileClass(const ELF_FILE* pFile);   // EI_CLASS; 0 when unknown
I32 ELFP_GetByteOrder(const ELF_FILE* pFile);  // 0 little-endian, 1 big-endian, 2 other or unknown
U16 ELFP_GetMachine();                         // e_machine of the program file; 0 without
U64 ELFP_GetEntryPoint(const ELF_FILE* pFile); // e_entry rounded down to the code alignment; -1
// The ELF header of a 32-bit file as its ELFP_HEADER32_SIZE bytes stand in the file, written
// back from the loaded header in the file's byte order: false for a file not known, without
// header, or of another class.
enum : U32 { ELFP_HEADER32_SIZE = 52 };
bool ELFP_GetHeader32(const ELF_FILE* pFile, U8* pOut);
// Alias of the DWARF library's _dwarf_sect_name: ".debug_info" for an id outside 0..22.
const char* ELFP_GetDebugSectionName(I32 Id);

// ---- Sections (elfp_sect.cpp) -------------------------------------------------------------------

U32 ELFP_GetNumSections(const ELF_FILE* pFile);
U64 ELFP_GetSectionAddr(const ELF_FILE* pFile, U32 Index);    // -1
U64 ELFP_GetSectionSize(const ELF_FILE* pFile, U32 Index);    // clipped size; 0
U64 ELFP_GetSectionEntSize(const ELF_FILE* pFile, U32 Index); // 0
U32 ELFP_GetSectionType(const ELF_FILE* pFile, U32 Index);    // 0
U32 ELFP_GetSectionFlags(const ELF_FILE* pFile, U32 Index);   // low 32 bits; 0; open test
// The section's bytes, read on first use and kept until the close; null for SHT_NOBITS, for
// bytes outside the file and when the file changed on disk before they were read (message 73).
U8* ELFP_GetSectionData(const ELF_FILE* pFile, U32 Index);
// The byte at Offset of the section's bytes; null unless Offset is below the clipped size.
U8* ELFP_GetSectionDataAt(const ELF_FILE* pFile, U32 Index, U64 Offset);
I32 ELFP_GetSectionNameIndex(const ELF_FILE* pFile); // -1
// The name text, terminated inside the name table; null otherwise.
const char* ELFP_GetSectionName(const ELF_FILE* pFile, U32 Index);
I32 ELFP_FindSection(const ELF_FILE* pFile, const char* sName); // first exact match; -1
// First program segment whose memory holds the section's address; -1.
I32 ELFP_GetSegmentOfSection(const ELF_FILE* pFile, U32 Index);
// A section whose sh_info names the index (SHT_REL and SHT_RELA only); -1.
I32 ELFP_FindRelocSection(const ELF_FILE* pFile, U32 Index);

// ---- Program segments (elfp_sect.cpp) -----------------------------------------------------------

U32 ELFP_GetNumSegments(const ELF_FILE* pFile);
U32 ELFP_GetSegmentCount(const ELF_FILE* pFile); // open test
const Elf64_Phdr* ELFP_GetSegment(const ELF_FILE* pFile, U32 Index);
U32 ELFP_GetSegmentType(const ELF_FILE* pFile, U32 Index);     // 0; open test
U32 ELFP_GetSegmentFlags(U32 Index);                           // of the current file; 0; open test
U64 ELFP_GetSegmentVAddr(const ELF_FILE* pFile, U32 Index);    // -1; open test
U64 ELFP_GetSegmentPAddr(const ELF_FILE* pFile, U32 Index);    // -1; open test
U64 ELFP_GetSegmentMemSize(const ELF_FILE* pFile, U32 Index);  // 0; open test
U64 ELFP_GetSegmentFileSize(const ELF_FILE* pFile, U32 Index); // 0; open test
// The segment's p_filesz bytes at p_offset, read on first use and kept; null without them, for
// bytes outside the file and when the file changed on disk before they were read.
U8* ELFP_GetSegmentData(const ELF_FILE* pFile, U32 Index);
// Smallest p_paddr of the PT_LOAD segments with file bytes; -1.
U64 ELFP_GetLowestLoadAddr(const ELF_FILE* pFile);

// ---- Relocation entries (elfp_sect.cpp) ---------------------------------------------------------

// Entry EntryIndex of a SHT_REL or SHT_RELA section; 0, or -1 with the record zeroed.
I32 ELFP_GetRelocEntry(const ELF_FILE* pFile, I32 SectIndex, U32 EntryIndex, ELF_RELOC* pReloc);

// ---- Symbols (elfp_sym.cpp) ---------------------------------------------------------------------

// A symbol's address is st_value, except that a function value (type 2 or 13) other than -1
// is rounded down to the file's code alignment (2 for ARM), which clears a Thumb bit.
U32 ELFP_GetNumElfSyms(const ELF_FILE* pFile); // open test
const Elf64_Sym* ELFP_GetElfSymRecord(const ELF_FILE* pFile, U32 Index);
U8 ELFP_GetElfSymType(const ELF_FILE* pFile, U32 Index);         // 0
U8 ELFP_GetElfSymBind(const ELF_FILE* pFile, U32 Index);         // 16
U64 ELFP_GetElfSymAddrByIndex(const ELF_FILE* pFile, U32 Index); // -1
// The name from the string section of the symbol's own table; null when it cannot be read.
const char* ELFP_GetElfSymName(const ELF_FILE* pFile, U32 Index);
// st_shndx, or the ".symtab_shndx" entry for SHN_XINDEX; -1.
I64 ELFP_GetElfSymSectionIndex(const ELF_FILE* pFile, U32 Index);
// ELF symbol handle: 0xB23 in bits 52-63, bit 51 set, slot in bits 49-50, index in bits 0-31.
U64 ELFP_GetElfSymHandle(const ELF_FILE* pFile, U32 Index); // 0; open test
I64 ELFP_GetElfSymIndex(U64 Handle);                        // -1; open test
U8 ELFP_GetSymFileClass(U64 Handle);                        // 0
U32 ELFP_GetNumFuncSyms(const ELF_FILE* pFile);             // open test
// The ELF symbol index of entry Pos of the address-sorted function-symbol index; -1.
I64 ELFP_GetFuncSymIndex(const ELF_FILE* pFile, U32 Pos);
// Function symbol at or below the address (exact: at it); a symbol index or -1. Open test.
I64 ELFP_FindElfSymByAddr(const ELF_FILE* pFile, U64 Addr, bool Exact);
// The preferred symbol at the address for a type 0..15, or 16 for any; a symbol index or -1.
I64 ELFP_FindElfSymsAtAddr(const ELF_FILE* pFile, U64 Addr, bool Exact, I32 Type);
// Largest clipped size among the current file's symbols of that type; 0. Open test.
U64 ELFP_GetMaxElfSymSize(I32 Kind);

// ---- DWARF symbol lists (elfp_sym.cpp) ----------------------------------------------------------

// Item counts of the debug loader's lists; 0 unless the file is open.
U32 ELFP_GetNumCompileUnits(const ELF_FILE* pFile);
U32 ELFP_GetNumGlobalVars(const ELF_FILE* pFile);
U32 ELFP_GetNumTypes(const ELF_FILE* pFile);
U32 ELFP_GetNumNamespaces(const ELF_FILE* pFile);
U32 ELFP_GetNumFuncs(const ELF_FILE* pFile);
U32 ELFP_GetNumInlineFuncs(const ELF_FILE* pFile);
// The handle (ELF_SYM_HANDLE, elf/elfp_handle.h) of a list's item; 0 outside the list.
U64 ELFP_GetCompileUnit(const ELF_FILE* pFile, U32 Index);
U64 ELFP_GetGlobalVar(const ELF_FILE* pFile, U32 Index);
U64 ELFP_GetType(const ELF_FILE* pFile, U32 Index);
U64 ELFP_GetNamespace(const ELF_FILE* pFile, U32 Index);
U64 ELFP_GetFunc(const ELF_FILE* pFile, U32 Index);
U64 ELFP_GetInlineFunc(const ELF_FILE* pFile, U32 Index);
// Entries of the local list of a function DIE handle; 0.
U32 ELFP_GetNumLocals(U64 Handle);
// The handle of the program file's main function; 0.
U64 ELFP_GetEntryFunc();

// ---- Symbol relocation (elfp_reloc.cpp) ---------------------------------------------------------

// Rules that move ranges of link-time addresses to other addresses on the target. They are
// project settings: parser-wide, kept in the order they were added, untouched by any open or
// close, dropped by ELFP_ClearRelocations. A rule's range text is "*" (every address), two
// numbers joined by '-', or the name of a section or an ELF symbol of the current file; names
// are resolved when the rule is added and again by every open with debug information.
//
// Margins widen the range test of the forward mapping so that a caller can map a start, an
// end or a point inside: (Before 1, After 0) maps addresses and range starts, (0, 1) exclusive
// range ends. A rule applies when StartAddr < a + Before and a - After < EndAddr.

// One rule.
struct ELF_SYM_RELOC {
  U64 StartAddr;    // first link-time address of the range
  U64 EndAddr;      // first address after the range
  I64 AddrOffset;   // target address minus link-time address
  char acRange[72]; // the range text, at most 64 characters (a numeric range cut at its '-')
};

// Appends a rule; a range that does not resolve applies to nothing until an open resolves it.
// Always 0.
I32 ELFP_AddRelocation(const char* sRange, I64 Offset);
// Drops every rule (the project closes).
void ELFP_ClearRelocations();
// Rules in the list; relocation is active when this is not 0.
U32 ELFP_GetNumSymRelocs();
// Resolves a range text against the current file: 0, or -1 (the numbers then stay as they
// were, except for a numeric range, which writes both). Cuts a numeric range at its '-'.
I32 ELFP_ParseRelocRange(char* sText, U64* pStart, U64* pEnd);
// Link-time to target address and back; -1 stays -1, an address no rule moves (or whose move
// would wrap) comes back unchanged.
U64 ELFP_RelocateAddr(U64 Addr, U8 Before, U8 After);
U64 ELFP_UnrelocateAddr(U64 Addr, U8 After);
// A copy of the description with each piece's Addr and SubAddr relocated (inside form).
ELF_SYM_LOC* ELFP_RelocateLoc(ELF_SYM_LOC* pOut, const ELF_SYM_LOC* pIn);

// Relocating variants: target addresses given are mapped back first, addresses returned are
// relocated.
U64 ELFP_GetSectionRelocAddr(const ELF_FILE* pFile, U32 Index); // -1; 0 for an unknown file
U64 ELFP_GetElfSymValueReloc(U64 Handle);                       // -1
// ELFP_FindElfSymsAtAddr at the mapped-back address; -1.
I64 ELFP_FindElfSymsAtAddrReloc(const ELF_FILE* pFile, U64 Addr, bool Exact, I32 Type);
// The same on the program file; without rules the address is used as it is.
I64 ELFP_GetBestElfSymAtAddr(U64 Addr, bool Exact, I32 Type);
// ELFP_GetSymLoc at the mapped-back PC, relocated.
void ELFP_GetSymLocReloc(ELF_SYM_LOC* pLoc, U64 Handle, U64 Pc);
// ELFP_GetRegRulesAtPC at the mapped-back PC, each rule relocated; the number written.
U32 ELFP_GetFrameRegRulesReloc(const ELF_FILE* pFile, U64 Pc, U32 Count, ELF_SYM_LOC* paLocs);
// The same on the program file; without rules the PC is used as it is.
U32 ELFP_GetFrameRegRules(U64 Pc, U32 Count, ELF_SYM_LOC* paLocs);
// ELFP_GetSymAddrRanges with each pair relocated when both its ends move; Max pairs zeroed
// first. The number of ranges.
I32 ELFP_GetSymAddrRangesReloc(U64 Handle, I32 Max, U64* paRanges);
// First address and end of an FDE of the program file; -1.
U64 ELFP_GetFdeStart(U32 Index);
U64 ELFP_GetFdeEnd(U32 Index);

// ---- Address tables and host pointers (elfp_addr.cpp) ------------------------------------------

// The current file's post-open tables (ELF_FILE::paSegInfos, paCodeSections, paDataSections):
// built by an open with debug information, released with the file.

// Index of the last record of a table sorted by SectAddr whose SectAddr is at or below the
// address, searched from *pCache (which becomes the answer); with MustContain -1 unless the
// record holds the address. *pOffset (when given) = address - SectAddr. -1 for none.
I32 ELFP_FindRangeIndex(U64 Addr, U64* pOffset, bool MustContain, I32 Count,
                        const ELF_SECT_RANGE* paTable, I32* pCache);
// The lowest start above the address of the code and data sections that follow those at or
// below it; -1 without one. *pOffset: the address minus the start of the data section at or
// below it, else of the code section.
U64 ELFP_GetNextSectionAddr(U64 Addr, U64* pOffset);
// The file bytes of the target range [Start, End) when one segment record holds all of them;
// null otherwise.
const U8* ELFP_GetImageBytes(U64 Start, U64 End);
// The relocation entry at or below the address among those of the executable section that
// holds it: 0 with the relocation section and the entry index, or -1.
I32 ELFP_FindRelocEntryAt(U64 Addr, I32* pRelocSect, U32* pEntry);
// The ELF symbol named by the relocation entry exactly at the address, when its value (rounded
// down to the instruction alignment for functions) is the value given: its index, with its
// demangled name and its value (relocated) out; -1 otherwise.
I32 ELFP_GetRelocTargetAtAddr(U64 Addr, U64 Value, const char** psName, U64* pSymValue);

// ---- Names (elfp_names.cpp) ---------------------------------------------------------------------

// The symbol's name demangled without parameter lists (C++ names and the global constructor
// and destructor forms), in a buffer valid until the next call; other names, and names over
// 1,024 characters, as they are; null without a name.
const char* ELFP_GetSymDemangledName(U64 Handle);
// The member of a class, structure or union type whose demangled name is the name: among its
// own members, then in its base classes, then in its anonymous members (10 levels). Per level
// the member index, or the member count plus the base-class index, goes into paPath[Level]
// while Level < MaxPath. 0 without one. Callers start at level 0.
U64 ELFP_FindMember(U64 TypeHandle, const char* sName, U32 MaxPath, U32* paPath, U32 Level);

// ---- Helpers (elfp_sym.cpp) ---------------------------------------------------------------------

// True for a name ending in "<built-in>" or "<stdin>".
bool ELFP_IsBuiltinFileName(const char* sName);

// ---- Line, macro and call-frame tables (elfp_lines.cpp, elfp_cfa.cpp) ---------------------------

// One line-table row, filled by ELFP_GetLineSrcFile.
struct ELF_LINE_ROW {
  U32 Line;              // source line (0 = no line)
  U32 Column;            // source column
  U32 FileKey;           // file index plus the low 32 bits of its compile unit's section offset
  U64 Addr;              // target address
  U32 Flags;             // ELF_LINE_FLAG_*; other bits stay as the caller had them
  const char* sFilePath; // path as the line table gives it; "" when the library cannot give it
  U64 SeqEnd;            // with ELF_LINE_FLAG_END_SEQUENCE: the address after the sequence
};
enum : U32 {
  ELF_LINE_FLAG_BASIC_BLOCK = 1u << 0,
  ELF_LINE_FLAG_IS_STMT = 1u << 1,      // the row begins a statement
  ELF_LINE_FLAG_END_SEQUENCE = 1u << 2, // the last row of its sequence
};

// Row Index of the file's line rows: 0, or -1 for a file not in the table, an index not below
// the row count or a missing row.
I32 ELFP_GetLineSrcFile(const ELF_FILE* pFile, U32 Index, ELF_LINE_ROW* pRow);
// Rows First.. of the file's line rows into paRows (Flags holds only ELF_LINE_FLAG_* bits), as
// many as there are up to Num: their number; 0 for a file not in the table or a First not below
// the row count. The same rows as ELFP_GetLineSrcFile gives one by one, read in order.
U32 ELFP_GetLineRows(const ELF_FILE* pFile, U32 First, ELF_LINE_ROW* paRows, U32 Num);
// Rows of the program file's line tables; 0.
U32 ELFP_GetNumSrcLines();
// Frees the line rows of the file's compile units, for a caller that keeps what it needs of
// them: the file lists stay, and the row count, and the next ELFP_GetLineSrcFile or
// ELFP_GetLineRows runs the line programs again. Path texts handed out stay valid.
void ELFP_ReleaseLineRows(ELF_FILE* pFile);
// The compilation directory of a compile unit (by its index in the unit list): DW_AT_comp_dir up
// to version 4, directory 0 of the loaded line table in version 5; "" otherwise.
const char* ELFP_GetCompileUnitDir(ELF_FILE* pFile, I32 Unit);
// Entries of the unit's source file list; 0 without DW_AT_stmt_list or readable list.
U32 ELFP_GetNumUnitSrcFiles(ELF_FILE* pFile, I32 Unit);
// Entry Index of that list (full path where made, else the name); null out of range.
const char* ELFP_GetUnitSrcFile(ELF_FILE* pFile, I32 Unit, U32 Index);
// DW_AT_producer of the first compile unit with a readable one; "" when the first unit has none
// or there is no unit.
const char* ELFP_GetProducer(ELF_FILE* pFile);
// Macro definitions of the program file (types 1, 5, 8 and 11): count (0) and record (null).
U32 ELFP_GetNumMacros();
const DWARF_MACRO* ELFP_GetMacro(U32 Index);
// Return-address register column of the current file's first CIE; -1 without CIEs.
I64 ELFP_GetReturnAddrReg();
// The rules of registers 0 to n - 1 at a link-time pc, n = min(Count, ELF_MAX_REG_RULES): the
// stack pointer's entry gives the CFA, the program counter's entry where the return address is,
// the return-address register's own entry (when it is not the program counter) is undefined.
// n, or 0 when nothing was written.
enum : U32 { ELF_MAX_REG_RULES = 16400 };
U32 ELFP_GetRegRulesAtPC(const ELF_FILE* pFile, U64 Pc, U32 Count, ELF_SYM_LOC* paLocs);
