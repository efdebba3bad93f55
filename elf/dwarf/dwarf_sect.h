// DWARF section look-ups through a library handle: values and texts at an offset of a debug
// section by id, ".debug_addr" and ".debug_str_offsets" entries, and attributes of a unit's
// DIE. Every read is bounded by the section's end; a text must end inside its section.
#pragma once

#include "core/types.h"
#include "elf/dwarf/dwarf_info.h"

// A value of Size bytes (1, 2, 3, 4 or 8) at an offset of the debug section with that id, in
// the file's byte order. 0; 29 reported with the section's name and 35 when the section is
// absent; 28 reported when the value does not lie inside the section; 28 without unit/handle.
I32 _dwarf_read_value_from_section(DWARF_UNIT* pUnit, I32 SectId, U64 Offset, U32 Size,
                                   U64* pValue, DWARF_ERROR* pError);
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
I32 _dwarf_read_strx(DWARF_DEBUG* pDebug, DWARF_SECTION* pSection, U64* pOffset,
                     DWARF_UNIT* pUnit, U64* pIndex, const char** psText, DWARF_ERROR* pError);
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
