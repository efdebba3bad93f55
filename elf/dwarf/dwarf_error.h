// DWARF library errors: the library's error codes, the error record handed to an error
// handler, the handler the parser installs, the two reporting routines of a handle and the
// argument texts that go with a report. The floor of the library: every reader reports
// through it, and it knows no reader.
#pragma once

#include "core/types.h"

struct DWARF_DEBUG;

// Library error codes. Internal operations return 0 or one of these; 35 is also the plain
// "no entry" answer of iterations and look-ups. The message catalogue holds the texts (quoted
// here); "%s" takes the report's argument texts in order.
// clang-format off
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
// clang-format on

struct DWARF_ERROR {
  I32 Code;               // library error code 1..42, or 0 (then ElfCode holds the code)
  I32 ElfCode;            // ELF error code; always 0
  const char* sOperation; // name of the reporting operation
  I32 Location;           // number of the reporting place within the operation
  char acMsg[1024];       // message buffer; left empty
};

// Argument texts that the library attaches to its next error report.
struct DWARF_ERROR_ARGS {
  I64 NumArgs;           // number of texts set
  const char* apArgs[4]; // argument texts, null when unset
};

// Receives reported errors; pArg is the argument record installed with it.
typedef void DWARF_ERROR_HANDLER(DWARF_ERROR* pError, void* pArg);
// Sets the library-wide error handler and its argument record, which receive the reports made
// without a handle (allocation failures, bad arguments); the host sets them once at start-up.
// Null drops such reports. A handle reports to the handler it was set up with (DWARF_HOST).
void dwarf_set_lib_error_handler(DWARF_ERROR_HANDLER* pfHandler, DWARF_ERROR_ARGS* pArg);

// Builds an error record; copies it into the caller's record when one is given, else hands
// it to the library-wide handler.
void _dwarf_report_lib_error(DWARF_ERROR* pCallerError, DWARF_ERROR_CODE Code,
                             const char* sOperation, I32 Location);
// Reports an error without arguments: into the caller's record when one is given (nothing
// else happens), else to the handle's handler when there is one. Gives Code back.
I32 _dwarf_report_error(const DWARF_DEBUG* pDebug, DWARF_ERROR* pError, DWARF_ERROR_CODE Code,
                        const char* sOperation, I32 Location);
// Reports an error with up to three argument texts (each may be null). Nothing is reported
// without a handle or handler, or while the argument record still holds an earlier report's
// arguments. Gives Code back.
I32 _dwarf_report_error_args(DWARF_DEBUG* pDebug, DWARF_ERROR_CODE Code, const char* sOperation,
                             I32 Location, const char* sArg0, const char* sArg1, const char* sArg2);

// Argument texts in library-wide buffers, valid until the next call of the same helper.
const char* _dwarf_hex_text(U64 Value);       // "0x%llX"
const char* _dwarf_unit_text(U64 UnitOffset); // "'compilation unit @ 0x%llX'"
const char* _dwarf_attr_name_text(U32 Attr);  // "DW_AT_name", or "0x%llX" when unknown
const char* _dwarf_form_name_text(U32 Form);  // "DW_FORM_strp", or "0x%llX" when unknown
