// ydump's DWARF commands: unit headers and DIEs, through the file's DWARF library handle.
#pragma once

#include "elf/dwarf/dwarf.h"

struct ELF_FILE;

// One line per unit of ".debug_info": OFFSET VERSION UNITTYPE ADDRSIZE.
int YDUMP_DumpUnits(const ELF_FILE* pFile);
// Every DIE of ".debug_info" in section order with its attributes (format in the source).
int YDUMP_DumpDies(const ELF_FILE* pFile);
// Visits every DIE of every unit of ".debug_info" in the library's walk (section order, with
// the parent); 0, or 1 after a failed read.
int YDUMP_WalkDies(const ELF_FILE* pFile, DWARF_DIE_VISITOR* pfVisit, void* pArg);
