// Values read by the size rule of their form's row.

#include "elf/dwarf/dwarf_formval.h"

namespace {

// A fixed-size value: decoded when asked for and up to 8 bytes, else only read past.
U64 _ReadFixed(CURSOR* pCur, DWARF_READ_CURSOR_FUNC* pfRead, U32 Size, bool Want) {
  if (Want && Size <= 8) return pfRead(pCur, Size);
  CURSOR_Skip(pCur, Size);
  return 0;
}

} // namespace

U64 _dwarf_form_block_length(CURSOR* pCur, DWARF_READ_CURSOR_FUNC* pfRead, U8 Size) {
  return Size ? pfRead(pCur, Size) : _dwarf_read_uleb_cursor(pCur);
}

void _dwarf_form_read_value(CURSOR* pCur, DWARF_READ_CURSOR_FUNC* pfRead,
                            const DWARF_FORM_SIZES& Sizes, const DWARF_FORM_INFO& Info,
                            U64* pValue) {
  bool Want = pValue != nullptr;
  U64 v = 0;
  switch (Info.Rule) {
  case DWARF_FR_FIXED:
  case DWARF_FR_ADDR:
  case DWARF_FR_OFFSET:
  case DWARF_FR_REF_ADDR:
    v = _ReadFixed(pCur, pfRead, _dwarf_form_fixed_size(Sizes, Info), Want);
    break;
  case DWARF_FR_ULEB:
    v = _dwarf_read_uleb_cursor(pCur);
    break;
  case DWARF_FR_SLEB:
    v = (U64)_dwarf_read_sleb_cursor(pCur);
    break;
  case DWARF_FR_BLOCK:
    CURSOR_Skip(pCur, _dwarf_form_block_length(pCur, pfRead, Info.Size));
    break;
  case DWARF_FR_STRING:
    CURSOR_Text(pCur);
    break;
  case DWARF_FR_NONE:
    v = Info.Class == DWARF_FC_FLAG ? 1 : 0;
    break;
  default:
    break;
  }
  if (Want) *pValue = v;
}
