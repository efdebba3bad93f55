// DWARF library handle: set-up on the ELF parser's file image, the debug section table, the
// library's error codes and the two reporting routines, and the release of a handle.
//
// The library never opens a file and never reads ELF structures: it learns byte order, sizes,
// sections and section bytes through the parser's six access methods and hands every error to
// the parser's handler. Not reentrant: one handle is read at a time, under the symbol-database
// lock. Section offsets are kept as 32-bit values (a debug section is addressed within 4 GiB).
#pragma once

#include "core/types.h"
#include "elf/dwarf/dwarf_arena.h"
#include "elf/dwarf/dwarf_error.h"
#include "elf/dwarf/dwarf_reader.h"

struct ELF_FILE;
struct ELF_SECTION_INFO;
struct ELF_MSG_ARGS;
struct DWARF_UNIT;
struct DWARF_FRAMESEC; // call frame table of one section (call frame module)
struct DWARF_REGTABLE; // register table of the call frame module

// Library error codes. Internal operations return 0 or one of these; 35 is also the plain
// "no entry" answer of iterations and look-ups. The message catalogue holds the texts (quoted
// here); "%s" takes the report's argument texts in order.
enum DWARF_ERROR_CODE : I32 {
  DWARF_ERR_NONE = 0,
  DWARF_ERR_MEMORY = 1,            // "Insufficient memory"
  DWARF_ERR_ELF = 2,               // "The external ELF (data section) parser that feeds to libdwarf encountered an internal error"
  DWARF_ERR_SECTION_EMPTY = 3,     // "ELF data section %s is empty."
  DWARF_ERR_DIE_REF = 4,           // "The ELF parser encountered an invalid debug information entry reference"
  DWARF_ERR_LOCLIST_REF = 5,       // "The ELF parser encountered an invalid location list reference"
  DWARF_ERR_FORM = 6,              // "Attribute %s of symbol %s has unsupported format %s"
  DWARF_ERR_NO_DEBUG_INFO = 7,     // "The program file does not contain DWARF debug information"
  DWARF_ERR_UNIT_SIZE = 8,         // "The byte size of a compilation unit is less than expected from the unit's header information"
  DWARF_ERR_VERSION = 9,           // "The debug information for symbol %s is encoded in an unsupported version"
  DWARF_ERR_LOC_OP = 10,           // "The symbol location decoder encountered an unsupported operator: %s"
  DWARF_ERR_LOC_SIZE = 11,         // "ELF data section '.debug_loc' has an unexpected byte size"
  DWARF_ERR_LINE_SIZE = 12,        // "ELF data section '.debug_line' has an unexpected byte size"
  DWARF_ERR_LINE_FILE = 13,        // "The address mapping table decoder encountered an invalid file index"
  DWARF_ERR_LINE_DIR = 14,         // "The address mapping table decoder encountered an invalid directory index"
  DWARF_ERR_FRAME_SIZE = 15,       // "ELF data section 'debug.frame' has an unexpected byte size"
  DWARF_ERR_FRAME_ADDR_SIZE = 16,  // "ELF data section 'debug.frame' contains an unsupported address size field"
  DWARF_ERR_FRAME_SEG_SIZE = 17,   // "ELF data section 'debug.frame' contains an unsupported segment size field"
  DWARF_ERR_FRAME_CIE_PTR = 18,    // "The call frame decoder encountered an inconsistency within data section '.debug_frame'"
  DWARF_ERR_FRAME_AUGMENT = 19,    // "ELF data section 'debug.frame' contains an unsupported data augmentation"
  DWARF_ERR_FRAME_INST = 20,       // "The call frame decoder encountered an internal error state"
  DWARF_ERR_FRAME_VERSION = 21,    // "ELF data section 'debug.frame' is encoded in an unsupported version"
  DWARF_ERR_RANGE_OFFSET = 22,     // "The address range decoder encountered an address range with an invalid debug section offset"
  DWARF_ERR_MACRO_TYPE = 23,       // "The program macro information decoder encountered an internal error state"
  DWARF_ERR_MACRO_SIZE = 24,       // "ELF data section 'debug.macros' has an unexpected byte size"
  DWARF_ERR_RNGLISTS_HEADER = 25,  // "ELF data section 'debug.rnglists' has an unexpected header information"
  DWARF_ERR_LOCLISTS_HEADER = 26,  // "ELF data section 'debug.loclists' has an unexpected header information"
  DWARF_ERR_GENERIC = 27,          // "Generic DWARF library error"
  DWARF_ERR_ARGUMENT = 28,         // "Invalid argument to libdwarf function"
  DWARF_ERR_NO_SECTION = 29,       // "The data section %s was not found"
  DWARF_ERR_NO_MACRO = 30,         // "The program file does not contain macro information"
  DWARF_ERR_NO_ABBREV = 31,        // "A requested abbreviation entry was not found"
  DWARF_ERR_NO_ATTR = 32,          // "Attribute %s for symbol %s was not found"
  DWARF_ERR_NO_DIE = 33,           // "A debug information entry at debug section offset %s was not found"
  DWARF_ERR_NO_FDE = 34,           // "No call frame information for PC 0x%X"
  DWARF_ERR_NO_ENTRY = 35,         // "A requested debug information is not available"
  DWARF_ERR_NO_CURRENT_UNIT = 36,  // "The compilation unit was not made current for the input DIE"
  DWARF_ERR_PRODUCER = 37,         // "Error only applicable for DWARF producers"
  DWARF_ERR_DEBUG_ADDR = 38,       // "ELF data section '.debug_addr' not supported"
  DWARF_ERR_NO_BASE_ADDR = 39,     // "base address for offset-based location not set"
  DWARF_ERR_DEFAULT_LOC = 40,      // "default location not supported"
  DWARF_ERR_SPLIT_DWARF = 41,      // "Section %s found. Split DWARF object files not supported"
  DWARF_ERR_UNKNOWN_SECTION = 42,  // "Unknown debug Section %s found."
  DWARF_ERR_LAST = 42,
};

// Results of the public operations (names without a leading underscore).
enum : I32 {
  DWARF_RES_OK = 0,        // success
  DWARF_RES_ERROR = 1,     // error, reported
  DWARF_RES_NO_ENTRY = -1, // the thing asked for is not there
};

const I32 DWARF_MODE_READ = 1;    // the only access mode
const I32 DWARF_NUM_SECT_IDS = 23; // debug section ids 0..22 of the parser's table

// One ELF section as the library sees it; the bytes stay in the parser's file image.
struct DWARF_SECTION {
  const char* sName; // name in the parser's section-name table; null without one
  U8* pData;         // the section's bytes; null for a section without bytes
  U64 Addr;          // section address
  U64 Size;          // bytes at pData
};

// The parser's access methods, in the order of the method table.
typedef I32 DWARF_GET_SECTION_INFO_FUNC(ELF_FILE* pObj, U16 Index, ELF_SECTION_INFO* pInfo,
                                        I32* pError);
typedef I32 DWARF_GET_BYTE_ORDER_FUNC(ELF_FILE* pObj); // 0 big-endian, 1 little-endian
typedef U8 DWARF_GET_SIZE_FUNC(ELF_FILE* pObj);
typedef U64 DWARF_GET_SECTION_COUNT_FUNC(ELF_FILE* pObj);
typedef I32 DWARF_LOAD_SECTION_FUNC(ELF_FILE* pObj, U16 Index, U8** ppData, I32* pError);

struct DWARF_ACCESS_METHODS {
  DWARF_GET_SECTION_INFO_FUNC* pfGetSectionInfo;   // address, size and name of a section
  DWARF_GET_BYTE_ORDER_FUNC* pfGetByteOrder;       // byte order of the file
  DWARF_GET_SIZE_FUNC* pfGetOffsetSize;            // offset size of the handle
  DWARF_GET_SIZE_FUNC* pfGetPointerSize;           // address size of the file
  DWARF_GET_SECTION_COUNT_FUNC* pfGetSectionCount; // number of sections
  DWARF_LOAD_SECTION_FUNC* pfLoadSection;          // pointer to a section's bytes
};

// The parser's ELF object and its access methods.
struct DWARF_ACCESS {
  ELF_FILE* pObj;                  // the file the library reads
  DWARF_ACCESS_METHODS* pMethods;  // method table (heap)
};

// The library handle; created zeroed by dwarf_elf_init.
struct DWARF_DEBUG {
  DWARF_ACCESS* pAccess;         // the parser's object and access methods (heap)
  DWARF_SECTION* paSections;     // one entry per ELF section, in section order (heap)
  DWARF_SECTION* pInfoSection;   // ".debug_info"; never null after a successful set-up
  U32 InfoReadPos;               // offset of the next unit header to read in ".debug_info"
  DWARF_SECTION* pTypesSection;  // ".debug_types", null without
  U32 TypesReadPos;              // the same for ".debug_types"
  U64 SectionCount;              // entries of paSections
  I64 aDebugSectionIndex[DWARF_NUM_SECT_IDS]; // index into paSections per section id, -1 if absent
  I32 Mode;                      // DWARF_MODE_READ
  I32 PointerSize;               // address size of the file (4 or 8)
  I32 OffsetSize;                // offset size where no unit header is at hand (4 or 8)
  I32 InfoLoaded;                // 1 once every unit header of ".debug_info" has been read
  I32 TypesLoaded;               // 1 once every unit header of ".debug_types" has been read
  I32 MacroVersion;              // 0 before macro reading, 4 ".debug_macinfo", 5 ".debug_macro"
  DWARF_ERROR_HANDLER* pfErrorHandler; // receives reported errors
  ELF_MSG_ARGS* pErrorArg;       // the parser's message-argument record
  DWARF_UNIT* pFirstCompileUnit; // compile units read so far, in section order
  DWARF_UNIT* pLastCompileUnit;  // tail of that list
  DWARF_UNIT* pFirstTypeUnit;    // type units read so far, in section order
  DWARF_UNIT* pLastTypeUnit;     // tail of that list
  DWARF_UNIT* pCurrentCompileUnit; // cursor of the compile-unit iteration; null at the end
  DWARF_UNIT* pCurrentTypeUnit;    // cursor of the type-unit iteration; null at the end
  DWARF_FRAMESEC* pDebugFrame;   // ".debug_frame" tables, made on demand
  DWARF_FRAMESEC* pEhFrame;      // ".eh_frame" tables (never made)
  U8* pStringTable;              // ".debug_str" bytes, null without the section
  U64 StringTableCapacity;       // size of ".debug_str"
  U64 StringTableSize;           // size of ".debug_str"
  DWARF_READ_AT_FUNC* pfRead;        // reads a value in the file's byte order at an offset
  DWARF_WRITE_AT_FUNC* pfWrite;      // writes a value in the file's byte order (unused)
  DWARF_READ_CURSOR_FUNC* pfDecode;  // reads a value in the file's byte order at a cursor
  U16 FrameRuleTableSize;        // 515 register columns of a register table
  U16 FrameInitialRule;          // 1035: the rule a fresh register table gives every column
  U16 FrameCfaColumn;            // 1436: register number of the CFA column
  U16 FrameSameValue;            // 1035: marks a register that keeps its value
  U16 FrameUndefinedValue;       // 1034: marks an undefined register
  DWARF_REGTABLE* pInternalRegTable; // scratch register table of the call frame module
  ELF_FILE* pUserData;           // set by the parser after set-up
};

// ---- Set-up and release -------------------------------------------------------------------

// Attaches the parser's access record (object and the six methods). 0, 28 or 1.
I32 _dwarf_elf_init(DWARF_DEBUG* pDebug, ELF_FILE* pFile);
// Installs the parser's error handler, empties the unit lists, scans the sections and sets
// the string table; on failure everything reading produced is released and the code returned.
I32 _dwarf_init(DWARF_DEBUG* pDebug);
// The section scan: byte order, sizes, section table and debug section ids. 0 or a code.
I32 _dwarf_consumer_init(DWARF_DEBUG* pDebug);
// Points the string table at ".debug_str"; without it reports code 29 and still gives 0.
I32 _dwarf_strtab_init(DWARF_DEBUG* pDebug);
// Releases everything reading produced: units with their line tables and the abbreviation
// index, then the section table.
void _dwarf_consumer_cleanup(DWARF_DEBUG* pDebug);
// Frees the access record and its method table.
void _dwarf_elf_release(DWARF_DEBUG* pDebug);
// Releases a handle completely: cleanup, access record and the handle itself (null: nothing).
void _dwarf_debug_free(DWARF_DEBUG* pDebug);

// The NUL-terminated text at an offset of ".debug_str" and its length: 0, 1 (error) or -1.
I32 dwarf_get_str(DWARF_DEBUG* pDebug, I32 Offset, const char** psText, U64* pLength);

// The section of a debug section id, null when absent (or the id is out of range).
DWARF_SECTION* _dwarf_get_section(const DWARF_DEBUG* pDebug, I32 SectId);

// ---- Errors ---------------------------------------------------------------------------------

// Reports an error without arguments: into the caller's record when one is given (nothing
// else happens), else to the handle's handler when there is one. Gives Code back.
I32 _dwarf_report_error(DWARF_DEBUG* pDebug, DWARF_ERROR* pError, I32 Code,
                        const char* sOperation, I32 Location);
// Reports an error with up to three argument texts (each may be null). Nothing is reported
// without a handle or handler, or while the argument record still holds an earlier report's
// arguments. Gives Code back.
I32 _dwarf_report_error_args(DWARF_DEBUG* pDebug, I32 Code, const char* sOperation,
                             I32 Location, const char* sArg0, const char* sArg1,
                             const char* sArg2);

// Argument texts in library-wide buffers, valid until the next call of the same helper.
const char* _dwarf_hex_text(U64 Value);       // "0x%llX"
const char* _dwarf_unit_text(U64 UnitOffset); // "'compilation unit @ 0x%llX'"
const char* _dwarf_attr_name_text(U32 Attr);  // "DW_AT_name", or "0x%llX" when unknown
const char* _dwarf_form_name_text(U32 Form);  // "DW_FORM_strp", or "0x%llX" when unknown
