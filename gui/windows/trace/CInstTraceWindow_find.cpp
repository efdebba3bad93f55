// The trace window's side of the find results window's trace pages: the texts of a result's
// row and line, its timestamp, the place of its assembly code, and showing it in the view.
#include "core/coreif.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "gui/windows/source/CFindResultsWindow.h"
#include "gui/windows/trace/CFindInTraceDialog.h"
#include "gui/windows/trace/CInstTraceWindow.h"
#include "symbols/code.h"

namespace {

CInstTraceWindow* _Win() {
  return CInstTraceWindow::GetIfCreated();
}

QString _RowText(int Row) {
  return _Win() ? _Win()->GetItemText({Row, -1, 0}) : QString();
}

U64 _Addr(int Row, int Inst) {
  return _Win() ? _Win()->GetInstAddr(_Win()->GetRowInstIdx(Row) + Inst) : ~0ULL;
}

QString _LineText(int Row, int Inst) {
  return _Win() ? CInstTraceWindow::GetAddrLineText(_Addr(Row, Inst)) : QString();
}

QString _TimestampText(int Row, int Inst) {
  if (!_Win() || SYSVAR_GetInt(PREF_TIMESTAMP_FORMAT) == 0) return QString();
  return _Win()->GetInstTimestampText(_Win()->GetRowInstIdx(Row) + Inst - 1, true, nullptr);
}

// The assembly code of the line text: from its mnemonic, after the address, to the end of the
// instruction column; -1 when the line has none.
int _AsmColumn(int Row, int Inst, int* pLen) {
  *pLen = 0;
  if (!_Win()) return -1;
  const U64 Addr = _Addr(Row, Inst);
  const QString Line = CInstTraceWindow::GetInstLineText(Addr);
  const QString Mnemonic = StrConv::FirstWord(CODE_GetInstText(Addr));
  const int AddrSize = Core::Info.CodeAddrSize != 0 ? (int)Core::Info.CodeAddrSize : 4;
  const int Start = Mnemonic.isEmpty() ? -1 : (int)Line.indexOf(Mnemonic, 2 * AddrSize);
  if (Start < 0) return -1;
  int End = (int)Line.size();
  while (End > Start && Line[End - 1] == QLatin1Char(' '))
    End--;
  *pLen = End - Start;
  return Start;
}

void _SelectItemText(TRIPLE Item, int MatchLen) {
  if (_Win()) _Win()->SelectItemText(Item, MatchLen);
}

const FIND_TRACE_SOURCE _Source = {_RowText, _LineText, _TimestampText, _AsmColumn,
                                   _SelectItemText};

} // namespace

void CInstTraceWindow::_InstallFindSource(bool Install) {
  if (Install)
    CFindResultsWindow::SetTraceSource(&_Source);
  else if (CFindResultsWindow::GetTraceSource() == &_Source)
    CFindResultsWindow::SetTraceSource(nullptr);
}

// The results' rows and lines are positions in the view, which new data or a reset move; a
// running Find All stops first and the pages go when it has returned.
void CInstTraceWindow::_RemoveFindResults() {
  CFindInTraceDialog::OnTraceChanged();
}
