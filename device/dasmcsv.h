// DASMCSV: the disassembly export's CSV table. One header row, then one row per instruction
// or data item of each address range (ranges apart by an empty line): running number, address,
// encoding, length, mapping-symbol type, opcode, operands, label and source line, the last two
// only where they change. A range is cut after DASMCSV_MAX_ROWS rows; the next range follows.
#pragma once

#include <QByteArray>
#include <QList>

#include "core/types.h"

// One range of the export.
struct DASMCSV_RANGE {
  U64 Start; // first address; all ones: skipped
  U64 Size;  // bytes; a range of start and size 0 is skipped
};

// The most rows one range writes.
constexpr U32 DASMCSV_MAX_ROWS = 30000;

// The header row, as the table's first line.
extern const char* const DASMCSV_HEADER;

// Progress: the bytes of all ranges written so far. Called after every row.
typedef void DASMCSV_PROGRESS_FUNC(U64 Done, void* pUser);

// The table of the ranges (in list order) as UTF-8 text.
QByteArray DASMCSV_MakeTable(const QList<DASMCSV_RANGE>& Ranges, DASMCSV_PROGRESS_FUNC* pfProgress,
                             void* pUser);
