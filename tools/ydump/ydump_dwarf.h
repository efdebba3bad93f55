// ydump's DWARF commands: unit headers and DIEs, through the file's DWARF library handle.
#pragma once

struct ELF_FILE;

// One line per unit of ".debug_info": OFFSET VERSION UNITTYPE ADDRSIZE.
int YDUMP_DumpUnits(const ELF_FILE* pFile);
// Every DIE of ".debug_info" in section order with its attributes (format in the source).
int YDUMP_DumpDies(const ELF_FILE* pFile);
