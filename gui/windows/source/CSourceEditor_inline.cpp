// The source editor's inline disassembly rows: pending expansion requests, expanding and
// collapsing source lines, the per-file expansion history and addresses to rows.
#include <algorithm>

#include "core/instinfo.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "gui/windows/disassembly/CDisassemblyWindow.h"
#include "gui/windows/source/CSourceEditor.h"
#include "symbols/symdb.h"

namespace {

// An instruction row's text: the disassembly window's line of the address, with the encoding
// as the editor's preference says and the comment aligned, not indented.
QString _InstRowText(U64 Addr) {
  return CDisassemblyWindow::GetInstLineText(Addr, SYSVAR_GetInt(PREF_SHOW_ENCODINGS_SRC) != 0,
                                             true, false);
}

} // namespace

// The symbol lookup runs once per row: Expandable starts at -1 and the answer is cached as 0 or 1.
// Instruction rows and row numbers out of range give false, so callers may pass an unchecked row.
bool CSourceEditor::IsRowExpandable(int Row) {
  if (Row < 0 || Row >= m_Rows.size()) return false;
  EDITOR_ROW& r = m_Rows[Row];
  if (r.Kind != 1) return false;
  if (r.Expandable == -1)
    r.Expandable = ELF_SrcLocHasStatementAddr(CSrcLoc(m_FileNo, (U32)r.Line)) ? 1 : 0;
  return r.Expandable == 1;
}

// The two directions differ in timing: collapsing happens at once, while expanding only records a
// request and takes effect when ExpandPendingLines runs.
void CSourceEditor::ToggleLineExpansion(int Row) {
  if (!IsRowExpandable(Row)) return;
  if (m_Rows[Row].Expanded) {
    CollapseLine(Row);
  } else {
    RequestLineExpansion(CSrcLoc(m_FileNo, (U32)m_Rows[Row].Line));
  }
}

void CSourceEditor::CollapseLine(int Row) {
  if (!IsRowExpandable(Row) || !m_Rows[Row].Expanded) return;
  const I32 Line = m_Rows[Row].Line;
  _CollapseLineOf(Line, true);
  // The removed rows may have included the widest one, so the cached width is dropped.
  m_WidestRow = -1;
  m_Ui.canvasWidget->update();
  emit LineExpansionStateToggled(Line);
}

// Returns the number of instruction rows removed. Does no repaint, scroll bar update or signal;
// CollapseLine and CollapseAll do these afterwards.
int CSourceEditor::_CollapseLineOf(I32 Line, bool UpdateHistory) {
  const int Row = GetRowOfSrcLoc(CSrcLoc(m_FileNo, (U32)Line)).y();
  if (!IsRowExpandable(Row) || !m_Rows[Row].Expanded) return 0;
  if (UpdateHistory) {
    const auto It = m_ExpansionHistory.find(m_FileNo);
    if (It != m_ExpansionHistory.end()) It->remove(Line);
  }
  // The rows this line holds (its Addrs, bounded by the instruction rows really there).
  int Removed = 0;
  // Each pass removes the row directly below the source row, so the index stays fixed. The Kind
  // test stops at the next source line even if Addrs holds more entries than there are rows.
  while (Removed < m_Rows[Row].Addrs.size() && Row + 1 < m_Rows.size() &&
         m_Rows[Row + 1].Kind != 1) {
    m_Rows.remove(Row + 1);
    m_Rows[Row].ChildCount--;
    Removed++;
  }
  if (Row < m_Cursor.y()) {
    // A cursor below the block moves up by the removed count, one inside it lands on the source
    // row. With Row 10 and 4 rows removed, a cursor on row 20 goes to 16, and one on row 12 moves
    // by min(4, 2) to 10.
    const int y = m_Cursor.y() - std::min(Removed, m_Cursor.y() - Row);
    m_Cursor = QPoint(std::clamp(m_Cursor.x(), 0, std::max(GetRowWidth(y), 0)), y);
  }
  m_Rows[Row].Expanded = 0;
  return Removed;
}

void CSourceEditor::RequestLineExpansion(const CSrcLoc& Loc) {
  RequestLineExpansions({Loc});
}

// Replaces the previous request and only announces the new one: the rows are inserted by
// ExpandPendingLines, and the addresses can be fetched with GetPendingExpansionAddrs in between.
// An empty list just clears the request, without a signal.
void CSourceEditor::RequestLineExpansions(const QList<CSrcLoc>& Locs) {
  ClearPendingExpansion();
  if (Locs.isEmpty()) return;
  for (const CSrcLoc& Loc : Locs) {
    // Only the line number is kept; ExpandPendingLines later pairs it with the current m_FileNo,
    // so the locations must belong to the shown document.
    m_PendingLines.insert((I32)Loc.Line);
    for (U64 a : ELF_GetSrcLineAddrs(Loc))
      m_PendingAddrs.insert(a);
  }
  emit LineExpansionRequested();
}

QList<U64> CSourceEditor::GetPendingExpansionAddrs() const {
  // The set drops addresses shared by several lines and gives them in no particular order.
  return QList<U64>(m_PendingAddrs.begin(), m_PendingAddrs.end());
}

void CSourceEditor::ClearPendingExpansion() {
  m_PendingLines.clear();
  m_PendingAddrs.clear();
}

// Inserts one row per address directly below the source row and records the line in the expansion
// history. The caller resets the width cache and updates the view.
void CSourceEditor::_ExpandPendingLine(const CSrcLoc& Loc) {
  const int Row = GetRowOfSrcLoc(CSrcLoc(m_FileNo, Loc.Line)).y();
  if (Row >= m_Rows.size() || m_Rows[Row].Kind != 1) return;
  if (m_Rows[Row].Expandable == 0) return;
  if (m_Rows[Row].Expanded) return; // a second request before a collapse
  const QList<U64> Addrs = ELF_GetSrcLineAddrs(CSrcLoc(m_FileNo, Loc.Line));
  m_Rows[Row].Addrs = Addrs;
  m_ExpansionHistory[m_FileNo].insert((I32)Loc.Line);
  if (!Addrs.isEmpty()) m_Rows[Row].EndAddr = Addrs.last();
  // A gap wider than the widest encoding starts a new address run.
  const U64 MaxGap = CDisassemblyWindow::GetMaxInstLen();
  I32 Block = 0;
  for (int i = 0; i < Addrs.size(); i++) {
    const U64 a = Addrs[i];
    // An address lower than its predecessor counts as gap 0, since the unsigned difference would
    // wrap to a huge value and start a new run.
    const U64 Gap = i > 0 && a >= Addrs[i - 1] ? a - Addrs[i - 1] : 0;
    if (i > 0 && Gap > MaxGap) Block++;
    const QString Text = _InstRowText(a);
    if (m_InstTexts.value(a) != Text)
      m_InstTexts[a] = Text; // an unchanged text keeps other views valid
    EDITOR_ROW r;
    r.Kind = 0;
    r.Addr = a;
    r.ParentOffset = i + 1;
    r.Line = m_Rows[Row].Line;
    r.Block = Block;
    // The row only views the string held in m_InstTexts, so that entry must stay unchanged for as
    // long as the row exists.
    r.Text = QStringView(m_InstTexts[a]);
    r.TextLen = (I32)r.Text.size();
    r.FixedWidth = 1;
    r.Expandable = 0;
    r.TextStart = 0;
    // Inserting can move the array's storage, which is why the source row is reached by index each
    // time and not through a kept reference.
    m_Rows.insert(Row + 1 + i, r);
    m_Rows[Row].ChildCount++;
  }
  if (Row < m_Cursor.y()) {
    // The rows went in above the cursor, so it moves down by their number to stay on the same
    // text.
    const int y = m_Cursor.y() + (int)Addrs.size();
    m_Cursor = QPoint(std::clamp(m_Cursor.x(), 0, std::max(GetRowWidth(y), 0)), y);
  }
  m_Rows[Row].Expanded = 1;
}

void CSourceEditor::ExpandPendingLines() {
  // Rows inserted earlier move the ones below: expand from the bottom up.
  QList<I32> Lines(m_PendingLines.begin(), m_PendingLines.end());
  std::sort(Lines.begin(), Lines.end(), std::greater<I32>());
  for (I32 Line : Lines)
    _ExpandPendingLine(CSrcLoc(m_FileNo, (U32)Line));
  m_WidestRow = -1;
  GetMaxRowWidth();
  if (m_SavedVScroll >= 0) _SetScrollValue(m_pVScrollBar, m_SavedVScroll);
  m_Ui.canvasWidget->update();
  UpdateScrollBars();
  // A single line is reported by its number, several by -1; an empty request emits nothing.
  if (Lines.size() == 1) emit LineExpansionStateToggled(Lines.first());
  if (Lines.size() > 1) emit LineExpansionStateToggled(-1);
  // Set again because the inserted rows can change the scroll range, which UpdateScrollBars has
  // only now brought up to date.
  if (m_SavedVScroll >= 0) _SetScrollValue(m_pVScrollBar, m_SavedVScroll);
  m_SavedHScroll = m_SavedVScroll = -1;
}

void CSourceEditor::OnActionExpandAllTriggered() {
  QList<CSrcLoc> Locs;
  for (int i = 0; i < m_Rows.size(); i++) {
    if (IsRowExpandable(i) && !m_Rows[i].Expanded)
      Locs.append(CSrcLoc(m_FileNo, (U32)m_Rows[i].Line));
  }
  RequestLineExpansions(Locs);
}

void CSourceEditor::CollapseAll(bool UpdateHistory) {
  for (int i = 0; i < m_Rows.size(); i++) {
    // Collapsing removes rows only after i, so the index stays valid and the loop reads the
    // shrunken size on its next pass.
    if (m_Rows[i].Kind == 1 && m_Rows[i].Expanded) _CollapseLineOf(m_Rows[i].Line, UpdateHistory);
  }
  m_WidestRow = -1;
  m_Ui.canvasWidget->update();
  UpdateScrollBars();
  emit LineExpansionStateToggled(-1);
}

void CSourceEditor::OnActionCollapseAllTriggered() {
  CollapseAll(true);
}

// Requests the lines remembered for the current file again. CollapseAll(false) leaves that history
// intact, so its lines can be brought back this way.
void CSourceEditor::RestoreExpansions() {
  QList<CSrcLoc> Locs;
  const auto It = m_ExpansionHistory.constFind(m_FileNo);
  if (It != m_ExpansionHistory.constEnd()) {
    for (I32 Line : *It)
      Locs.append(CSrcLoc(m_FileNo, (U32)Line));
  }
  RequestLineExpansions(Locs);
}

bool CSourceEditor::IsInExpansionHistory(const CSrcLoc& Loc) const {
  const auto It = m_ExpansionHistory.constFind(Loc.FileNo);
  return It != m_ExpansionHistory.constEnd() && It->contains((I32)Loc.Line);
}

bool CSourceEditor::HasExpansionHistory(U32 FileNo) const {
  const auto It = m_ExpansionHistory.constFind(FileNo);
  return It != m_ExpansionHistory.constEnd() && !It->isEmpty();
}

bool CSourceEditor::IsAllExpanded() const {
  return std::none_of(m_Rows.begin(), m_Rows.end(), [](const EDITOR_ROW& r) {
    // A row whose expandability is still unknown (-1) counts as not expanded, so the result stays
    // false until such rows are resolved.
    return r.Kind == 1 && r.Expandable != 0 && !r.Expanded;
  });
}

bool CSourceEditor::IsAllCollapsed() const {
  return std::none_of(m_Rows.begin(), m_Rows.end(), [](const EDITOR_ROW& r) {
    return r.Kind == 1 && r.Expandable != 0 && r.Expanded;
  });
}

QPoint CSourceEditor::GetRowOfAddr(U64 Addr) {
  const CSrcLoc Loc = ELF_GetSrcLoc(Addr);
  if (Loc.Line == 0 || Loc.FileNo == 0 || Loc.FileNo == SRCLOC_NO_FILE) return QPoint(0, 0);
  const int Row = GetRowOfSrcLoc(CSrcLoc(m_FileNo, Loc.Line)).y();
  if (Row >= m_Rows.size()) return QPoint(0, 0);
  const EDITOR_ROW& r = m_Rows[Row];
  if (r.Kind == 1) {
    // Only instruction rows are matched, so an address whose line is collapsed gives (0, 0), the
    // same value as for an address without a source line.
    for (int k = Row + 1; k <= Row + r.ChildCount && k < m_Rows.size(); k++)
      if (m_Rows[k].Addr == Addr) return QPoint(0, k);
    return QPoint(0, 0);
  }
  return GetRowAddr(Row) == Addr ? QPoint(0, Row) : QPoint(0, 0);
}

QStringList CSourceEditor::GetLineInstTexts(const CSrcLoc& Loc) {
  QStringList Texts;
  for (U64 a : ELF_GetSrcLineAddrs(Loc))
    Texts.append(_InstRowText(a));
  return Texts;
}

// True for an expandable line whose first address lies in a function but for which the instruction
// store returns no size.
bool CSourceEditor::_HasMissingCodeWarning(int Row) {
  if (!IsRowExpandable(Row)) return false;
  const U64 Addr = GetRowAddr(Row);
  if (Addr == ~0ULL) return false;
  INST_INFO Info{};
  const I32 Size = INSTINFO_API.Get(&Info, Addr);
  if (Size > 0) return false;
  return ELF_GetFuncAtAddr(Addr, false) != 0;
}
