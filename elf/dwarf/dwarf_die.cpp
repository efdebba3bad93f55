// DWARF DIE records: reading the DIE at an offset (or the sibling after a child list), the
// quiet readers of a unit's DIE and of a DIE by offset, and freeing a DIE with its slots.

#include <cstdlib>
#include <cstring>

#include "elf/dwarf/dwarf_arena.h"
#include "elf/dwarf/dwarf_attr.h"
#include "elf/dwarf/dwarf_info.h"

namespace {

// Bytes of a DIE record with room for the DIE's slots.
size_t _CopySize(const DWARF_DIE* pDie) {
  // Counts the filled slots, not the capacity: a DIE with room for 12 slots and 5 filled gets a
  // copy sized for 5.
  return sizeof(DWARF_DIE) + (size_t)pDie->NumSlots * sizeof(DWARF_ATTR_SLOT);
}

// A copy of the DIE in the memory of _CopySize bytes at p; null for null memory.
DWARF_DIE* _CopyInto(const DWARF_DIE* pDie, void* p, U8 InArena) {
  DWARF_DIE* pCopy = (DWARF_DIE*)p;
  if (pCopy == nullptr) return nullptr;
  *pCopy = *pDie;
  // The assignment above also copied the source's capacity, but the block at p has room for
  // NumSlots only. Left as it was, _dwarf_die_append_slot would write past the block.
  pCopy->SlotCapacity = pDie->NumSlots;
  // Must be set after the assignment, since the source may live in other memory than the copy;
  // _dwarf_die_free goes by this flag.
  pCopy->InArena = InArena;
  if (pDie->NumSlots > 0) {
    memcpy(_dwarf_die_slots(pCopy), _dwarf_die_slots(pDie),
           pDie->NumSlots * sizeof(DWARF_ATTR_SLOT));
  }
  return pCopy;
}

// Reporting places.
enum : I32 {
  LOC_CREATE_ARGUMENT = 1,
  LOC_CREATE_MEMORY,
  LOC_PARSE_ARGUMENT,
  LOC_PARSE_NO_HANDLE,
  LOC_PARSE_CODE,
};

// Reads the attribute values of a new DIE at *pOffset; 0 or the first error.
I32 _ReadAttrs(DWARF_DEBUG* pDebug, DWARF_SECTION* pSection, DWARF_UNIT* pUnit, I32 OffsetSize,
               U64* pOffset, DWARF_DIE* pDie, DWARF_ERROR* pError) {
  return _dwarf_attr_read_all(pDebug, pSection, pOffset, OffsetSize, pUnit, pDie, pError);
}

// A record for a DIE of the abbreviation: the spare when its slot storage is big enough, else
// a new one with room for every attribute of the abbreviation (the spare is freed then).
DWARF_DIE* _NewRecord(DWARF_DIE** ppSpare, const DWARF_ABBREV* pAbbrev) {
  DWARF_DIE* pSpare = ppSpare != nullptr ? *ppSpare : nullptr;
  // The caller's variable is emptied before the record is reused or freed, so it never keeps a
  // pointer to a record that has moved on.
  if (ppSpare != nullptr) *ppSpare = nullptr;
  // A spare with capacity 8 serves an abbreviation with 5 attributes and stays at 8; one with 9
  // attributes frees it and allocates 9.
  if (pSpare != nullptr && pSpare->SlotCapacity >= pAbbrev->NumAttrs) {
    // Saved across the reset, because it describes the block and not the DIE that was in it. Old
    // slot contents stay behind the record, unread while NumSlots is 0.
    const U32 Capacity = pSpare->SlotCapacity;
    *pSpare = DWARF_DIE{};
    pSpare->SlotCapacity = Capacity;
    return pSpare;
  }
  _dwarf_die_free(pSpare);
  U64 Capacity = pAbbrev->NumAttrs; // below 2^31: each definition takes two bytes or more
  DWARF_DIE* pDie = (DWARF_DIE*)calloc(1, sizeof(DWARF_DIE) + Capacity * sizeof(DWARF_ATTR_SLOT));
  if (pDie == nullptr) return nullptr;
  pDie->SlotCapacity = (U32)Capacity;
  return pDie;
}

// On success the caller owns *ppDie, which has its slot room but no slot filled yet. An argument
// error leaves the spare with the caller; after a memory error the spare is already gone.
I32 _CreateDie(DWARF_UNIT* pUnit, U32 Offset, DWARF_ABBREV* pAbbrev, DWARF_DIE** ppDie,
               DWARF_DIE** ppSpare, DWARF_ERROR* pError) {
  DWARF_DEBUG* pDebug = pUnit != nullptr ? pUnit->pDebug : nullptr;
  if (pDebug == nullptr || pAbbrev == nullptr || ppDie == nullptr) {
    return _dwarf_report_error(pDebug, pError, DWARF_ERR_ARGUMENT, "_dwarf_die_create",
                               LOC_CREATE_ARGUMENT);
  }
  DWARF_DIE* pDie = _NewRecord(ppSpare, pAbbrev);
  if (pDie == nullptr) {
    return _dwarf_report_error(pDebug, pError, DWARF_ERR_MEMORY, "_dwarf_die_create",
                               LOC_CREATE_MEMORY);
  }
  pDie->Offset = Offset;
  pDie->pAbbrev = pAbbrev;
  pDie->pUnit = pUnit;
  *ppDie = pDie;
  return 0;
}

// Reads one DIE whose abbreviation code was read at DieOffset; *pOffset moves past it.
I32 _ReadDie(DWARF_DEBUG* pDebug, DWARF_SECTION* pSection, DWARF_UNIT* pUnit, I32 OffsetSize,
             U64 DieOffset, U64 Code, U64* pOffset, DWARF_DIE** ppDie, DWARF_DIE** ppSpare,
             DWARF_ERROR* pError) {
  if (pUnit->pDebug == nullptr) {
    return _dwarf_report_error(pDebug, pError, DWARF_ERR_ARGUMENT, "_dwarf_die_parse",
                               LOC_PARSE_NO_HANDLE);
  }
  DWARF_ABBREV* pAbbrev = nullptr;
  // Comes before the record is made, because the abbreviation's attribute count decides how much
  // slot room is needed.
  I32 Result = _dwarf_abbrev_find(pUnit, Code, &pAbbrev, pError, pDebug);
  if (Result != 0) return Result;
  DWARF_DIE* pDie = nullptr;
  Result = _CreateDie(pUnit, (U32)DieOffset, pAbbrev, &pDie, ppSpare, pError);
  if (Result != 0) return Result;
  Result = _ReadAttrs(pDebug, pSection, pUnit, OffsetSize, pOffset, pDie, pError);
  if (Result != 0) {
    // Frees the half-read record, which may have been the spare, so after an error the caller has
    // neither a DIE nor a spare to release.
    _dwarf_die_free(pDie);
    return Result;
  }
  // The attribute values end here, so this is the first child when the DIE has children, otherwise
  // whatever follows it in the same list.
  pDie->NextOffset = *pOffset;
  *ppDie = pDie;
  return 0;
}

// The DIE at Offset within [Offset, End) (see _dwarf_die_parse).
I32 _ParseDie(DWARF_DEBUG* pDebug, DWARF_SECTION* pSection, DWARF_UNIT* pUnit, I32 OffsetSize,
              U64 Offset, U64 EndOffset, DWARF_DIE** ppDie, I32 SearchSibling, DWARF_DIE** ppSpare,
              DWARF_ERROR* pError) {
  if (pDebug == nullptr || pSection == nullptr || pUnit == nullptr || ppDie == nullptr) {
    return _dwarf_report_error(pDebug, pError, DWARF_ERR_ARGUMENT, "_dwarf_die_parse",
                               LOC_PARSE_ARGUMENT);
  }
  // A unit end beyond the section is cut back to the section's size, so no abbreviation code is
  // read past its bytes.
  U64 End = EndOffset < pSection->Size ? EndOffset : pSection->Size;
  // Number of child lists still open in a sibling search, which starts inside one. For A (with
  // children), B, 0, C, 0, D the level goes 2, 2, 1, 1, 0, and D is returned.
  I64 Level = 1;
  while (Offset < End) {
    U64 DieOffset = Offset;
    const U8* pData = pSection->pData;
    const U64 Code = _dwarf_read_uleb_at(pData, End, &Offset);
    if (Offset == DWARF_BAD_OFFSET) {
      return _dwarf_report_error(pDebug, pError, DWARF_ERR_UNIT_SIZE, "_dwarf_die_parse",
                                 LOC_PARSE_CODE);
    }
    if (Code == 0) {
      // A code of 0 closes a child list. Without a search it means no DIE here; at level 0 the
      // enclosing list ends too, so there is no sibling. Neither is reported as an error.
      if (Level == 0 || !SearchSibling) return -1;
      --Level;
      continue;
    }
    // Skipped DIEs are read in full as well, since the place of the next one is known only after
    // the attribute values have been decoded.
    DWARF_DIE* pDie = nullptr;
    I32 Result = _ReadDie(pDebug, pSection, pUnit, OffsetSize, DieOffset, Code, &Offset, &pDie,
                          ppSpare, pError);
    if (Result != 0) return Result;
    if (!SearchSibling || Level <= 0) {
      *ppDie = pDie;
      return 0;
    }
    // Has to come before the free, which takes pDie away.
    if (pDie->pAbbrev->HasChildren) ++Level;
    _dwarf_die_free(pDie);
  }
  // Reached when the range runs out, or was empty from the start; returned without a report.
  return DWARF_ERR_NO_ENTRY;
}

} // namespace

// The new DIE has room for the abbreviation's attributes, to be filled with _dwarf_die_append_slot
// and released with _dwarf_die_free.
I32 _dwarf_die_create(DWARF_UNIT* pUnit, U32 Offset, DWARF_ABBREV* pAbbrev, DWARF_DIE** ppDie,
                      DWARF_ERROR* pError) {
  return _CreateDie(pUnit, Offset, pAbbrev, ppDie, nullptr, pError);
}

// With SearchSibling set, Offset must be just past the parent's attributes, at its first child;
// the result is then the DIE after that child list.
I32 _dwarf_die_parse(DWARF_DEBUG* pDebug, DWARF_SECTION* pSection, DWARF_UNIT* pUnit,
                     I32 OffsetSize, U64 Offset, U64 EndOffset, DWARF_DIE** ppDie,
                     I32 SearchSibling, DWARF_ERROR* pError) {
  return _ParseDie(pDebug, pSection, pUnit, OffsetSize, Offset, EndOffset, ppDie, SearchSibling,
                   nullptr, pError);
}

// For walking many DIEs with few allocations: the caller puts a finished DIE in *ppSpare and the
// next call may reuse its block. A null unit gets zeros here and is turned down by _ParseDie.
I32 _dwarf_die_parse_reuse(DWARF_DEBUG* pDebug, DWARF_SECTION* pSection, DWARF_UNIT* pUnit,
                           U64 Offset, DWARF_DIE** ppDie, DWARF_DIE** ppSpare,
                           DWARF_ERROR* pError) {
  I32 OffsetSize = pUnit != nullptr ? pUnit->OffsetSize : 0;
  U64 End = pUnit != nullptr ? pUnit->NextOffset : 0;
  return _ParseDie(pDebug, pSection, pUnit, OffsetSize, Offset, End, ppDie, 0, ppSpare, pError);
}

DWARF_DIE* _dwarf_unit_die_parse(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit) {
  if (pDebug == nullptr || pUnit == nullptr) return nullptr;
  DWARF_SECTION* pSection = _dwarf_unit_section(pUnit);
  if (pSection == nullptr || pUnit->FirstDieOffset >= pUnit->NextOffset) return nullptr;
  DWARF_ERROR Error;
  DWARF_DIE* pDie = nullptr;
  // Failure shows only as null: the code and the Error record are dropped here.
  I32 Code = _dwarf_die_parse(pDebug, pSection, pUnit, pUnit->OffsetSize, pUnit->FirstDieOffset,
                              pUnit->NextOffset, &pDie, 0, &Error);
  return Code == 0 ? pDie : nullptr;
}

// pDie only supplies the unit and handle. Offset counts from the start of the section; at or past
// the unit's end, or on a closing 0, the result is null. The caller frees the DIE.
DWARF_DIE* _dwarf_die_at_offset(DWARF_DIE* pDie, U64 Offset) {
  if (pDie == nullptr || pDie->pUnit == nullptr || _dwarf_die_debug(pDie) == nullptr)
    return nullptr;
  DWARF_UNIT* pUnit = pDie->pUnit;
  DWARF_SECTION* pSection = _dwarf_unit_section(pUnit);
  if (pSection == nullptr) return nullptr;
  DWARF_ERROR Error;
  DWARF_DIE* pResult = nullptr;
  I32 Code = _dwarf_die_parse(_dwarf_die_debug(pDie), pSection, pUnit, pUnit->OffsetSize, Offset,
                              pUnit->NextOffset, &pResult, 0, &Error);
  return Code == 0 ? pResult : nullptr;
}

DWARF_DIE* _dwarf_die_copy(const DWARF_DIE* pDie) {
  if (pDie == nullptr) return nullptr;
  // The copy still points to the same unit and abbreviation as the source, so it must not outlive
  // them.
  return _CopyInto(pDie, malloc(_CopySize(pDie)), 0);
}

DWARF_DIE* _dwarf_die_copy_to(const DWARF_DIE* pDie, DWARF_ARENA* pArena) {
  if (pDie == nullptr) return nullptr;
  // Marked as arena memory, so _dwarf_die_free leaves it alone and it lives as long as the arena's
  // memory.
  return _CopyInto(pDie, _dwarf_arena_alloc(pArena, _CopySize(pDie)), 1);
}

DWARF_ATTR_SLOT* _dwarf_die_last_attr(const DWARF_DIE* pDie) {
  if (pDie == nullptr || pDie->NumSlots == 0) return nullptr;
  return &_dwarf_die_slots(pDie)[pDie->NumSlots - 1];
}

const DWARF_ATTR_SLOT* _dwarf_die_scan_slots(const DWARF_DIE* pDie, U32 Attr) {
  if (pDie == nullptr) return nullptr;
  // Every such code is stored as the same escape value, so each slot has to be resolved through
  // the abbreviation. Smaller codes are compared directly below.
  if (Attr >= DWARF_SLOT_ATTR_ESCAPE) { // kept as the escape: the abbreviation has the code
    for (U32 i = 0; i < pDie->NumSlots; ++i) {
      if (_dwarf_slot_attr(pDie, &_dwarf_die_slots(pDie)[i]) == Attr)
        return &_dwarf_die_slots(pDie)[i];
    }
    return nullptr;
  }
  for (U32 i = 0; i < pDie->NumSlots; ++i) {
    if (_dwarf_die_slots(pDie)[i].Attr == Attr) return &_dwarf_die_slots(pDie)[i];
  }
  return nullptr;
}

// The value is kept in the abbreviation, not in the slot. A result of 0 can be a real constant or
// mean that the slot or its definition was not found.
I64 _dwarf_die_implicit_const(const DWARF_DIE* pDie, const DWARF_ATTR_SLOT* pSlot) {
  if (pDie == nullptr || pDie->pAbbrev == nullptr || pSlot < _dwarf_die_slots(pDie) ||
      pSlot >= _dwarf_die_slots(pDie) + pDie->NumSlots) {
    return 0;
  }
  const DWARF_ATTRDEF* pDef = pDie->pAbbrev->pFirstAttrDef;
  // Slot i belongs to definition i, so the slot at index 3 takes three steps. This holds only
  // while slots are filled in definition order without gaps.
  for (U64 i = (U64)(pSlot - _dwarf_die_slots(pDie)); i > 0 && pDef != nullptr; --i)
    pDef = pDef->pNext;
  return pDef != nullptr ? pDef->ImplicitConst : 0;
}

U32 _dwarf_slot_attr(const DWARF_DIE* pDie, const DWARF_ATTR_SLOT* pSlot) {
  // The slot's position is what finds its definition, so a slot copied out of the DIE cannot be
  // resolved and gives back the escape value.
  if (pSlot->Attr != DWARF_SLOT_ATTR_ESCAPE || pDie == nullptr || pDie->pAbbrev == nullptr ||
      pSlot < _dwarf_die_slots(pDie) || pSlot >= _dwarf_die_slots(pDie) + pDie->NumSlots) {
    return pSlot->Attr;
  }
  const DWARF_ATTRDEF* pDef = pDie->pAbbrev->pFirstAttrDef;
  for (U64 i = (U64)(pSlot - _dwarf_die_slots(pDie)); i > 0 && pDef != nullptr; --i)
    pDef = pDef->pNext;
  return pDef != nullptr ? pDef->Attr : pSlot->Attr;
}

bool _dwarf_die_append_slot(DWARF_DIE* pDie, const DWARF_ATTR_SLOT& Slot) {
  // Slots share one block with the record, so growing would move the DIE under its holders. A full
  // DIE is left unchanged instead.
  if (pDie->NumSlots == pDie->SlotCapacity) return false;
  _dwarf_die_slots(pDie)[pDie->NumSlots++] = Slot;
  return true;
}

void _dwarf_die_free(DWARF_DIE* pDie) {
  // One free releases record and slots together.
  if (pDie != nullptr && !pDie->InArena) free(pDie);
}
