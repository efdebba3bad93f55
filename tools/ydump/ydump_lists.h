// ydump's DWARF list commands: range lists, location lists and macros, each through a DWARF
// library handle of its own (formats in tools/ydump/ydump_lists.cpp).
#pragma once

#include <functional>

#include "elf/dwarf/dwarf.h"

struct ELF_FILE;

// Every range list that a DW_AT_ranges attribute names.
int YDUMP_DumpRanges(const ELF_FILE* pFile);
// Every location list that a location attribute names.
int YDUMP_DumpLoclists(const ELF_FILE* pFile);
// Every macro unit of the macro section.
int YDUMP_DumpMacros(const ELF_FILE* pFile);

// Calls Visit with every DIE of every compile unit, in section order (also used by the fuzz
// targets).
void YDUMP_ForEachDie(DWARF_DEBUG* pDebug, const std::function<void(DWARF_DIE*)>& Visit);
