// ydump: prints what the ELF parser sees of a file, one record a line, so that it can be set
// beside other tools' output. Hex numbers are lowercase with "0x", an empty name prints as
// "-", fields are separated by one blank.
//
//   ydump sections FILE   INDEX NAME TYPE FLAGS ADDR OFFSET SIZE ENTSIZE
//   ydump segments FILE   INDEX TYPE OFFSET VADDR PADDR FILESZ MEMSZ FLAGS ALIGN
//   ydump symbols FILE    TABLE INDEX VALUE SIZE TYPE BIND SHNDX NAME
//   ydump funcs FILE      ADDRESS SIZE NAME
//   ydump lines FILE      ADDRESS LINE FILE (every line-table row of every compile unit, units
//                         in ".debug_info" order, end-of-sequence rows left out; FILE is the
//                         file entry's name as recorded, without its directory)
//   ydump units FILE      OFFSET VERSION UNITTYPE ADDRSIZE (every unit of ".debug_info")
//   ydump dies FILE       every DIE of ".debug_info" with its attributes
//                         (tools/ydump/ydump_dwarf.cpp)
//   ydump frames FILE     every CIE and FDE of ".debug_frame" with its instructions
//   ydump rules FILE      ADDRESS CFA=RULE [rN=RULE]... per row of every FDE's rule table
//   ydump regrules FILE   ADDRESS [rN=DESC]... the parser's rules of every register there
//                         (all three in tools/ydump/ydump_frame.cpp)
//   ydump ranges FILE     every range list that DW_AT_ranges names
//   ydump loclists FILE   every location list that a location attribute names
//   ydump macros FILE     every macro unit (all three in tools/ydump/ydump_lists.cpp)
//   ydump globals FILE    ADDRESS SIZE NAME TYPE per global variable
//   ydump dwfuncs FILE    LOWPC SIZE NAME per function
//   ydump srclines FILE   ADDRESS LINE COLUMN FLAGS FILEKEY PATH per line row the parser hands
//                         out (all three in tools/ydump/ydump_debug.cpp)
//   ydump resolve FILE TEXT...  TEXT KIND ADDRESS SIZE per location text as the symbol database
//                         resolves it; TEXT -1 - - when it does not (tools/ydump/ydump_resolve.cpp)
//   ydump symdb FILE      the symbol database's answers about the whole file: files, line
//                         addresses, lines, every code address, functions, symbol lists and
//                         locals (tools/ydump/ydump_symdb.cpp)
//
// A developer tool, built with the tests; not part of the product. The dumps form the ydumplib
// library (the ELF fuzz target runs them all); main() is in tools/ydump/ydump_main.cpp.

#include <cstdio>
#include <elf.h>

#include "core/cursor.h"
#include "elf/dwarf/dwarf.h"
#include "elf/dwarf/dwarf_line.h"
#include "elf/elfp.h"
#include "elf/elfp_priv.h"
#include "tools/ydump/ydump.h"
#include "tools/ydump/ydump_debug.h"
#include "tools/ydump/ydump_dwarf.h"
#include "tools/ydump/ydump_frame.h"
#include "tools/ydump/ydump_lists.h"
#include "tools/ydump/ydump_out.h"

namespace {

const char* _Name(const char* s) {
  return (s == nullptr || s[0] == 0) ? "-" : s;
}

int _DumpSections(const ELF_FILE* pFile) {
  U32 Num = ELFP_GetNumSections(pFile);
  for (U32 i = 0; i < Num; ++i) {
    const Elf64_Shdr* p = _ELFP_GetSectionHdr(pFile, i);
    YDUMP_Printf("%u %s 0x%x 0x%llx 0x%llx 0x%llx 0x%llx 0x%llx\n", i,
                 _Name(ELFP_GetSectionName(pFile, i)), p->sh_type, (unsigned long long)p->sh_flags,
                 (unsigned long long)p->sh_addr, (unsigned long long)p->sh_offset,
                 (unsigned long long)p->sh_size, (unsigned long long)p->sh_entsize);
  }
  return 0;
}

int _DumpSegments(const ELF_FILE* pFile) {
  U32 Num = ELFP_GetNumSegments(pFile);
  for (U32 i = 0; i < Num; ++i) {
    const Elf64_Phdr* p = ELFP_GetSegment(pFile, i);
    YDUMP_Printf("%u 0x%x 0x%llx 0x%llx 0x%llx 0x%llx 0x%llx 0x%x 0x%llx\n", i, p->p_type,
                 (unsigned long long)p->p_offset, (unsigned long long)p->p_vaddr,
                 (unsigned long long)p->p_paddr, (unsigned long long)p->p_filesz,
                 (unsigned long long)p->p_memsz, p->p_flags, (unsigned long long)p->p_align);
  }
  return 0;
}

void _DumpSymbol(const ELF_FILE* pFile, const char* sTable, U32 TableIndex, U32 Index) {
  const Elf64_Sym* p = ELFP_GetElfSymRecord(pFile, Index);
  YDUMP_PutText(sTable);
  YDUMP_PutChar(' ');
  YDUMP_PutUnsigned(TableIndex);
  YDUMP_PutChar(' ');
  YDUMP_PutHex(p->st_value);
  YDUMP_PutChar(' ');
  YDUMP_PutHex(p->st_size);
  YDUMP_PutChar(' ');
  YDUMP_PutUnsigned(ELFP_GetElfSymType(pFile, Index));
  YDUMP_PutChar(' ');
  YDUMP_PutUnsigned(ELFP_GetElfSymBind(pFile, Index));
  YDUMP_PutChar(' ');
  YDUMP_PutSigned(ELFP_GetElfSymSectionIndex(pFile, Index));
  YDUMP_PutChar(' ');
  YDUMP_PutText(_Name(ELFP_GetElfSymName(pFile, Index)));
  YDUMP_PutChar('\n');
}

int _DumpSymbols(const ELF_FILE* pFile) {
  for (U32 t = 0; t < pFile->NumSymtabs; ++t) {
    const ELF_SYMTAB* pTab = &pFile->paSymtabs[t];
    const char* sTable = _Name(ELFP_GetSectionName(pFile, pTab->SectIndex));
    for (U32 j = 0; j < pTab->NumSyms; ++j)
      _DumpSymbol(pFile, sTable, j, pTab->FirstSym + j);
  }
  return 0;
}

int _DumpFuncs(const ELF_FILE* pFile) {
  U32 Num = ELFP_GetNumFuncSyms(pFile);
  for (U32 i = 0; i < Num; ++i) {
    U32 Index = (U32)_ELFP_FuncSymAtPos(pFile, i);
    YDUMP_Printf("0x%llx 0x%llx %s\n", (unsigned long long)ELFP_GetElfSymAddrByIndex(pFile, Index),
                 (unsigned long long)ELFP_GetElfSymRecord(pFile, Index)->st_size,
                 _Name(ELFP_GetElfSymName(pFile, Index)));
  }
  return 0;
}

// ---- Line tables ------------------------------------------------------------------------------

// The rows of one compile unit; a unit without a line table prints nothing.
int _DumpUnitLines(DWARF_DIE* pUnitDie) {
  U64 StmtList = 0;
  DWARF_ERROR Error; // quiet: a unit without DW_AT_stmt_list is no error here
  if (dwarf_attrval_unsigned(pUnitDie, DW_AT_stmt_list, &StmtList, &Error) != DWARF_RES_OK) {
    return 0;
  }
  DWARF_LINE** papLines = nullptr;
  I64 Count = 0;
  if (dwarf_srclines(pUnitDie, &papLines, &Count) == DWARF_RES_ERROR) return 1;
  for (I64 i = 0; i < Count; ++i) {
    const DWARF_LINEFILE* pEntry = _dwarf_lineno_file(papLines[i]);
    YDUMP_PutHex(dwarf_line_addr(papLines[i]));
    YDUMP_PutChar(' ');
    YDUMP_PutUnsigned(dwarf_line_lineno(papLines[i]));
    YDUMP_PutChar(' ');
    YDUMP_PutText(_Name(pEntry ? pEntry->sName : nullptr));
    YDUMP_PutChar('\n');
  }
  return 0;
}

// Every row of every compile unit's line table, units in ".debug_info" order.
int _DumpLines(const ELF_FILE* pFile) {
  DWARF_DEBUG* pDebug = pFile->pDwarf;
  if (pDebug == nullptr) return 1;
  int Result = 0;
  for (I32 r = _dwarf_info_first_cu(pDebug); Result == 0; r = _dwarf_info_next_cu(pDebug)) {
    if (r != 0) {
      Result = r == DWARF_ERR_NO_ENTRY ? 0 : 1;
      break;
    }
    DWARF_UNIT* pUnit = pDebug->pCurrentCompileUnit;
    bool Loaded = pUnit->pLineInfo != nullptr; // by the loader, whose rows point into it
    DWARF_DIE* pDie = _dwarf_unit_die_parse(pDebug, pUnit);
    if (pDie != nullptr) Result = _DumpUnitLines(pDie);
    _dwarf_die_free(pDie);
    if (Loaded) continue;
    // Printed: a table read here goes, so that only one unit's rows are held at a time.
    _dwarf_lineno_release(pUnit->pLineInfo);
    pUnit->pLineInfo = nullptr;
  }
  return Result;
}

} // namespace

// The commands; those that read debug information open the file with it.
const YDUMP_COMMAND YDUMP_aCommands[] = {
    {"sections", _DumpSections, false, "INDEX NAME TYPE FLAGS ADDR OFFSET SIZE ENTSIZE"},
    {"segments", _DumpSegments, false, "INDEX TYPE OFFSET VADDR PADDR FILESZ MEMSZ FLAGS ALIGN"},
    {"symbols", _DumpSymbols, false, "TABLE INDEX VALUE SIZE TYPE BIND SHNDX NAME"},
    {"funcs", _DumpFuncs, false, "ADDRESS SIZE NAME"},
    {"lines", _DumpLines, true, "ADDRESS LINE FILE"},
    {"units", YDUMP_DumpUnits, true, "OFFSET VERSION UNITTYPE ADDRSIZE"},
    {"dies", YDUMP_DumpDies, true, "OFFSET TAG [*] [parent=OFFSET], then ATTR FORM VALUE lines"},
    {"frames", YDUMP_DumpFrames, true, "OFFSET LENGTH CIE|FDE ..., then fields, instructions"},
    {"rules", YDUMP_DumpRules, true, "ADDRESS CFA=RULE [rN=RULE]..."},
    {"regrules", YDUMP_DumpRegRules, true, "ADDRESS [rN=DESC]..."},
    {"ranges", YDUMP_DumpRanges, true, "SECTION LIST KIND VALUE1 VALUE2 [BEGIN END]"},
    {"loclists", YDUMP_DumpLoclists, true, "SECTION LIST LOW HIGH OPERATIONS | base | end"},
    {"macros", YDUMP_DumpMacros, true, "unit, then OFFSET TYPE LINE FILE [TEXT] lines"},
    {"globals", YDUMP_DumpGlobals, true, "ADDRESS SIZE NAME TYPE"},
    {"dwfuncs", YDUMP_DumpDwarfFuncs, true, "LOWPC SIZE NAME"},
    {"srclines", YDUMP_DumpSrcLines, true, "ADDRESS LINE COLUMN FLAGS FILEKEY PATH"},
};

const U32 YDUMP_NumCommands = sizeof(YDUMP_aCommands) / sizeof(YDUMP_aCommands[0]);

// Thumb code sets bit 0 of function values; the parser clears it with the core's alignment,
// which must be set before the open: it is taken from e_machine of the file's header (2 for
// ARM, 1 for anything else or a header that cannot be read, which the open then reports).
U32 YDUMP_InstAlignment(const char* sPath) {
  U8 aHeader[20] = {};
  FILE* pStream = fopen(sPath, "rb");
  size_t Len = pStream != nullptr ? fread(aHeader, 1, sizeof(aHeader), pStream) : 0;
  if (pStream != nullptr) fclose(pStream);
  if (Len < sizeof(aHeader)) return 1;
  const U64 Machine = CURSOR_Load(&aHeader[18], 2, aHeader[EI_DATA] == ELFDATA2MSB);
  return Machine == EM_ARM ? 2 : 1;
}
