// Core: code and data queries on top of the loaded core support plug-in. Answers come from
// the instruction-information store first, then the program's mapping symbols, then the
// plug-in. The queries the lower layers also ask (IsDataAddr, GetAddrSize, GetInstInfo,
// FindMappingSymbol, GetDataItemSize, GetDataChunkSize, DisassembleInst) are declared in
// core/coreif.h; the module installs them. All run under the device lock.
#pragma once

#include <atomic>

#include "core/coreif.h"
#include "core/types.h"

namespace Core {

// The disassembly window's anchor address, the address it last navigated to; all ones while
// there is none. A data chunk ends there.
extern std::atomic<U64> DasmAnchorAddr;

// The store holds a record for the address (of any size).
bool HasInstInfo(U64 Addr);

// Texts. GetInstText: entry 22 into a 512-byte buffer; the length or -1. GetInstTextEx: the
// instruction size, "?" as text when nothing decodes it; -1 when the size is 0.
// GetInstOrDataText: the bytes covered, instruction or data-item text.
enum { CORE_INST_TEXT_SIZE = 512 };
I32 GetInstText(U64 Addr, char* sText);
I32 GetInstTextEx(U64 Addr, char* sText, U32 Capacity);
I32 GetInstOrDataText(U64 Addr, char* sText, U32 Capacity);
// The assembler text of the item at the address for an export (the decoder hook first, then the
// plug-in): an instruction, or a data item (DC8 .. DC64) where the address holds data or an
// instruction is cut by a symbol or mapping boundary. The item length; 0 or less on failure.
enum { CORE_ITEM_ASM_TEXT_SIZE = 1024 };
I32 GetItemAsmText(U64 Addr, char* sText, I32 Size);

// Not data and analysed.
bool IsCodeAddr(U64 Addr);

// Instruction boundaries.
U32 GetInstSize(U64 Addr);
I32 FindNextInstAddr(U64 Addr, U64* pNext);
I32 FindPrevInstAddr(U64 Addr, U64* pPrev);

// Symbol kinds of GetSymbolAtAddr.
enum CORE_SYM_KIND : U32 {
  CORE_SYM_ANY = 0,        // any symbol
  CORE_SYM_OBJECT = 1,     // an object symbol
  CORE_SYM_FUNC = 2,       // a function symbol
  CORE_SYM_GNU_IFUNC = 13, // a function symbol as well
  CORE_SYM_PREFERRED = 16, // a function, else an object, else any symbol
};
// The ELF symbol at (Exact) or containing the address: its index with its name and the offset
// of the address from its start; -1 when none, or when its name starts with '$', '.' or '?'.
I64 GetSymbolAtAddr(U64 Addr, bool Exact, U32 Kind, const char** psName, U64* pOffset);
// The plug-in's text of a mapping symbol (by ELF symbol index): 1 with the text in a shared
// 64-byte buffer, or -256.
I32 GetMappingSymbolText(U32 SymIndex, const char** psText);

// False when an analysed instruction in [Start, End) transfers control other than by a call
// or breaks a straight run.
bool IsStraightLineCode(U64 Start, U64 End);
// The lowest start of a code or vector section, not below the code image: 0, or -1.
I32 GetLowestCodeAddr(U64* pAddr);
// The vector table's address: the lowest code or vector section as above, else the code
// image's lowest address (0 without an image). 0, or -1 for a null argument.
I32 GetVectorTableAddr(U64* pAddr);
// The plug-in's breakpoint type bits for the address: bits, 0 without the entry, or -1.
I32 GetBPTypeBits(U64 Addr);
// Byte size of a C base type (CORE_BASE_TYPE) at the address; 0 when unknown.
U32 GetBaseTypeSize(U64 Addr, I32 Kind);
// The deepest stack use of a function by its instructions' stack adjustments; 0 when unknown.
U32 GetFuncMaxStackUsage(U32 SymIndex);

// The program information entries of the plug-in on a 32-bit ELF header (ELFP_HEADER32_SIZE
// bytes): its data and instruction byte orders (0 little, 1 big-endian), 0 or -1 when the
// plug-in cannot tell; whether the core can run it, 1 yes, 0 no, -1 no answer.
I32 GetProgramByteOrders(const U8* pHeader, U32* pData, U32* pInst);
I32 CheckProgram(const U8* pHeader);

} // namespace Core
