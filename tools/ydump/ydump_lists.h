// ydump's DWARF list commands: range lists, location lists and macros, through the file's
// DWARF library handle (formats in tools/ydump/ydump_lists.cpp).
#pragma once

struct ELF_FILE;

// Every range list that a DW_AT_ranges attribute names.
int YDUMP_DumpRanges(const ELF_FILE* pFile);
// Every location list that a location attribute names.
int YDUMP_DumpLoclists(const ELF_FILE* pFile);
// Every macro unit of the macro section.
int YDUMP_DumpMacros(const ELF_FILE* pFile);
