// Internals of the code and data queries for white-box tests: the mapping-symbol table of
// the program, the calls to the plug-in for an address and the base-type tables.
#pragma once

#include <string>
#include <vector>

#include "core/coreplugin.h"
#include "device/corequery.h"

struct ELF_FILE;

namespace Core {

// One mapping symbol of the program.
struct CORE_MAP_SYM {
  U64 Addr;          // its address in the program file (not relocated)
  U32 SymIndex;      // its ELF symbol index
  U8 Kind;           // 0 code, non-zero data
  const char* sName; // its name in the program file's image
  std::string Text;  // its display text from the plug-in's mapping-symbol check
};

// A program segment.
struct CORE_MAP_SEG {
  U64 Addr; // first address (not relocated)
  U64 Size; // bytes
};

// The mapping-symbol table of the current program and what goes with it.
struct CORE_MAP_STATE {
  const ELF_FILE* pFile;          // the program file the table was built for; null: none
  U64 Generation;                 // counts the tables built and freed: older lookups are stale
  std::vector<CORE_MAP_SYM> aSym; // by address
  std::vector<I64> aSymToList;    // ELF symbol index -> list position, -1 for other symbols
  std::vector<CORE_MAP_SEG> aSeg; // the program's loadable segments
  U64 ImageEnd;                   // end of the program image (highest segment end)
  U32 ByteOrder;                  // of the program's data: 1 big-endian
  I32 SectionPos;                 // remembered position of the code-section search
  I32 DataRangePos;               // remembered position of the data-range search
  U32 InstAlignment;              // copies of the core's values for the module's own use
  U32 SPRegIdx;                   //
  U32 PCRegIdx;                   //
  I32 aSignedSlotKind[16];        // base-type slot -> kind 1..10 when the plug-in flags it
  I32 aOtherSlotKind[16];         // base-type slot -> kind 1..10 otherwise
};
CORE_MAP_STATE& _MapState();

void _LoadMappingSymbols(const ELF_FILE* pFile);
void _FreeMappingSymbols();
// The list index of the mapping symbol covering a program-file address, -1; the record of an
// index, null out of range; the address of the next mapping symbol above a program-file
// address, else the end of the program image.
I64 FindMappingSymbolUnrelocated(U64 Addr);
// FindMappingSymbolUnrelocated, with *pEnd the end of the addresses from Addr on that give the
// same answer: the stretch of the symbol found, else Addr + 1.
I64 _FindMappingSymbolRun(U64 Addr, U64* pEnd);
const CORE_MAP_SYM* GetMapSym(I64 Index);
U64 NextMapSymOrImageEnd(U64 Addr);
// The end of the code section holding a program-file address; 0 when none does.
U64 CodeSectionEnd(U64 Addr);
bool _IsDataAddrImpl(U64 Addr);
// _IsDataAddrImpl with the run of addresses that share the answer (Core::IsDataAddrRun).
bool _IsDataAddrRunImpl(U64 Addr, U64* pLast);
void _InstallMapSymServices(SERVICES* p);
void _BuildBaseTypeTables();
// Installs the module's answers to the queries of core/coreif.h; false removes them.
void _InstallServices(bool Install = true);

// Whether the plug-in may only be asked about bytes on the host (connected, start-up not
// complete).
bool _IsHostBytesOnly();
// The plug-in's instruction information under that restriction: its result, -1 when refused
// or without the entry.
int _CallInstInfo(U32 Mode, U64 Addr, INST_INFO* pInfo);

} // namespace Core
