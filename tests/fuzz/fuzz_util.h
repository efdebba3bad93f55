// Shared parts of the fuzz targets: the input as a file for the loaders that take a path,
// quiet output, and an ELF file with its DWARF handle.
#pragma once

#include <cstddef>
#include <cstdint>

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

// The input opened as an ELF file by the parser, without its debug loader; null when refused.
ELF_FILE* FUZZ_OpenElf(const uint8_t* pData, size_t Size);
// The input as an ELF file with a DWARF handle on it: null (nothing left open) when the parser
// refuses the file or it holds no DWARF. Released with FUZZ_CloseDwarf.
DWARF_DEBUG* FUZZ_OpenDwarf(const uint8_t* pData, size_t Size, ELF_FILE** ppFile);
void FUZZ_CloseDwarf(ELF_FILE* pFile, DWARF_DEBUG* pDebug);
