// Core: what the foundation layers see of the target core support plug-in.
//
// The device layer loads the plug-in and publishes its state here (the loaded flag, the
// static core information, the plug-in's function table); the lower layers only read it.
// The records it exchanges with the plug-in are those of core/coreplugin.h.
#pragma once

#include <atomic>

#include "core/coreplugin.h"
#include "core/types.h"

struct ELF_FILE;

namespace Core {

// True while a plug-in is loaded and its core information passed the checks.
extern std::atomic<bool> PluginLoaded;

// Instruction alignment of the current core in bytes; 1 at start and never 0.
extern std::atomic<U32> InstAlignment;

// DWARF register numbers of the stack pointer and the program counter of the current core, set
// with the alignment when the program file is handed to the core; the ELF parser's call frame
// rules use them. ARM numbering (13 and 15) until a core is set up.
extern std::atomic<U32> DwarfSpReg;
extern std::atomic<U32> DwarfPcReg;

// Static information of the loaded core; zero without one, except the instruction alignment
// (2) and the instruction lengths (1).
extern CORE_INFO Info;

// The loaded plug-in's table, or null. The device layer installs it while it holds the
// device lock; null removes it.
void SetPluginAPI(const CORE_PLUGIN_API* pAPI);
const CORE_PLUGIN_API* GetPluginAPI();
// Counts the installations of SetPluginAPI, so that data derived from one plug-in load can be
// told from another's (the table's address stays the same between loads); 0 before the first.
U32 GetPluginStamp();

// Zeroes the record and asks the plug-in to describe a base type. Returns 0 when it did,
// -1 when no plug-in or entry is there or the plug-in does not know the type.
I32 DescribeBaseType(U32 Context, I32 BaseType, CORE_BASE_TYPE_DESC* pDesc);

// Text of the data at an address from the plug-in's data-text entry: the positive number of
// bytes formatted, or a negative value; -1 when no plug-in or entry is there.
I32 DataText(U64 Addr, U32 NumBytes, char* sText, U32 Capacity);

// True when the instruction-info cache holds a record of non-zero size for the address.
bool IsInstAnalyzed(U64 Addr);
// The same, with the cache's record in *pRecord (zeroed without one): a walk that asks both
// questions of each address reads the cache once (see InstInfoFromCache).
bool IsInstAnalyzed(U64 Addr, INST_INFO* pRecord);
// IsInstAnalyzed of Num consecutive records, the first Addr's (one per two bytes of address):
// paSize[i] the record's Size where it is analysed, else 0, and paFlags[i] its Flags (0 where
// not analysed). A walk reads the cache a block at a time.
void GetAnalyzedSizes(U64 Addr, U32 Num, U32* paSize, I32* paFlags);

// What the device layer answers about the program's code and data. It knows the symbols, the
// memory regions, the code image and the script disassembler, so it installs these with the
// plug-in; a null entry (or no record) gives the answer without a plug-in named below.
struct SERVICES {
  // The size of the instruction with its text ("mnemonic\toperands..."), or negative.
  I32 (*pfDisassembleInst)(U64 Addr, char* sText, U32 Capacity);
  // Bytes from the address up to Max, the next symbol or the next mapping boundary.
  U32 (*pfGetDataChunkSize)(U64 Addr, U32 Max);
  // Size of the data item at the address (4 or 8 by the region); 0 for code.
  U32 (*pfGetDataItemSize)(U64 Addr);

  // Program code queries of the core support module.
  I32 (*pfSetProgramFile)(const ELF_FILE* pFile);
  I64 (*pfFindMappingSymbol)(U64 Addr);
  I32 (*pfGetMappingSymbol)(I64 Index, U8* pKind, U64* pStart);
  bool (*pfIsDataAddr)(U64 Addr);
  // pfIsDataAddr, with *pLast the last address from Addr on that has the same answer.
  bool (*pfIsDataAddrRun)(U64 Addr, U64* pLast);
  U32 (*pfGetAddrSize)(U64 Addr);
  I32 (*pfGetInstInfo)(U64 Addr, INST_INFO* pInfo);
  // True while pfGetInstInfo answers every analysed address with the cache's record.
  bool (*pfInstInfoFromCache)();
  I32 (*pfGetMappingSymbolText)(I64 Index, char* sText, U32 Capacity);
};
// Installs the record (kept by pointer); null removes it.
void SetServices(const SERVICES* pServices);

// Without a plug-in: -1 with an empty text.
I32 DisassembleInst(U64 Addr, char* sText, U32 Capacity);
// Without a plug-in: Max (no boundary is known).
U32 GetDataChunkSize(U64 Addr, U32 Max);
// Without a plug-in: 0.
U32 GetDataItemSize(U64 Addr);
// The region mode of an address: the ELF machine number of the code image segment holding
// it, 0 when none does.
U32 GetRegionMode(U64 Addr);

// ---- Program code queries of the core support module ----
// The symbol database hands the program file to the core, which rebuilds its mapping-symbol
// table for it: 0, or non-zero when the core refuses. Without a plug-in: 0 (nothing to build).
I32 SetProgramFile(const ELF_FILE* pFile);
// Index of the mapping symbol covering the address; -1 without a plug-in or when none does.
I64 FindMappingSymbol(U64 Addr);
// Kind (1 data, 0 code) and start address of a mapping symbol found above: 0, or -1.
I32 GetMappingSymbol(I64 Index, U8* pKind, U64* pStart);
// Display text of a mapping symbol found above, as the plug-in's mapping-symbol callback gives
// it, at most Capacity - 1 bytes: 0, or -1 with the empty text (no plug-in or callback).
I32 GetMappingSymbolText(I64 Index, char* sText, U32 Capacity);
// Whether the address holds data rather than code. Without a plug-in: false.
bool IsDataAddr(U64 Addr);
// IsDataAddr, and in *pLast the last address of the run from the address on whose every
// address has the same answer, so that a walk over many addresses asks once per run. Without
// the core module's entry the run is the address alone; without a plug-in it reaches the top.
bool IsDataAddrRun(U64 Addr, U64* pLast);
// Bytes of an address at the address (4 or 8 by its region, else the core's default).
// Without a plug-in: the default address size of Info (0).
U32 GetAddrSize(U64 Addr);
// The instruction at the address: 0 with the record, or negative with it zeroed. Without the
// core module's entry: the instruction-info cache while a plug-in is loaded, else the plug-in
// (given the region mode); -1 without a plug-in or when it does not know the instruction.
I32 GetInstInfo(U64 Addr, INST_INFO* pInfo);
// True while GetInstInfo answers every analysed address (IsInstAnalyzed) with the cache's
// record, so that the record read for IsInstAnalyzed is its answer too. Without the core
// module's entry (but with its pfGetInstInfo): false.
bool InstInfoFromCache();

} // namespace Core
