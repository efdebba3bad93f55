// SAMPLETABLE: what the sample windows share about their sample table (CTableWidget): export
// progress shown through the status bar, and the table as a plot painter's Up and Down keys
// see it. GUI thread only.
#pragma once

#include "core/types.h"
#include "gui/windows/timeline/plotpane.h"

class CTableWidget;

// The export of the table reports its progress through the status bar's progress callbacks.
void SAMPLETABLE_UseStatusBarProgress(CTableWidget* pTable);

// A sample table for a painter's row keys: rows outside the table are ignored.
class CSampleTableRows : public CPlotSampleTable {
public:
  explicit CSampleTableRows(CTableWidget* pTable) : m_pTable(pTable) {}
  I64 GetSelectedRow() const override;
  void SelectRow(I64 Row) override;

private:
  CTableWidget* m_pTable;
};
