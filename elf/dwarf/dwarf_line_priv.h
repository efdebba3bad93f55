// Shared helpers of the line table modules (header and tables, program); not for other callers.
#pragma once

#include "core/types.h"
#include "elf/dwarf/dwarf_line.h"
#include "elf/dwarf/dwarf_reader.h"

// Reads one file entry of the version 2 to 4 form (name, then ULEB128 directory index,
// modification time and size) into a new record: 0, DWARF_ERR_MEMORY, or DWARF_ERR_LINE_SIZE
// when it does not fit.
I32 _dwarf_lineno_read_file(CURSOR* pCur, DWARF_LINEFILE** ppFile);
// Checks the entry's directory index against the table (DWARF_ERR_LINE_DIR), makes its full
// path (DWARF_ERR_MEMORY) and appends it to the file list: 0. The table owns the entry afterwards,
// also on failure.
I32 _dwarf_lineno_append_file(DWARF_LINEINFO* pInfo, DWARF_LINEFILE* pFile,
                              const DWARF_LINE_SRC* pSrc);
// Frees one file entry with its full path.
void _dwarf_lineno_free_file(DWARF_LINEFILE* pFile);

// Decodes the program in the cursor (up to its end) op by op, running each, which appends
// rows (and the files of DW_LNE_define_file) to the table: 0, DWARF_ERR_MEMORY,
// DWARF_ERR_LINE_SIZE or DWARF_ERR_LINE_DIR. A decoding error wins over a running error.
I32 _dwarf_lineno_run_program(DWARF_LINEINFO* pInfo, const DWARF_LINE_SRC* pSrc, CURSOR* pCur);
// Frees the row blocks and the wide list of a table.
void _dwarf_lineno_free_rows(DWARF_LINEINFO* pInfo);
