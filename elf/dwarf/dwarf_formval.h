// Values read by the size rule of their form's row in the form list (dwarf_codes.h): the one
// reader that the attribute reader and the line header share for forms whose value is a number
// or is only read past.
#pragma once

#include "elf/dwarf/dwarf_codes.h"
#include "elf/dwarf/dwarf_reader.h"

// The sizes that the rules of one unit depend on.
struct DWARF_FORM_SIZES {
  U32 AddressSize; // DWARF_FR_ADDR
  U32 OffsetSize;  // DWARF_FR_OFFSET: 4, or 8 in the 64-bit format
  U32 RefAddrSize; // DWARF_FR_REF_ADDR
};

const U32 DWARF_FORM_SIZE_VARIES = ~0u; // see _dwarf_form_fixed_size

// Bytes of every value of a form under a unit's sizes; DWARF_FORM_SIZE_VARIES when each value
// tells its own (LEB128 numbers, blocks, texts) and for the rules INVALID and INDIRECT.
inline U32 _dwarf_form_fixed_size(const DWARF_FORM_SIZES& Sizes, const DWARF_FORM_INFO& Info) {
  switch (Info.Rule) {
  case DWARF_FR_FIXED:
    return Info.Size;
  case DWARF_FR_ADDR:
    return Sizes.AddressSize;
  case DWARF_FR_OFFSET:
    return Sizes.OffsetSize;
  case DWARF_FR_REF_ADDR:
    return Sizes.RefAddrSize;
  case DWARF_FR_NONE:
    return 0;
  default:
    return DWARF_FORM_SIZE_VARIES;
  }
}

// The length of a block: Size bytes in the reader's byte order, or ULEB128 when Size is 0.
U64 _dwarf_form_block_length(CURSOR* pCur, DWARF_READ_CURSOR_FUNC* pfRead, U8 Size);

// Reads a value by the rule of Info (any rule but INVALID and INDIRECT) and moves the cursor past
// it. *pValue, when pValue is given, receives the number of a fixed-size value of up to 8
// bytes, an address, an offset or a LEB128 number (a signed one as its two's complement), 1 for
// a form of the flag class without bytes, and 0 for what is only read past (blocks, texts,
// 16-byte constants, other forms without bytes). A value that does not fit fails the cursor.
void _dwarf_form_read_value(CURSOR* pCur, DWARF_READ_CURSOR_FUNC* pfRead,
                            const DWARF_FORM_SIZES& Sizes, const DWARF_FORM_INFO& Info,
                            U64* pValue);
