// DWARF sections: the debug section ids and their names, and look-ups through a library
// handle: a section by id, values and texts at an offset of a debug section, ".debug_str",
// ".debug_addr" and ".debug_str_offsets" entries, and attributes of a unit's DIE. Every read
// is bounded by the section's end; a text must end inside its section.
#pragma once

#include "core/types.h"

struct DWARF_DEBUG;
struct DWARF_ERROR;
struct DWARF_SECTION;
struct DWARF_UNIT;

// The debug section ids, shared with the parser and the debug loader: id, section name. The
// order gives the ids 0..22 and must not change. Ids 12..16 name ELF sections that the
// parser looks up; the library's section scan leaves them out.
// clang-format off
#define DWARF_SECT_LIST(X)                                 \
  X(DEBUG_INFO,        ".debug_info")        /*  0 */      \
  X(DEBUG_TYPES,       ".debug_types")       /*  1 */      \
  X(DEBUG_LOC,         ".debug_loc")         /*  2 */      \
  X(DEBUG_STR,         ".debug_str")         /*  3 */      \
  X(DEBUG_ABBREV,      ".debug_abbrev")      /*  4 */      \
  X(DEBUG_FRAME,       ".debug_frame")       /*  5 */      \
  X(DEBUG_LINE,        ".debug_line")        /*  6 */      \
  X(DEBUG_MACINFO,     ".debug_macinfo")     /*  7 */      \
  X(DEBUG_MACRO,       ".debug_macro")       /*  8 */      \
  X(DEBUG_RANGES,      ".debug_ranges")      /*  9 */      \
  X(DEBUG_ARANGES,     ".debug_aranges")     /* 10 */      \
  X(EH_FRAME,          ".eh_frame")          /* 11 */      \
  X(SYMTAB,            ".symtab")            /* 12 */      \
  X(STRTAB,            ".strtab")            /* 13 */      \
  X(SYMTAB_SHNDX,      ".symtab_shndx")      /* 14 */      \
  X(NOTE,              ".note")              /* 15 */      \
  X(NOTE_IAR,          ".note.iar")          /* 16 */      \
  X(DEBUG_LOCLISTS,    ".debug_loclists")    /* 17 */      \
  X(DEBUG_RNGLISTS,    ".debug_rnglists")    /* 18 */      \
  X(DEBUG_LINE_STR,    ".debug_line_str")    /* 19 */      \
  X(DEBUG_NAMES,       ".debug_names")       /* 20 */      \
  X(DEBUG_ADDR,        ".debug_addr")        /* 21 */      \
  X(DEBUG_STR_OFFSETS, ".debug_str_offsets") /* 22 */
// clang-format on

enum DWARF_SECT_ID : I32 {
#define DWARF_X_SECT_ID(Id, Name) DWARF_SECT_##Id,
  DWARF_SECT_LIST(DWARF_X_SECT_ID)
#undef DWARF_X_SECT_ID
      DWARF_NUM_SECT_IDS
};
static_assert(DWARF_NUM_SECT_IDS == 23 && DWARF_SECT_DEBUG_STR_OFFSETS == 22,
              "the debug section ids are fixed");

// The name of a debug section id; ".debug_info" for an id outside 0..22.
const char* _dwarf_sect_name(I32 SectId);
// True for an id whose sections the library reads (all but the ELF tables 12..16).
bool _dwarf_sect_is_debug(I32 SectId);

// The section of a debug section id, null when absent (or the id is out of range). Its bytes
// are read on the first request (_dwarf_load_section).
DWARF_SECTION* _dwarf_get_section(const DWARF_DEBUG* pDebug, I32 SectId);
// Reads the bytes of the handle's section Index through the access methods, once; a section
// whose bytes cannot be read is left empty (a failing method is reported).
void _dwarf_load_section(const DWARF_DEBUG* pDebug, U64 Index);
// The NUL-terminated text at an offset of ".debug_str" and its length: 0, 1 (error) or -1.
I32 dwarf_get_str(DWARF_DEBUG* pDebug, I32 Offset, const char** psText, U64* pLength);

// A value of Size bytes (1, 2, 3, 4 or 8) at an offset of the debug section with that id, in
// the file's byte order. 0; 29 reported with the section's name and 35 when the section is
// absent; 28 reported when the value does not lie inside the section; 28 without unit/handle.
I32 _dwarf_read_value_from_section(DWARF_UNIT* pUnit, I32 SectId, U64 Offset, U32 Size, U64* pValue,
                                   DWARF_ERROR* pError);
// The NUL-terminated text at an offset of the debug section with that id; the same errors
// (a text without its NUL inside the section counts as outside).
I32 _dwarf_read_string_from_section(DWARF_DEBUG* pDebug, I32 SectId, U64 Offset,
                                    const char** psText, DWARF_ERROR* pError);
// The address at entry Index of the unit's ".debug_addr" table (DW_AT_addr_base + Index x the
// unit's address size). 0; 35 without the section (29 reported), without DW_AT_addr_base, or
// for a position past the section (28 reported).
I32 _dwarf_read_addridx_dot_debug_addr(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, U64 Index,
                                       U64* pAddr);
// Reads a string index at *pOffset of the section (ULEB128, or Size bytes for the fixed
// variant), bounded by the unit's end, and looks it up: DW_AT_str_offsets_base + Index x the
// unit's offset size in ".debug_str_offsets" gives an offset into ".debug_str". The index and
// the text are handed out as far as they were read; the code of the first failing step is the
// result.
I32 _dwarf_read_strx(DWARF_DEBUG* pDebug, DWARF_SECTION* pSection, U64* pOffset, DWARF_UNIT* pUnit,
                     U64* pIndex, const char** psText, DWARF_ERROR* pError);
I32 _dwarf_read_strx_fixed(DWARF_DEBUG* pDebug, DWARF_SECTION* pSection, U64* pOffset,
                           DWARF_UNIT* pUnit, U32 Size, U64* pIndex, const char** psText,
                           DWARF_ERROR* pError);
// The text of string-offsets entry Index of the unit (the look-up half of _dwarf_read_strx).
I32 _dwarf_strx_lookup(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, U64 Index, const char** psText,
                       DWARF_ERROR* pError);
// An attribute of the unit's DIE, read as unsigned and failing that as signed. 0; 28 without
// output or unit; 27 without handle, unit DIE or a readable value (an index form gives none);
// 32 when it is missing.
I32 _dwarf_unit_attr_value(DWARF_UNIT* pUnit, U16 Attr, U64* pValue, DWARF_ERROR* pError);
