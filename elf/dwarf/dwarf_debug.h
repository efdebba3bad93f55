// DWARF library handle: set-up on the ELF parser's file image, the debug section table and the
// release of a handle.
//
// The library never opens a file and never reads ELF structures: it learns byte order, sizes,
// sections and section bytes through the six access methods that the parser installs before
// it sets a handle up, and hands every error to the handler the parser installs with them. Not
// reentrant: one handle is read at a time, under the symbol-database lock. Section offsets are kept
// as 32-bit values (a debug section is addressed within 4 GiB).
#pragma once

#include "core/types.h"
#include "elf/dwarf/dwarf_arena.h"
#include "elf/dwarf/dwarf_error.h"
#include "elf/dwarf/dwarf_reader.h"
#include "elf/dwarf/dwarf_sect.h"

struct ELF_FILE; // the parser's file record, opaque to the library
struct DWARF_UNIT;
struct DWARF_FRAMESEC;  // call frame table of one section (call frame module)
struct DWARF_REGTABLE;  // register table of the call frame module
struct DWARF_CIE;       // common information entry of the call frame module
struct DWARF_FDE;       // frame description entry of the call frame module
struct DWARF_FRAME_RUN; // run of call frame instructions of the call frame module

// Results of the public operations (names without a leading underscore).
enum : I32 {
  DWARF_RES_OK = 0,        // success
  DWARF_RES_ERROR = 1,     // error, reported
  DWARF_RES_NO_ENTRY = -1, // the thing asked for is not there
};

const I32 DWARF_MODE_READ = 1; // the only access mode

// One ELF section as the library sees it; the bytes stay in the parser's file image.
struct DWARF_SECTION {
  const char* sName; // name in the parser's section-name table; null without one
  U8* pData;         // the section's bytes; null for a section without bytes
  U64 Addr;          // section address
  U64 Size;          // bytes at pData
  U8 Loaded;         // pData and Size are final (read with acquire; see _dwarf_get_section)
  U8 Claimed;        // a thread has begun to load the bytes (_dwarf_load_section)
};

// What the section-information method hands out.
struct DWARF_SECTION_INFO {
  U64 Addr;          // address after symbol relocation
  U64 Size;          // clipped size; 0 when the address is -1 or the section has no bytes
  const char* sName; // section name, null without one
};

// The parser's access methods, in the order of the method table.
typedef I32 DWARF_GET_SECTION_INFO_FUNC(ELF_FILE* pObj, U16 Index, DWARF_SECTION_INFO* pInfo,
                                        DWARF_ERROR_CODE* pError);
typedef I32 DWARF_GET_BYTE_ORDER_FUNC(ELF_FILE* pObj); // 0 big-endian, 1 little-endian
typedef U8 DWARF_GET_SIZE_FUNC(ELF_FILE* pObj);
typedef U64 DWARF_GET_SECTION_COUNT_FUNC(ELF_FILE* pObj);
typedef I32 DWARF_LOAD_SECTION_FUNC(ELF_FILE* pObj, U16 Index, U8** ppData,
                                    DWARF_ERROR_CODE* pError);

struct DWARF_ACCESS_METHODS {
  DWARF_GET_SECTION_INFO_FUNC* pfGetSectionInfo;   // address, size and name of a section
  DWARF_GET_BYTE_ORDER_FUNC* pfGetByteOrder;       // byte order of the file
  DWARF_GET_SIZE_FUNC* pfGetOffsetSize;            // offset size of the handle
  DWARF_GET_SIZE_FUNC* pfGetPointerSize;           // address size of the file
  DWARF_GET_SECTION_COUNT_FUNC* pfGetSectionCount; // number of sections
  DWARF_LOAD_SECTION_FUNC* pfLoadSection;          // pointer to a section's bytes
};

// What a handle reads through and reports to, given when it is set up; the handle keeps its
// own copy of the methods and the handler, so hosts never share process-wide state.
struct DWARF_HOST {
  const DWARF_ACCESS_METHODS* pMethods; // the parser's access methods; all six are needed
  DWARF_ERROR_HANDLER* pfErrorHandler;  // receives the handle's reports; null drops them
  DWARF_ERROR_ARGS* pErrorArg;          // the argument record handed to the handler
};

// The parser's ELF object and its access methods.
struct DWARF_ACCESS {
  ELF_FILE* pObj;                 // the file the library reads
  DWARF_ACCESS_METHODS* pMethods; // method table (heap)
};

// The library handle; created zeroed by dwarf_elf_init.
struct DWARF_DEBUG {
  DWARF_ACCESS* pAccess;        // the parser's object and access methods (heap)
  DWARF_SECTION* paSections;    // one entry per ELF section, in section order (heap)
  DWARF_SECTION* pInfoSection;  // ".debug_info"; never null after a successful set-up
  U32 InfoReadPos;              // offset of the next unit header to read in ".debug_info"
  DWARF_SECTION* pTypesSection; // ".debug_types", null without
  U32 TypesReadPos;             // the same for ".debug_types"
  U64 SectionCount;             // entries of paSections
  I64 aDebugSectionIndex[DWARF_NUM_SECT_IDS]; // index into paSections per section id, -1 if absent
  I32 Mode;                                   // DWARF_MODE_READ
  I32 PointerSize;                            // address size of the file (4 or 8)
  I32 OffsetSize;   // offset size where no unit header is at hand (4 or 8)
  I32 InfoLoaded;   // 1 once every unit header of ".debug_info" has been read
  I32 TypesLoaded;  // 1 once every unit header of ".debug_types" has been read
  I32 MacroVersion; // 0 before macro reading, 4 ".debug_macinfo", 5 ".debug_macro"
  DWARF_ERROR_HANDLER* pfErrorHandler; // receives reported errors
  DWARF_ERROR_ARGS* pErrorArg;         // the parser's message-argument record
  DWARF_UNIT* pFirstCompileUnit;       // compile units read so far, in section order
  DWARF_UNIT* pLastCompileUnit;        // tail of that list
  DWARF_UNIT* pFirstTypeUnit;          // type units read so far, in section order
  DWARF_UNIT* pLastTypeUnit;           // tail of that list
  DWARF_UNIT* pCurrentCompileUnit;     // cursor of the compile-unit iteration; null at the end
  DWARF_UNIT* pCurrentTypeUnit;        // cursor of the type-unit iteration; null at the end
  DWARF_FRAMESEC* pDebugFrame;         // ".debug_frame" tables, made on demand
  DWARF_FRAMESEC* pEhFrame;            // ".eh_frame" tables (never made)
  U8* pStringTable;                    // ".debug_str" bytes, null without the section
  U64 StringTableCapacity;             // size of ".debug_str"
  U64 StringTableSize;                 // size of ".debug_str"
  DWARF_READ_AT_FUNC* pfRead;          // reads a value in the file's byte order at an offset
  DWARF_READ_CURSOR_FUNC* pfDecode;    // reads a value in the file's byte order at a cursor
  U16 FrameRuleTableSize;              // 515 register columns of a register table
  U16 FrameInitialRule;                // 1035: the rule a fresh register table gives every column
  U16 FrameCfaColumn;                  // 1436: register number of the CFA column
  U16 FrameSameValue;                  // 1035: marks a register that keeps its value
  U16 FrameUndefinedValue;             // 1034: marks an undefined register
  DWARF_REGTABLE* pInternalRegTable;   // scratch register table of the call frame module
  DWARF_REGTABLE* pCieRegTable;        // the rules after the initial instructions of pCieOfTable
  const DWARF_CIE* pCieOfTable;        // the CIE pCieRegTable belongs to; null when none
  U64 CieRowPc;                        // the row address those instructions left
  DWARF_FRAME_RUN* pFdeRun;            // the last query's run on pInternalRegTable; null if none
  const DWARF_FDE* pFdeOfRun;          // the FDE of that run
  ELF_FILE* pUserData;                 // set by the parser after set-up
};

// ---- Set-up and release -------------------------------------------------------------------

// Attaches the parser's access record (object and a copy of the six methods). 0, 28 or 1.
I32 _dwarf_elf_init(DWARF_DEBUG* pDebug, ELF_FILE* pFile, const DWARF_ACCESS_METHODS* pMethods);
// Empties the unit lists, scans the sections and sets the string table; on failure everything
// reading produced is released and the code returned.
I32 _dwarf_init(DWARF_DEBUG* pDebug);
// The section scan: byte order, sizes, section table and debug section ids. 0 or a code.
I32 _dwarf_consumer_init(DWARF_DEBUG* pDebug);
// Points the string table at ".debug_str"; without it reports code 29 and still gives 0.
I32 _dwarf_strtab_init(DWARF_DEBUG* pDebug);
// Releases everything reading produced (the clean-up of every reader, in table order), then
// the section table.
void _dwarf_consumer_cleanup(DWARF_DEBUG* pDebug);
// Frees the access record and its method table.
void _dwarf_elf_release(DWARF_DEBUG* pDebug);
// Releases a handle completely: cleanup, access record and the handle itself (null: nothing).
void _dwarf_debug_free(DWARF_DEBUG* pDebug);
