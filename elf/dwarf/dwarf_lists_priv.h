// Helpers shared by the location-list and range-list readers: the DWARF 5 contribution
// headers of ".debug_loclists" and ".debug_rnglists", the offset-indexed list caches, and the
// base address of a unit. Not for callers outside the library.
#pragma once

#include "core/types.h"
#include "elf/dwarf/dwarf_info.h"

// The header of one DWARF 5 list contribution.
struct DWARF_LISTHDR {
  U64 Offset;           // section offset of the contribution (its unit length field)
  U64 End;              // offset just past the contribution, never past the section
  U64 EntriesStart;     // offset just past the header: the offsets array, then the lists
  U8 OffsetSize;        // 4, or 8 in the 64-bit format
  U16 Version;          // always 5 once read
  U8 AddressSize;       // 2, 4 or 8
  U8 SegSelectorSize;   // as stored
  U32 OffsetEntryCount; // entries of the offsets array
};

// The start of the last contribution that begins at or before Offset. 0, or Code for a unit
// length that is refused (0xFFFFFFF0 to 0xFFFFFFFE), or an offset at or past the section end.
// The walk over the contributions starts at From: 0, or a start that an earlier walk of this
// section reached, at or before Offset (the walk from 0 passes it, so it goes on the same).
I32 _dwarf_listhdr_find(const DWARF_DEBUG* pDebug, const DWARF_SECTION* pSection, U64 Offset,
                        U64* pHeaderOffset, I32 Code, U64 From = 0);
// Reads the header at HeaderOffset. 0, or Code when it does not fit its section, its version
// is not 5 or its address size is not 2, 4 or 8.
I32 _dwarf_listhdr_read(const DWARF_DEBUG* pDebug, const DWARF_SECTION* pSection, U64 HeaderOffset,
                        DWARF_LISTHDR* pHdr, I32 Code);
// Where the list named by Offset begins. An offset inside the offsets array names an entry of
// it: the entry's value plus EntriesStart is the list's start. Any other offset is the list's
// own start. 0, or Code when the start lies outside the contribution's lists.
I32 _dwarf_listhdr_list_start(const DWARF_DEBUG* pDebug, const DWARF_SECTION* pSection,
                              const DWARF_LISTHDR* pHdr, U64 Offset, U64* pStart, I32 Code);

// The entry kinds of a DWARF 5 list, common to ".debug_loclists" (whose codes they are) and
// ".debug_rnglists" (which maps its codes onto them).
enum DWARF_LE_KIND : U8 {
  DWARF_LE_END,              // end of the list
  DWARF_LE_BASE_ADDRESSX,    // base address by ".debug_addr" index
  DWARF_LE_STARTX_ENDX,      // start and end by index
  DWARF_LE_STARTX_LENGTH,    // start by index, ULEB128 length
  DWARF_LE_OFFSET_PAIR,      // two ULEB128 offsets from the base address
  DWARF_LE_DEFAULT_LOCATION, // the whole address range
  DWARF_LE_BASE_ADDRESS,     // base address as stored
  DWARF_LE_START_END,        // start and end as stored
  DWARF_LE_START_LENGTH,     // start as stored, ULEB128 length
  DWARF_LE_VIEW_PAIR,        // a location view pair (two ULEB128 numbers); carries no range
  DWARF_LE_UNKNOWN,          // a code the section does not define
};

// The operands of one DWARF 5 list entry, address indices resolved.
struct DWARF_LISTENTRY {
  U64 Low;        // start address, the base address of a base entry, or the first offset
  U64 High;       // end address (a length added to the start), or the second offset
  I32 LookupCode; // 0, or the code of the ".debug_addr" look-up that failed
};

// Reads the operands of an entry of Kind at the cursor (bounded by the contribution) and
// resolves its address indices. 0, or Code when the operands do not fit (the cursor failed)
// or the kind is DWARF_LE_UNKNOWN.
I32 _dwarf_listentry_read(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, const DWARF_LISTHDR& Hdr,
                          DWARF_LE_KIND Kind, CURSOR* pCur, DWARF_LISTENTRY* pEntry, I32 Code);

// The section's bytes as a cursor positioned at Offset and ending at End (both clipped to the
// section).
void _dwarf_section_cursor(const DWARF_SECTION* pSection, U64 Offset, U64 End, CURSOR* pCur);
// Offset of a cursor's position within the section.
U64 _dwarf_cursor_offset(const DWARF_SECTION* pSection, const CURSOR* pCur);
// Bytes of a section that can be read: 0 for a section without bytes.
U64 _dwarf_section_size(const DWARF_SECTION* pSection);

// One stored list of a cache: its section offset + 1 (0: a free slot) and the list.
struct DWARF_LISTCACHE_SLOT {
  U64 Key;
  void* pList;
};

// A cache of the lists of one section by offset: an open-addressing table of the offsets
// stored, made on the first store, so that its size follows the lists read rather than the
// section's bytes. It belongs to one handle and one section; used with another, it is emptied
// first.
struct DWARF_LISTCACHE {
  const DWARF_DEBUG* pOwner;     // handle the cached lists were read with
  const U8* pData;               // bytes of the section they were read from
  U64 Size;                      // bytes of that section
  DWARF_LISTCACHE_SLOT* paSlots; // Capacity slots (heap); null before the first store
  U64 Capacity;                  // slots, a power of two
  U64 NumLists;                  // lists stored
  U64 LastHeader;                // start of the contribution found last in that section; 0
};

// Whether the cache holds lists of that handle and section.
bool _dwarf_listcache_holds(const DWARF_LISTCACHE* pCache, const DWARF_DEBUG* pDebug,
                            const DWARF_SECTION* pSection);

// The list stored at Offset for that handle and section; null when none is.
void* _dwarf_listcache_get(DWARF_LISTCACHE* pCache, const DWARF_DEBUG* pDebug,
                           const DWARF_SECTION* pSection, U64 Offset);
// Stores a list at Offset (nothing when Offset is not inside the section). 0, or 1 when the
// slot table cannot be made or grown (reported under sOperation).
I32 _dwarf_listcache_put(DWARF_LISTCACHE* pCache, DWARF_DEBUG* pDebug,
                         const DWARF_SECTION* pSection, U64 Offset, void* pList,
                         const char* sOperation);
// Frees the slot table (the lists are arena records) and empties the cache.
void _dwarf_listcache_reset(DWARF_LISTCACHE* pCache);

// The base address of a unit: the unit DIE's DW_AT_low_pc in an address form (addrx forms
// resolved through ".debug_addr") or a constant form. True when the unit DIE has one.
bool _dwarf_unit_base_address(DWARF_UNIT* pUnit, U64* pBase);
// All ones of an address size (4 or 8 bytes; other sizes count as 8).
U64 _dwarf_max_address(U32 AddressSize);
