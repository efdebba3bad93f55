// DWARF range lists of ".debug_ranges" and ".debug_rnglists" and their offset-indexed caches.

#include "elf/dwarf/dwarf_ranges.h"

#include <cstring>

#include "elf/dwarf/dwarf.h"
#include "elf/dwarf/dwarf_lists_priv.h"

namespace {

// Reporting places.
enum : I32 {
  LOC_ADD_NO_SECTION = 1,
  LOC_ADD_MEMORY,
  LOC_DWARF4_TRUNCATED,
  LOC_GET_ARGUMENT,
  LOC_GET_NO_LIST,
  LOC_GET_HEADER,
};

// ".debug_rnglists" entry codes as the common list-entry kinds.
const DWARF_LE_KIND _aRleKinds[] = {
    DWARF_LE_END,         DWARF_LE_BASE_ADDRESSX, DWARF_LE_STARTX_ENDX, DWARF_LE_STARTX_LENGTH,
    DWARF_LE_OFFSET_PAIR, DWARF_LE_BASE_ADDRESS,  DWARF_LE_START_END,   DWARF_LE_START_LENGTH,
};

// The entry code is the index into _aRleKinds: code 4 gives DWARF_LE_OFFSET_PAIR, while 8 and
// above fall outside the table and give DWARF_LE_UNKNOWN.
DWARF_LE_KIND _RleKind(U8 Code) {
  return Code < sizeof(_aRleKinds) / sizeof(_aRleKinds[0]) ? _aRleKinds[Code] : DWARF_LE_UNKNOWN;
}

// Sizes the stack array in _dwarf_ranges_add; it does not limit the length of a list.
const U32 RANGES_READ_AT_ONCE = 16; // entries of a range list read in one pass
const char* const OP_RANGES_ADD = "_dwarf_ranges_add";
const char* const OP_GET_RANGES = "_dwarf_get_ranges";

DWARF_LISTCACHE _RangesCache;   // lists of ".debug_ranges"
DWARF_LISTCACHE _RnglistsCache; // lists of ".debug_rnglists"

// The range section of a unit: ".debug_ranges" before version 5, else ".debug_rnglists".
I32 _SectId(const DWARF_UNIT* pUnit) {
  return pUnit->Version < 5 ? DWARF_SECT_DEBUG_RANGES : DWARF_SECT_DEBUG_RNGLISTS;
}

// Must split at the same version as _SectId. Lists are cached by offset, and equal offsets in the
// two sections name unrelated lists.
DWARF_LISTCACHE* _Cache(const DWARF_UNIT* pUnit) {
  return pUnit->Version < 5 ? &_RangesCache : &_RnglistsCache;
}

// One ".debug_rnglists" entry of that kind at the cursor into *pRange. 0, 25 for an entry that
// does not fit its contribution or of an unknown kind, 35 for an unreadable address index.
I32 _ReadRnglistsEntry(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, const DWARF_LISTHDR& Hdr,
                       DWARF_LE_KIND Kind, CURSOR* pCur, DWARF_RANGE* pRange) {
  DWARF_LISTENTRY Entry;
  if (_dwarf_listentry_read(pDebug, pUnit, Hdr, Kind, pCur, &Entry, DWARF_ERR_RNGLISTS_HEADER) !=
      0) {
    return DWARF_ERR_RNGLISTS_HEADER;
  }
  // The entry itself was read, but its address index could not be resolved. That gets a code of
  // its own, distinct from a malformed entry.
  if (Entry.LookupCode != 0) return DWARF_ERR_NO_ENTRY;
  switch (Kind) {
  case DWARF_LE_END:
    *pRange = DWARF_RANGE{0, 0, DWARF_RANGE_END};
    break;
  // Both base forms are stored as the largest address followed by the new base, the same layout
  // that a base entry has in ".debug_ranges", so users of the records can handle both sections
  // alike.
  case DWARF_LE_BASE_ADDRESSX:
  case DWARF_LE_BASE_ADDRESS:
    *pRange = DWARF_RANGE{_dwarf_max_address(Hdr.AddressSize), Entry.Low, DWARF_RANGE_BASE};
    break;
  case DWARF_LE_OFFSET_PAIR:
    *pRange = DWARF_RANGE{Entry.Low, Entry.High, DWARF_RANGE_OFFSET_PAIR};
    break;
  // The four start forms (indexed or direct, with an end or a length) all end up here as one
  // address pair.
  default:
    *pRange = DWARF_RANGE{Entry.Low, Entry.High, DWARF_RANGE_ADDRESS_PAIR};
    break;
  }
  return 0;
}

} // namespace

// Reads address pairs up to and including the (0, 0) entry, or up to the section end if that comes
// first. *pCount is the room of paRanges on entry and the full number of entries on return; a null
// paRanges only counts. On failure *pCount and *pOffset keep their values, though paRanges may be
// partly filled.
I32 _dwarf_ranges_parse_dwarf4(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit,
                               const DWARF_SECTION* pSection, U64* pOffset, DWARF_RANGE* paRanges,
                               U64* pCount) {
  U32 AddrSize = pUnit->AddressSize;
  U64 Max = _dwarf_max_address(AddrSize);
  U64 Size = _dwarf_section_size(pSection);
  U64 Pos = *pOffset;
  const U64 Room = paRanges != nullptr ? *pCount : 0;
  U64 Count = 0;
  while (Pos < Size) {
    U64 Begin = pDebug->pfRead(pSection->pData, Size, &Pos, AddrSize);
    U64 End = pDebug->pfRead(pSection->pData, Size, &Pos, AddrSize);
    // A pair cut off by the section end shows up as a bad position. The test must come before
    // Begin and End are used, since they hold no valid values then.
    if (Pos == DWARF_BAD_OFFSET) {
      return _dwarf_report_error(pDebug, nullptr, DWARF_ERR_RANGE_OFFSET, OP_RANGES_ADD,
                                 LOC_DWARF4_TRUNCATED);
    }
    // With 4-byte addresses, (0xffffffff, 0x400000) selects the base 0x400000, (0, 0) ends the
    // list and (0x10, 0x20) is an offset pair. An empty range such as (0x10, 0x10) does not end
    // the list.
    U32 Kind = Begin == Max               ? DWARF_RANGE_BASE
               : (Begin == 0 && End == 0) ? DWARF_RANGE_END
                                          : DWARF_RANGE_OFFSET_PAIR;
    // Entries beyond the room are counted but not stored: a list of 20 with room for 16 fills 16
    // records and reports 20, which tells the caller how much to allocate.
    if (Count < Room) paRanges[Count] = DWARF_RANGE{Begin, End, Kind};
    ++Count;
    if (Kind == DWARF_RANGE_END) break;
  }
  *pCount = Count;
  *pOffset = Pos;
  return 0;
}

// Finds the contribution that holds Offset, reads its header, checks where the list starts and
// then decodes entries up to the end entry, which is counted too. *pCount works as in
// _dwarf_ranges_parse_dwarf4 and changes only on success. Bad entries are returned as a code
// without a report here.
I32 _dwarf_ranges_parse_dwarf5(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit,
                               const DWARF_SECTION* pSection, U64 Offset, DWARF_RANGE* paRanges,
                               U64* pCount) {
  U64 HeaderOffset = 0;
  DWARF_LISTHDR Hdr{};
  U64 Pos = 0;
  // Lists are mostly read in section order: the walk over the contributions resumes at the one
  // found last for the unit's cache (every unit's from the section start before).
  DWARF_LISTCACHE* pCache = pUnit != nullptr ? _Cache(pUnit) : nullptr;
  // LastHeader is an offset into one particular section, so it is used only while the cache
  // belongs to this handle and section; otherwise the search starts at 0.
  const bool Holds = pCache != nullptr && _dwarf_listcache_holds(pCache, pDebug, pSection);
  I32 Code = _dwarf_listhdr_find(pDebug, pSection, Offset, &HeaderOffset, DWARF_ERR_RNGLISTS_HEADER,
                                 Holds ? pCache->LastHeader : 0);
  if (Code == 0 && Holds) pCache->LastHeader = HeaderOffset;
  if (Code == 0) {
    Code = _dwarf_listhdr_read(pDebug, pSection, HeaderOffset, &Hdr, DWARF_ERR_RNGLISTS_HEADER);
  }
  if (Code == 0) {
    Code =
        _dwarf_listhdr_list_start(pDebug, pSection, &Hdr, Offset, &Pos, DWARF_ERR_RNGLISTS_HEADER);
  }
  CURSOR Cur;
  // The cursor ends with the contribution, so a list cannot run on into the next one. After a
  // failed step above, Hdr may be unset, but the loop is then skipped and the cursor never read.
  _dwarf_section_cursor(pSection, Pos, Hdr.End, &Cur);
  const U64 Room = paRanges != nullptr ? *pCount : 0;
  U64 Count = 0;
  while (Code == 0) {
    DWARF_LE_KIND Kind = _RleKind((U8)pDebug->pfDecode(&Cur, 1));
    // A contribution that ends before an end entry is an error, unlike ".debug_ranges", where the
    // section end closes the list.
    if (Cur.Error) return DWARF_ERR_RNGLISTS_HEADER;
    DWARF_RANGE Range;
    Code = _ReadRnglistsEntry(pDebug, pUnit, Hdr, Kind, &Cur, &Range);
    if (Code != 0) break;
    if (Count < Room) paRanges[Count] = Range;
    ++Count;
    if (Kind == DWARF_LE_END) break;
  }
  if (Code != 0) return Code;
  *pCount = Count;
  return 0;
}

// Reads the list at Offset, stores it in the cache of the unit's section and gives the same record
// to the caller. A missing section or an offset at or past its end gives DWARF_ERR_NO_ENTRY.
I32 _dwarf_ranges_add(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, U64 Offset,
                      DWARF_RANGELIST** ppList) {
  if (pDebug == nullptr || pUnit == nullptr || ppList == nullptr) return DWARF_ERR_ARGUMENT;
  I32 SectId = _SectId(pUnit);
  const DWARF_SECTION* pSection = _dwarf_get_section(pDebug, SectId);
  if (pSection == nullptr) {
    _dwarf_report_error_args(pDebug, DWARF_ERR_NO_SECTION, OP_RANGES_ADD, LOC_ADD_NO_SECTION,
                             _dwarf_sect_name(SectId), nullptr, nullptr);
    return DWARF_ERR_NO_ENTRY;
  }
  if (Offset >= _dwarf_section_size(pSection)) return DWARF_ERR_NO_ENTRY;
  bool IsV5 = SectId == DWARF_SECT_DEBUG_RNGLISTS;
  // One read into a small array serves most lists; a longer one is read again into its own.
  DWARF_RANGE aFirst[RANGES_READ_AT_ONCE];
  U64 Pos = Offset;
  U64 Count = RANGES_READ_AT_ONCE;
  I32 Code = IsV5 ? _dwarf_ranges_parse_dwarf5(pDebug, pUnit, pSection, Offset, aFirst, &Count)
                  : _dwarf_ranges_parse_dwarf4(pDebug, pUnit, pSection, &Pos, aFirst, &Count);
  if (Code != 0) return Code;
  DWARF_RANGELIST* pList = (DWARF_RANGELIST*)_dwarf_calloc_mem(sizeof(DWARF_RANGELIST));
  DWARF_RANGE* paRanges = nullptr;
  // The bound keeps the byte count from being cut short by the U32 cast. A longer list leaves
  // paRanges null and is reported below as a memory failure.
  if (pList != nullptr && Count > 0 && Count <= 0x7FFFFFFF / sizeof(DWARF_RANGE)) {
    paRanges = (DWARF_RANGE*)_dwarf_calloc_mem((U32)(Count * sizeof(DWARF_RANGE)));
  }
  if (pList == nullptr || (Count > 0 && paRanges == nullptr)) {
    return _dwarf_report_error(pDebug, nullptr, DWARF_ERR_MEMORY, OP_RANGES_ADD, LOC_ADD_MEMORY);
  }
  if (Count <= RANGES_READ_AT_ONCE) {
    if (Count > 0) memcpy(paRanges, aFirst, Count * sizeof(DWARF_RANGE));
  } else {
    // The first DWARF 4 pass moved Pos past the list, so it must go back to the start. Count now
    // holds the full length and serves as the room: a list of 20 gets all 20 records this time.
    Pos = Offset;
    Code = IsV5 ? _dwarf_ranges_parse_dwarf5(pDebug, pUnit, pSection, Offset, paRanges, &Count)
                : _dwarf_ranges_parse_dwarf4(pDebug, pUnit, pSection, &Pos, paRanges, &Count);
    if (Code != 0) return Code;
  }
  *pList = DWARF_RANGELIST{Offset, paRanges, Count};
  _dwarf_listcache_put(_Cache(pUnit), pDebug, pSection, Offset, pList, OP_RANGES_ADD);
  *ppList = pList;
  return 0;
}

// Looks in the cache first and reads the list only on a miss. The array handed out is the list's
// own and not a copy, so the caller must neither free nor change it.
I32 _dwarf_get_ranges(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, U64 Offset, DWARF_RANGE** ppaRanges,
                      U64* pCount, U64* pByteCount) {
  if (pDebug == nullptr || pUnit == nullptr || ppaRanges == nullptr || pCount == nullptr) {
    _dwarf_report_error(pDebug, nullptr, DWARF_ERR_ARGUMENT, OP_GET_RANGES, LOC_GET_ARGUMENT);
    return DWARF_RES_ERROR;
  }
  const DWARF_SECTION* pSection = _dwarf_get_section(pDebug, _SectId(pUnit));
  DWARF_RANGELIST* pList =
      (DWARF_RANGELIST*)_dwarf_listcache_get(_Cache(pUnit), pDebug, pSection, Offset);
  if (pList == nullptr) {
    I32 Code = _dwarf_ranges_add(pDebug, pUnit, Offset, &pList);
    // Covers a missing section, an offset past the end and an unresolved address index alike; the
    // caller gets an error, not a "no entry" result.
    if (Code == DWARF_ERR_NO_ENTRY) {
      _dwarf_report_error(pDebug, nullptr, DWARF_ERR_ARGUMENT, OP_GET_RANGES, LOC_GET_NO_LIST);
      return DWARF_RES_ERROR;
    }
    if (Code == DWARF_ERR_RNGLISTS_HEADER) { // the reader leaves this report to us
      _dwarf_report_error(pDebug, nullptr, DWARF_ERR_RNGLISTS_HEADER, OP_GET_RANGES,
                          LOC_GET_HEADER);
    }
    if (Code != 0) return DWARF_RES_ERROR;
  }
  *ppaRanges = pList->paRanges;
  *pCount = pList->NumRanges;
  // Counts two addresses per record, the end entry included: 3 records with 8-byte addresses give
  // 48. Entries of ".debug_rnglists" vary in length, so for them this is not the encoded size.
  if (pByteCount != nullptr) *pByteCount = 2ull * pUnit->AddressSize * pList->NumRanges;
  return DWARF_RES_OK;
}

// Resets both caches whichever handle is passed, so lists read for another handle have to be read
// again as well.
void _dwarf_ranges_cleanup(DWARF_DEBUG* pDebug) {
  (void)pDebug; // the caches are library-wide
  _dwarf_listcache_reset(&_RangesCache);
  _dwarf_listcache_reset(&_RnglistsCache);
}
