// DWARF range lists: the address ranges that DW_AT_ranges names, in ".debug_ranges" (units up
// to version 4) or ".debug_rnglists" (version 5). Entries are kept with a kind and are not
// rebased: the reader of a list applies the unit's base address and the base-address entries.
//
// Lists are read once per handle and offset and kept in two offset-indexed caches, one per
// section, so that units of both versions never see each other's lists. Every read is bounded
// by its section (and, in ".debug_rnglists", by the contribution that holds the list).
#pragma once

#include "core/types.h"
#include "elf/dwarf/dwarf_info.h"

// Kinds of a range entry.
enum DWARF_RANGE_KIND : U32 {
  DWARF_RANGE_OFFSET_PAIR = 0,  // Value1, Value2 relative to the base address in force
  DWARF_RANGE_ADDRESS_PAIR = 1, // absolute begin and end
  DWARF_RANGE_BASE = 2,         // Value1 all ones of the address size, Value2 the new base
  DWARF_RANGE_END = 3,          // end of the list; both values 0
};

// One range entry (24 bytes).
struct DWARF_RANGE {
  U64 Value1; // begin (see the kind)
  U64 Value2; // end (see the kind)
  U32 Kind;   // DWARF_RANGE_KIND
};

// One range list (arena record).
struct DWARF_RANGELIST {
  U64 Offset;            // section offset the list was asked for
  DWARF_RANGE* paRanges; // the entries (arena)
  U64 NumRanges;         // entries, the end entry included
};

// Reads the list at Offset of the unit's range section. 0; 28 without handle or unit; 35
// without the section (29 reported) or for an offset outside it; 1 (reported) when memory
// runs out; 22 (reported) for a ".debug_ranges" entry that runs past the section; 25 (not
// reported) for a ".debug_rnglists" contribution or entry that cannot be read; 35 for a
// ".debug_addr" entry that cannot be read.
I32 _dwarf_ranges_add(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, U64 Offset, DWARF_RANGELIST** ppList);
// Entry readers of one version: count from the offset and, with an array, fill its first
// entries (*pCount of them on entry: its room); *pCount gets the count of the whole list.
// ".debug_ranges" moves *pOffset past the list. 0, or the codes of _dwarf_ranges_add.
I32 _dwarf_ranges_parse_dwarf4(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit,
                               const DWARF_SECTION* pSection, U64* pOffset, DWARF_RANGE* paRanges,
                               U64* pCount);
I32 _dwarf_ranges_parse_dwarf5(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit,
                               const DWARF_SECTION* pSection, U64 Offset, DWARF_RANGE* paRanges,
                               U64* pCount);

// The range list at Offset of the unit's range section, from its cache or read: the entries,
// their count and 2 x address size x count as byte count. 0; 1 for a missing argument, unit or
// list (code 28 reported) or a read failure (reported).
I32 _dwarf_get_ranges(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, U64 Offset, DWARF_RANGE** ppaRanges,
                      U64* pCount, U64* pByteCount);

// Empties both range caches (the lists are arena records). Runs when a handle is released.
void _dwarf_ranges_cleanup(DWARF_DEBUG* pDebug);
