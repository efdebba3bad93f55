// Fuzz target: call frames. The CIEs and FDEs of ".debug_frame" are read, their instructions
// decoded, and each FDE's rule table made at its first, middle and last address.

#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "elf/dwarf/dwarf_frame.h"
#include "elf/elfp.h"
#include "tests/fuzz/fuzz_util.h"

namespace {

void _Decode(DWARF_DEBUG* pDebug, const U8* pInst, U64 Length) {
  DWARF_CFA_OP* paOps = nullptr;
  U64 NumOps = 0;
  // The operation array is freed only when decoding returns 0; after a failure paOps is left
  // alone.
  if (_dwarf_frame_decode_inst(pDebug, pInst, Length, &paOps, &NumOps) == 0) free(paOps);
}

void _ReadFde(DWARF_DEBUG* pDebug, DWARF_FDE** papFdes, DWARF_FDE* pFde) {
  _Decode(pDebug, pFde->pInst, pFde->InstLen);
  U64 Low = pFde->InitialLocation;
  // Offset of the range's last address; the zero check keeps an empty range from wrapping. With
  // Low 0x100 and a range of 0x20, the loop takes 0x100, 0x10F and 0x11F; an empty range gives Low
  // three times.
  U64 Last = pFde->AddressRange ? pFde->AddressRange - 1 : 0;
  for (U64 Pc : {Low, Low + Last / 2, Low + Last}) {
    DWARF_REGTABLE* pTable = nullptr;
    U64 RowPc = 0;
    _dwarf_frame_get_internal_table(pFde, Pc, &pTable, &RowPc);
    DWARF_FDE* pFound = nullptr;
    U64 FoundLow = 0;
    U64 FoundHigh = 0;
    // Searches the whole list, so overlapping ranges may yield an entry other than pFde; the
    // result is not compared.
    dwarf_get_fde_at_pc(papFdes, Pc, &pFound, &FoundLow, &FoundHigh);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  ELF_FILE* pFile = FUZZ_OpenDwarf(pData, Size);
  if (pFile == nullptr) return 0;
  DWARF_DEBUG* pDebug = pFile->pDwarf;
  DWARF_CIE** papCies = nullptr;
  DWARF_FDE** papFdes = nullptr;
  I64 NumCies = 0;
  I64 NumFdes = 0;
  if (dwarf_get_fde_list(pDebug, &papCies, &NumCies, &papFdes, &NumFdes) == DWARF_RES_OK) {
    for (I64 i = 0; i < NumCies; ++i) {
      _Decode(pDebug, papCies[i]->pInitialInst, papCies[i]->InitialInstLen);
    }
    for (I64 i = 0; i < NumFdes; ++i)
      _ReadFde(pDebug, papFdes, papFdes[i]);
  }
  // Comes after both loops because pDebug belongs to pFile, and also runs when the lists could not
  // be read.
  ELFP_Close(pFile);
  return 0;
}
