// Helpers shared by the location-list and range-list readers: DWARF 5 contribution headers,
// offset-indexed list caches and unit base addresses.

#include "elf/dwarf/dwarf_lists_priv.h"

#include <cstdlib>

#include "elf/dwarf/dwarf.h"

namespace {

// The code here turns a section offset into a decoded DWARF 5 list and keeps lists already built
// in a hash table. A reader finds the contribution holding the offset, reads its header, resolves
// the offset to the start of a list, then decodes entry operands through a cursor that ends with
// the contribution. The header and entry helpers report nothing themselves: they return the error
// code the caller passed in. The cache helpers work on a table the caller owns and tie it to one
// handle and one section.
const U64 LENGTH_64BIT = 0xFFFFFFFFull;    // announces the 64-bit format
const U64 LENGTH_RESERVED = 0xFFFFFFF0ull; // first reserved unit length

// Reads a unit length at *pOffset: the length, its field size in *pFieldSize (4 or 12).
// False for a reserved value or a field that does not fit.
bool _ReadUnitLength(const DWARF_DEBUG* pDebug, const DWARF_SECTION* pSection, U64* pOffset,
                     U64* pLength, U32* pFieldSize) {
  U64 Size = _dwarf_section_size(pSection);
  U64 Length = pDebug->pfRead(pSection->pData, Size, pOffset, 4);
  *pFieldSize = 4;
  // This test must come first, because 0xFFFFFFFF also lies in the reserved range refused below.
  if (Length == LENGTH_64BIT) {
    Length = pDebug->pfRead(pSection->pData, Size, pOffset, 8);
    *pFieldSize = 12;
  } else if (Length >= LENGTH_RESERVED) {
    return false;
  }
  *pLength = Length;
  return *pOffset != DWARF_BAD_OFFSET;
}

// The address an attribute holds: addr as stored, the addrx forms resolved, a constant as is.
bool _AddressValue(const DWARF_ATTR* pAttr, U64* pValue) {
  U32 Form = pAttr->Form;
  if (_dwarf_form_is_address(Form)) {
    *pValue = Form == DW_FORM_addr ? pAttr->Value0.u : pAttr->Value1.u;
    return true;
  }
  // Signed constants are refused, and so are unsigned forms of another class, whose number is no
  // address.
  if (!_dwarf_form_is_unsigned(Form) || _dwarf_form_info(Form).Class != DWARF_FC_CONSTANT) {
    return false;
  }
  *pValue = pAttr->Value0.u;
  return true;
}

} // namespace

U64 _dwarf_section_size(const DWARF_SECTION* pSection) {
  return (pSection == nullptr || pSection->pData == nullptr) ? 0 : pSection->Size;
}

void _dwarf_section_cursor(const DWARF_SECTION* pSection, U64 Offset, U64 End, CURSOR* pCur) {
  U64 Size = _dwarf_section_size(pSection);
  // End is clipped before Offset, so End - Offset cannot wrap. With 100 bytes, Offset 120 and End
  // 200 both become 100, which gives an empty cursor.
  if (End > Size) End = Size;
  if (Offset > End) Offset = End;
  CURSOR_Init(pCur, Size ? pSection->pData + Offset : nullptr, End - Offset);
}

U64 _dwarf_cursor_offset(const DWARF_SECTION* pSection, const CURSOR* pCur) {
  return pCur->pPos != nullptr ? (U64)(pCur->pPos - pSection->pData) : 0;
}

I32 _dwarf_listhdr_find(const DWARF_DEBUG* pDebug, const DWARF_SECTION* pSection, U64 Offset,
                        U64* pHeaderOffset, I32 Code, U64 From) {
  U64 Size = _dwarf_section_size(pSection);
  if (pDebug == nullptr || Offset >= Size) return Code;
  // A From past Offset would skip the contribution sought, so the walk then restarts at 0.
  U64 Pos = From <= Offset ? From : 0;
  for (;;) {
    U64 Next = Pos;
    U64 Length = 0;
    U32 FieldSize = 0;
    if (!_ReadUnitLength(pDebug, pSection, &Next, &Length, &FieldSize)) return Code;
    // Not an error here: Pos still names this contribution, and _dwarf_listhdr_read refuses it by
    // the same test.
    if (Length > Size - Next) break; // the last contribution runs past the section
    Next += Length;
    // Next is the start of the following contribution. With a 4-byte length field holding 0x1C at
    // 0, Next is 0x20: offset 0x1F stays with the first, while 0x25 moves on to 0x20. Even a zero
    // length advances by the field size, so the walk ends.
    if (Next > Offset || Next >= Size) break;
    Pos = Next;
  }
  *pHeaderOffset = Pos;
  return 0;
}

I32 _dwarf_listhdr_read(const DWARF_DEBUG* pDebug, const DWARF_SECTION* pSection, U64 HeaderOffset,
                        DWARF_LISTHDR* pHdr, I32 Code) {
  U64 Size = _dwarf_section_size(pSection);
  U64 Pos = HeaderOffset;
  U64 Length = 0;
  U32 FieldSize = 0;
  if (!_ReadUnitLength(pDebug, pSection, &Pos, &Length, &FieldSize)) return Code;
  // Checked by subtraction before the sum is formed, so a huge Length cannot wrap End.
  if (Length > Size - Pos) return Code;
  pHdr->Offset = HeaderOffset;
  pHdr->End = Pos + Length;
  pHdr->OffsetSize = FieldSize == 4 ? 4 : 8;
  // From here reads are bounded by the contribution's End, so a short one fails instead of taking
  // bytes from its neighbour.
  pHdr->Version = (U16)pDebug->pfRead(pSection->pData, pHdr->End, &Pos, 2);
  pHdr->AddressSize = (U8)pDebug->pfRead(pSection->pData, pHdr->End, &Pos, 1);
  pHdr->SegSelectorSize = (U8)pDebug->pfRead(pSection->pData, pHdr->End, &Pos, 1);
  pHdr->OffsetEntryCount = (U32)pDebug->pfRead(pSection->pData, pHdr->End, &Pos, 4);
  // One test covers the reads above, which relies on Pos staying at DWARF_BAD_OFFSET once a read
  // has failed.
  if (Pos == DWARF_BAD_OFFSET || pHdr->Version != 5) return Code;
  if (pHdr->AddressSize != 2 && pHdr->AddressSize != 4 && pHdr->AddressSize != 8) return Code;
  // For a contribution at 0 this is 12 in the 32-bit format (4+2+1+1+4) and 20 in the 64-bit one.
  pHdr->EntriesStart = Pos;
  return 0;
}

I32 _dwarf_listhdr_list_start(const DWARF_DEBUG* pDebug, const DWARF_SECTION* pSection,
                              const DWARF_LISTHDR* pHdr, U64 Offset, U64* pStart, I32 Code) {
  // Widened to 64 bits first, since a large entry count times 8 would overflow 32 bits.
  U64 ArrayEnd = pHdr->EntriesStart + (U64)pHdr->OffsetEntryCount * pHdr->OffsetSize;
  U64 Start = Offset;
  // With EntriesStart 12 and two 4-byte entries, ArrayEnd is 20. Offset 16 reads the second entry,
  // and a value of 8 there gives start 20.
  if (Offset >= pHdr->EntriesStart && Offset < ArrayEnd) {
    U64 Pos = Offset;
    U64 Value = pDebug->pfRead(pSection->pData, pHdr->End, &Pos, pHdr->OffsetSize);
    if (Pos == DWARF_BAD_OFFSET || Value > pHdr->End - pHdr->EntriesStart) return Code;
    Start = pHdr->EntriesStart + Value;
  }
  // Also catches an offset inside the header and an array that fills the contribution. Start equal
  // to End is refused because even an empty list needs its end byte.
  if (Start < ArrayEnd || Start >= pHdr->End) return Code;
  *pStart = Start;
  return 0;
}

// ---- Entries -----------------------------------------------------------------------------------

namespace {

// The address at a ".debug_addr" index read from the cursor; a failed look-up is kept in the
// entry.
U64 _ReadAddrx(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, CURSOR* pCur, DWARF_LISTENTRY* pEntry) {
  U64 Index = _dwarf_read_uleb_cursor(pCur);
  U64 Addr = 0;
  // The index is consumed before this test, so the cursor stays in step after a failed look-up.
  // The first failure's code is kept and later look-ups of the entry are skipped.
  if (pCur->Error || pEntry->LookupCode != 0) return 0;
  pEntry->LookupCode = _dwarf_read_addridx_dot_debug_addr(pDebug, pUnit, Index, &Addr);
  return Addr;
}

} // namespace

I32 _dwarf_listentry_read(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, const DWARF_LISTHDR& Hdr,
                          DWARF_LE_KIND Kind, CURSOR* pCur, DWARF_LISTENTRY* pEntry, I32 Code) {
  DWARF_READ_CURSOR_FUNC* pfRead = pDebug->pfDecode;
  U32 AddrSize = Hdr.AddressSize;
  U64 Max = _dwarf_max_address(AddrSize);
  *pEntry = DWARF_LISTENTRY{};
  switch (Kind) {
  case DWARF_LE_END:
    break;
  case DWARF_LE_BASE_ADDRESSX:
    pEntry->Low = _ReadAddrx(pDebug, pUnit, pCur, pEntry);
    break;
  case DWARF_LE_STARTX_ENDX:
    pEntry->Low = _ReadAddrx(pDebug, pUnit, pCur, pEntry);
    pEntry->High = _ReadAddrx(pDebug, pUnit, pCur, pEntry);
    break;
  case DWARF_LE_STARTX_LENGTH:
    pEntry->Low = _ReadAddrx(pDebug, pUnit, pCur, pEntry);
    // The sum wraps at the address size: with 4-byte addresses, 0xFFFFFFF0 + 0x20 gives 0x10.
    pEntry->High = (pEntry->Low + _dwarf_read_uleb_cursor(pCur)) & Max;
    break;
  case DWARF_LE_OFFSET_PAIR:
  case DWARF_LE_VIEW_PAIR:
    // Left as raw offsets; adding the base address is the caller's task.
    pEntry->Low = _dwarf_read_uleb_cursor(pCur);
    pEntry->High = _dwarf_read_uleb_cursor(pCur);
    break;
  case DWARF_LE_DEFAULT_LOCATION:
    pEntry->High = Max;
    break;
  case DWARF_LE_BASE_ADDRESS:
    pEntry->Low = pfRead(pCur, AddrSize);
    break;
  case DWARF_LE_START_END:
    pEntry->Low = pfRead(pCur, AddrSize);
    pEntry->High = pfRead(pCur, AddrSize);
    break;
  case DWARF_LE_START_LENGTH:
    pEntry->Low = pfRead(pCur, AddrSize);
    pEntry->High = (pEntry->Low + _dwarf_read_uleb_cursor(pCur)) & Max;
    break;
  default:
    return Code; // an unknown kind cannot be read past
  }
  // Only operands that do not fit fail here. A failed address look-up still returns 0, so callers
  // must check LookupCode too.
  return pCur->Error ? Code : 0;
}

// ---- Caches -------------------------------------------------------------------------------------

namespace {

// Must be a power of two, since probing masks with Capacity - 1; doubling keeps it so.
const U64 LISTCACHE_MIN = 256; // slots of a new cache

// The slot of a section offset, or the free slot where it belongs (a table is at most half
// full).
DWARF_LISTCACHE_SLOT* _CacheProbe(DWARF_LISTCACHE_SLOT* paSlots, U64 Capacity, U64 Offset) {
  // The + 1 keeps offset 0 distinct from a free slot, whose key is 0.
  const U64 Key = Offset + 1, Mask = Capacity - 1;
  // Probing steps to the next slot and wraps at the end. It stops only at a match or a free slot,
  // so a full table would loop forever.
  for (U64 i = (Key * 0x9E3779B97F4A7C15ull >> 32) & Mask;; i = (i + 1) & Mask) {
    if (paSlots[i].Key == Key || paSlots[i].Key == 0) return &paSlots[i];
  }
}

// Makes the table with Capacity slots and moves the stored lists into it; false without memory.
bool _CacheResize(DWARF_LISTCACHE* pCache, U64 Capacity) {
  DWARF_LISTCACHE_SLOT* paNew =
      (DWARF_LISTCACHE_SLOT*)calloc(Capacity, sizeof(DWARF_LISTCACHE_SLOT));
  // The old table is still in place, so a failed growth loses no list.
  if (paNew == nullptr) return false;
  for (U64 i = 0; i < pCache->Capacity; ++i) {
    const DWARF_LISTCACHE_SLOT& Old = pCache->paSlots[i];
    // Each list is probed afresh because its slot depends on the capacity. The - 1 turns the key
    // back into the offset _CacheProbe expects.
    if (Old.Key != 0) *_CacheProbe(paNew, Capacity, Old.Key - 1) = Old;
  }
  free(pCache->paSlots);
  pCache->paSlots = paNew;
  pCache->Capacity = Capacity;
  return true;
}

} // namespace

bool _dwarf_listcache_holds(const DWARF_LISTCACHE* pCache, const DWARF_DEBUG* pDebug,
                            const DWARF_SECTION* pSection) {
  return pCache->paSlots != nullptr && pCache->pOwner == pDebug && pSection != nullptr &&
         pCache->pData == pSection->pData && pCache->Size == _dwarf_section_size(pSection);
}

void* _dwarf_listcache_get(DWARF_LISTCACHE* pCache, const DWARF_DEBUG* pDebug,
                           const DWARF_SECTION* pSection, U64 Offset) {
  if (pCache->paSlots == nullptr) return nullptr;
  if (!_dwarf_listcache_holds(pCache, pDebug, pSection)) {
    _dwarf_listcache_reset(pCache);
    return nullptr;
  }
  // Besides bounding the offset, this keeps out the all-ones value, whose key would wrap to 0 and
  // match a free slot.
  if (Offset >= pCache->Size) return nullptr;
  // A free slot comes from calloc with a null pList, so a miss returns null.
  return _CacheProbe(pCache->paSlots, pCache->Capacity, Offset)->pList;
}

I32 _dwarf_listcache_put(DWARF_LISTCACHE* pCache, DWARF_DEBUG* pDebug,
                         const DWARF_SECTION* pSection, U64 Offset, void* pList,
                         const char* sOperation) {
  U64 Size = _dwarf_section_size(pSection);
  if (Offset >= Size) return 0;
  _dwarf_listcache_get(pCache, pDebug, pSection, Offset); // empties a cache of another section
  if (pCache->paSlots == nullptr) {
    if (!_CacheResize(pCache, LISTCACHE_MIN)) {
      return _dwarf_report_error(pDebug, nullptr, DWARF_ERR_MEMORY, sOperation, 0);
    }
    pCache->pOwner = pDebug;
    pCache->pData = pSection->pData;
    pCache->Size = Size;
    pCache->NumLists = 0;
  }
  DWARF_LISTCACHE_SLOT* pSlot = _CacheProbe(pCache->paSlots, pCache->Capacity, Offset);
  // A key already present means the offset was stored before: its list is replaced and the count
  // stays.
  if (pSlot->Key == 0) {
    // Growth comes before the key is written, keeping the table at most half full: the 129th list
    // in 256 slots (258 > 256) doubles it to 512.
    if ((pCache->NumLists + 1) * 2 > pCache->Capacity) {
      if (!_CacheResize(pCache, pCache->Capacity * 2)) {
        return _dwarf_report_error(pDebug, nullptr, DWARF_ERR_MEMORY, sOperation, 0);
      }
      // The resize freed the table pSlot pointed into, so the slot must be found again.
      pSlot = _CacheProbe(pCache->paSlots, pCache->Capacity, Offset);
    }
    pSlot->Key = Offset + 1;
    ++pCache->NumLists;
  }
  pSlot->pList = pList;
  return 0;
}

void _dwarf_listcache_reset(DWARF_LISTCACHE* pCache) {
  free(pCache->paSlots);
  *pCache = DWARF_LISTCACHE{};
}

// ---- Unit base address --------------------------------------------------------------------------

bool _dwarf_unit_base_address(DWARF_UNIT* pUnit, U64* pBase) {
  // On false, *pBase is left as it was, so callers set their default beforehand.
  if (pUnit == nullptr || pUnit->pDebug == nullptr) return false;
  DWARF_DIE* pDie = _dwarf_unit_die_parse(pUnit->pDebug, pUnit);
  if (pDie == nullptr) return false;
  bool Found = false;
  const DWARF_ATTR_SLOT* pSlot = _dwarf_die_find_slot(pDie, DW_AT_low_pc);
  if (pSlot != nullptr) {
    DWARF_ERROR Error; // quiet: a unit without a readable base has none
    U64 Offset = pSlot->Offset;
    DWARF_ATTR* pAttr =
        _dwarf_attr_create(pUnit->pDebug, _dwarf_unit_section(pUnit), &Offset, pUnit->OffsetSize,
                           pUnit, pDie, pSlot, pSlot->Form, 0, &Error);
    // The number is copied out before the attribute and the DIE are freed; both are created anew
    // on each call.
    if (pAttr != nullptr) Found = _AddressValue(pAttr, pBase);
    free(pAttr);
  }
  _dwarf_die_free(pDie);
  return Found;
}

U64 _dwarf_max_address(U32 AddressSize) {
  return AddressSize == 4 ? 0xFFFFFFFFull : AddressSize == 2 ? 0xFFFFull : ~0ull;
}
