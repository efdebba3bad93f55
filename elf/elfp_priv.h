// Shared helpers of the ELF parser's own modules (file, read, sections, symbols); not for
// callers outside the parser.
#pragma once

#include "core/types.h"
#include "elf/elfp.h"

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

// Reading an image into the file record, in open order; each 0, or -1 after its message.
I32 _ELFP_ReadElfHeader(ELF_FILE* pFile);
I32 _ELFP_ReadProgramHdrs(ELF_FILE* pFile);
I32 _ELFP_ReadSectionHdrs(ELF_FILE* pFile);
I32 _ELFP_ReadSymTables(ELF_FILE* pFile);
