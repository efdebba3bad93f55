// Shared parts of the fuzz targets: the input as a file for the loaders that take a path,
// quiet output, and an ELF file with its DWARF handle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/coreplugin.h"
#include "elf/dwarf/dwarf.h"

struct ELF_FILE;

// The path of a file of that name in this process's scratch folder (removed at exit); it
// stays valid until the next call of either function.
const char* FUZZ_ScratchPath(const char* sName);
// Writes the input to a file of that name in the scratch folder and gives its path; the next
// call with that name overwrites it. The name's extension can choose the loader.
const char* FUZZ_WriteInput(const uint8_t* pData, size_t Size, const char* sName);
// Sends standard output to /dev/null and drops the parser's messages: the dumps print every
// record, and the messages are what bad input is expected to give.
void FUZZ_Quiet();

// The input opened by the parser with its debug information (the one road into DWARF);
// null when the parser refuses it.
ELF_FILE* FUZZ_OpenElf(const uint8_t* pData, size_t Size);
// The input opened as FUZZ_OpenElf does, when the DWARF library is set up on it (pDwarf);
// null, with nothing left open, otherwise. Closed with ELFP_Close.
ELF_FILE* FUZZ_OpenDwarf(const uint8_t* pData, size_t Size);
// Visits every DIE of every unit of ".debug_info" in the library's walk.
void FUZZ_WalkDies(DWARF_DEBUG* pDebug, DWARF_DIE_VISITOR* pfVisit, void* pArg);
// A core plug-in's base-type entry for a 32-bit core: the sizes of base-type codes 0 to 16,
// odd codes signed; -1 for other codes.
int FUZZ_DescribeBaseType32(U32 Context, int BaseType, CORE_BASE_TYPE_DESC* pDesc);
