// DWARF_ERROR: the error record that the DWARF library hands to its error handler.
#pragma once

#include "core/types.h"

struct DWARF_ERROR {
  I32 Code;              // library error code 1..42, or 0 (then ElfCode holds the code)
  I32 ElfCode;           // ELF error code; always 0
  const char* sOperation; // name of the reporting operation
  I32 Location;          // number of the reporting place within the operation
  char acMsg[1024];      // message buffer; left empty
};
