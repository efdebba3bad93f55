// SAMPLETABLE: the status bar's progress for a sample table and its rows for the painters.
#include "gui/windows/timeline/sampletable.h"

#include <climits>

#include "gui/widgets/CStatusBar.h"
#include "gui/windows/timeline/CTableWidget.h"

namespace {

// Saturates a 64-bit count for the int-based status bar: 3,000,000,000 becomes 2,147,483,647
// instead of wrapping to a negative number.
int _Clamp(U64 Value) {
  return Value > (U64)INT_MAX ? INT_MAX : (int)Value;
}
void _ProgressStart(U64 Min, U64 Max, const QString& Title) {
  CStatusBar::StartProgressCallback(_Clamp(Min), _Clamp(Max), Title);
}
void _ProgressStep(U64 Value) {
  CStatusBar::SetProgressValueCallback(_Clamp(Value));
}
void _ProgressEnd() {
  CStatusBar::EndProgressCallback();
}

} // namespace

void SAMPLETABLE_UseStatusBarProgress(CTableWidget* pTable) {
  pTable->SetProgressCallbacks(&_ProgressStart, &_ProgressStep, &_ProgressEnd);
}

I64 CSampleTableRows::GetSelectedRow() const {
  return m_pTable->GetSelectedRow();
}

void CSampleTableRows::SelectRow(I64 Row) {
  // RowCount() is the first invalid index, so an empty table rejects every row, and the -1 that
  // stands for no selection is rejected as well.
  if (Row < 0 || Row >= m_pTable->RowCount()) return;
  m_pTable->SelectRow(Row, true);
  m_pTable->ScrollToRow(Row);
}
