// DWARF macro information: every macro unit of ".debug_macinfo" (DWARF 2 to 4) or, without it,
// ".debug_macro" (DWARF 5, and the GNU version 4 of that format), read once per handle into
// fixed 32-byte records with the current source file taken from an include stack. The sets of
// records are kept library-wide, one per macro unit in section order.
//
// Texts point into the section (inline texts) or into ".debug_str"; the string-index forms of
// ".debug_macro" are looked up in ".debug_str_offsets" through the compile unit whose
// DW_AT_macros names the macro unit (or the unit that imports it). Every read is bounded by
// the macro section.
#pragma once

#include "core/types.h"
#include "elf/dwarf/dwarf_info.h"

// Entry types of ".debug_macro" (DW_MACRO_*), by code; ".debug_macinfo" (DW_MACINFO_*) uses
// codes 1 to 4 with the same meaning, and 0xff for a vendor extension.
#define DWARF_MACRO_LIST(X)                                                                        \
  X(define, 0x01)                                                                                  \
  X(undef, 0x02)                                                                                   \
  X(start_file, 0x03)                                                                              \
  X(end_file, 0x04)                                                                                \
  X(define_strp, 0x05)                                                                             \
  X(undef_strp, 0x06)                                                                              \
  X(import, 0x07)                                                                                  \
  X(define_sup, 0x08)                                                                              \
  X(undef_sup, 0x09)                                                                               \
  X(import_sup, 0x0a)                                                                              \
  X(define_strx, 0x0b)                                                                             \
  X(undef_strx, 0x0c)

#define DWARF_X_ENUM_MACRO(Name, Code) DW_MACRO_##Name = Code,
enum DWARF_MACRO_TYPE : U8 {
  DWARF_MACRO_LIST(DWARF_X_ENUM_MACRO) DW_MACRO_lo_user = 0xe0,
  DW_MACRO_hi_user = 0xff,
  DW_MACINFO_vendor_ext = 0xff,
};
#undef DWARF_X_ENUM_MACRO

// One macro entry (32 bytes).
struct DWARF_MACRO {
  U32 Offset;        // section offset of the entry; for the import entries the imported offset
  U8 Type;           // entry type; 0 for the closing entry of a unit
  U64 Line;          // source line; 0 where the entry has none
  U64 File;          // file index in force, or the new file of a start-file entry; -1 (all
                     // ones) at the outermost level
  const char* sText; // macro text ("NAME VALUE", "NAME(ARGS) BODY", or "NAME"); null when the
                     // entry has none or it could not be read
};

// The entries of one macro unit (arena record).
struct DWARF_MACRO_SET {
  DWARF_MACRO* paMacros; // the entries (heap), the closing entry included
  U64 NumMacros;         // entries
};

// The operand forms of the vendor opcodes of one ".debug_macro" unit (heap).
struct DWARF_MACRO_OPTABLE {
  U8 aDefined[256];       // 1 for an opcode the table describes
  U64 aNumForms[256];     // operand count of each opcode
  const U8* apForms[256]; // its form codes (one byte each) in the section
};

// Reads every macro unit into the library-wide set array; once per handle (a second call does
// nothing). 0, also when the file has neither section (code 30 reported); 28 without handle;
// 1 when memory runs out (every set is released); 23 or 24 for a unit that cannot be read
// (reported; the sets read before it stay).
I32 _dwarf_macinfo_init(DWARF_DEBUG* pDebug);
// Reads the macro unit at *pOffset into the heap buffer *ppaMacros of *pCapacity records
// (grown by doubling) and moves the offset past it; string indexes are looked up through
// pStrUnit (none: texts of those entries stay null). *pCount: the records, the closing one
// included. 0, 1, 23 or 24 (reported), 28.
I32 _dwarf_macinfo_parse(DWARF_DEBUG* pDebug, DWARF_UNIT* pStrUnit, DWARF_SECTION* pSection,
                         U64* pOffset, DWARF_MACRO** ppaMacros, U64* pCapacity, U64* pCount);
// Reads an operand table at *pOffset into *ppTable (heap). 0; 24 when it runs past the
// section, 1 when it cannot be allocated (both reported; no table then).
I32 _dwarf_macinfo_parse_opcode_operands_table(DWARF_DEBUG* pDebug, DWARF_SECTION* pSection,
                                               U64* pOffset, DWARF_MACRO_OPTABLE** ppTable);
// Moves *pOffset past the operands of a vendor opcode, as the table describes them; operand
// sizes that depend on the unit are OffsetSize bytes. 0; 23 for an opcode that the table does
// not describe; 24 when the operands run past the section.
I32 _dwarf_macro_skip_vendor(DWARF_DEBUG* pDebug, DWARF_SECTION* pSection, U64* pOffset, U8 Opcode,
                             const DWARF_MACRO_OPTABLE* pTable, I32 OffsetSize);
// Frees an operand table (null: nothing).
void _dwarf_macro_optable_release(DWARF_MACRO_OPTABLE* pTable);
// Frees every set's entries and the set array and empties it; with a handle, its macro
// version goes back to 0. Runs when a handle is released.
void _dwarf_macinfo_release(DWARF_DEBUG* pDebug);
// The sets read for that handle, in section order, and their count; null (count 0) before
// reading or for another handle.
DWARF_MACRO_SET* const* _dwarf_macinfo_sets(const DWARF_DEBUG* pDebug, U64* pCount);
