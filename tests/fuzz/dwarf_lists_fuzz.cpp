// Fuzz target: range and location lists. Every list that a DIE's DW_AT_ranges or location
// attribute names is read (a location block as its one expression), and every operation of
// every location description is visited. Every other attribute is offered to the location
// reader too, which refuses what is not a location.

#include <cstdint>
#include <cstdlib>

#include "elf/dwarf/dwarf_loc.h"
#include "elf/dwarf/dwarf_ranges.h"
#include "elf/elfp.h"
#include "tests/fuzz/fuzz_util.h"

namespace {

volatile U64 _Sink; // where visited values go

void _ReadRanges(DWARF_DEBUG* pDebug, DWARF_ATTR* pAttr) {
  U64 Offset = pAttr->Form == DW_FORM_rnglistx ? pAttr->Value1.u : pAttr->Value0.u;
  DWARF_RANGE* paRanges = nullptr;
  U64 Count = 0;
  if (_dwarf_get_ranges(pDebug, pAttr->pDie->pUnit, Offset, &paRanges, &Count, nullptr) != 0) {
    return;
  }
  for (U64 i = 0; i < Count; ++i)
    _Sink += paRanges[i].Value1 + paRanges[i].Value2;
}

void _ReadLocations(DWARF_ATTR* pAttr) {
  DWARF_LOCDESC** papDescs = nullptr;
  I64 Count = 0;
  if (dwarf_loclist_n(pAttr, &papDescs, &Count) == DWARF_RES_OK) {
    for (I64 i = 0; i < Count; ++i) {
      const DWARF_LOCDESC* pDesc = papDescs[i];
      _Sink += pDesc->LowPC + pDesc->HighPC;
      for (U16 j = 0; j < pDesc->NumOps; ++j)
        _Sink += pDesc->paOps[j].Operand1;
    }
  }
  _dwarf_locdesc_free(pAttr->pLocDesc); // a block's own description
}

void _ReadLists(DWARF_DIE* pDie, const DWARF_DIE*, void*) {
  for (const DWARF_ATTR_SLOT* pSlot = _dwarf_die_slots(pDie);
       pSlot != _dwarf_die_slots(pDie) + pDie->NumSlots; ++pSlot) {
    DWARF_ATTR* pAttr = _dwarf_attr_decode(pDie, pSlot);
    if (pAttr == nullptr) continue;
    if (pSlot->Attr == DW_AT_ranges) {
      _ReadRanges(_dwarf_die_debug(pDie), pAttr);
    } else {
      _ReadLocations(pAttr);
    }
    free(pAttr);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  ELF_FILE* pFile = FUZZ_OpenDwarf(pData, Size);
  if (pFile == nullptr) return 0;
  DWARF_DEBUG* pDebug = pFile->pDwarf;
  FUZZ_WalkDies(pDebug, _ReadLists, nullptr);
  ELFP_Close(pFile);
  return 0;
}
