// Fuzz target: a table header's layout line as the per-user file gives it. The first byte
// picks how many of eight named columns the table has (low nibble) and whether it stores its
// visible columns (bit 4); the second which columns are withheld; the rest is the line. A line
// read is checked (only offered columns of the table, widths never below the narrow width),
// written again and read back to the same columns and sort indicator.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "gui/framework/tablelayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  if (Size < 2) return 0;
  static const char* const _apName[] = {"Name", "Value",    "Address",  "Size",
                                        "Type", "Location", "Function", "Count"};
  TABLE_LAYOUT_COLUMNS Columns;
  Columns.TableKey = "Watched Data 1";
  Columns.StoreVisibleColumns = (pData[0] & 0x10) == 0;
  const int NumColumns = (pData[0] & 0x0F) % 9;
  for (int i = 0; i < NumColumns; ++i) {
    Columns.asName << _apName[i];
    Columns.Available << ((pData[1] >> i & 1) == 0);
  }
  const QString Line = QString::fromUtf8((const char*)pData + 2, (qsizetype)(Size - 2));
  TABLE_HEADER_LAYOUT Layout;
  memset(&Layout, 0x5A, sizeof(Layout));
  const TABLE_HEADER_LAYOUT Untouched = Layout;
  if (!TABLELAYOUT_ParseLine(Line, Columns, &Layout)) {
    // Refused: untouched (another table) or all zero.
    TABLE_HEADER_LAYOUT Zero;
    memset(&Zero, 0, sizeof(Zero));
    if (memcmp(&Layout, &Untouched, sizeof(Layout)) != 0 && memcmp(&Layout, &Zero, sizeof(Zero)))
      abort();
    return 0;
  }
  if (!TABLELAYOUT_IsValid(Layout, NumColumns)) abort();
  if (Layout.NumVisible > TABLE_HEADER_MAX_COLUMNS) abort();
  if (Layout.SortColumn < -1 || Layout.SortColumn >= NumColumns) abort();
  QStringList asVisible;
  QList<int> Widths;
  for (int i = 0; i < Layout.NumVisible; ++i) {
    const int Column = Layout.aVisible[i];
    if (Columns.StoreVisibleColumns && !Columns.Available[Column]) abort();
    if (Layout.aWidth[i] != 0 && Layout.aWidth[i] < 27) abort();
    asVisible << Columns.asName[Column];
    Widths << Layout.aWidth[i];
  }
  const QString SortName =
      Layout.SortColumn < 0 ? QString() : Columns.asName.value(Layout.SortColumn);
  const QString Again =
      TABLELAYOUT_FormatLine(Columns.TableKey, SortName, Layout.SortOrder == 0, asVisible, Widths);
  TABLE_HEADER_LAYOUT Back;
  if (!TABLELAYOUT_ParseLine(Again, Columns, &Back)) abort();
  if (Back.NumVisible != Layout.NumVisible || Back.SortOrder != Layout.SortOrder) abort();
  if (memcmp(Back.aVisible, Layout.aVisible, sizeof(I32) * (size_t)Layout.NumVisible)) abort();
  if (Back.SortColumn != Layout.SortColumn) abort();
  return 0;
}
