// The disassembly window's selection: the cursor and anchor positions, the selected text for
// copying, the word under the cursor and its value tool tip.
#include <QApplication>
#include <QCursor>
#include <QRegularExpression>
#include <algorithm>

#include "core/strconv.h"
#include "core/coreif.h"
#include "gui/framework/CTimer.h"
#include "gui/framework/CToolTip.h"
#include "gui/windows/disassembly/CDisassemblyWindow.h"
#include "values/CExpression.h"

// Holds the selection as two column and line points, a moving cursor and an anchor, and derives
// the rest from them. SetCursor clamps a new position and sets or keeps the anchor; selecting
// everything is two calls to it. Copying walks the lines between the points and asks
// _ClipLineToSelection for the part of each. The word under the cursor is cut at word boundaries,
// while the tool tip evaluates the word it is handed as an expression.
int CDisassemblyWindow::_MaxColumns() const {
  int Max = 0;
  for (int Line = 0; Line < GetLineCount(); Line++)
    Max = std::max(Max, (int)GetLineText(Line).size());
  return Max;
}

void CDisassemblyWindow::SetCursor(QPoint Pos, bool KeepAnchor, bool KeepColumn) {
  if (KeepColumn) Pos.setX(m_PreferredColumn);
  if (Pos != QPoint(-1, -1)) {
    // The inner max keeps the upper bound at 0 for an empty listing, as std::clamp needs bounds in
    // order.
    Pos.setY(std::clamp(Pos.y(), 0, std::max(GetLineCount() - 1, 0)));
    // A column block being extended may pass this line's own end, up to the longest line, so that
    // it can span short lines.
    const int MaxCol =
        m_ColumnSelection && KeepAnchor ? _MaxColumns() : (int)GetLineText(Pos.y()).size();
    Pos.setX(std::clamp(Pos.x(), 0, MaxCol));
  }
  m_Cursor = Pos;
  // A move that keeps the column leaves the preferred one alone: from column 40 over a 10
  // character line the cursor stands at 10, then returns to 40 on a long line.
  if (!KeepColumn) m_PreferredColumn = std::max(Pos.x(), 0);
  if (!KeepAnchor) {
    m_Anchor = Pos;
    m_ColumnSelection = (QApplication::keyboardModifiers() & Qt::AltModifier) != 0;
  }
  m_CursorAddr = GetLineAddr(Pos.y());
  if (m_pCanvas && m_pCanvas->hasFocus()) {
    Activate();
  } else {
    m_pWorkTimer->start();
    if (m_pCanvas) m_pCanvas->update();
  }
  UpdateActions();
}

bool CDisassemblyWindow::_ClipLineToSelection(int Line, int* pBegin, int* pEnd) const {
  if (!HasSelection() || m_Cursor.y() < 0 || m_Anchor.y() < 0) return false;
  const int Top = std::min(m_Cursor.y(), m_Anchor.y());
  const int Bottom = std::max(m_Cursor.y(), m_Anchor.y());
  if (Line < Top || Line > Bottom) return false;
  const int Len = (int)GetLineText(Line).size();
  if (m_ColumnSelection) {
    *pBegin = std::min(m_Cursor.x(), m_Anchor.x());
    *pEnd = std::max(m_Cursor.x(), m_Anchor.x());
    return true;
  }
  const bool CursorFirst =
      m_Cursor.y() < m_Anchor.y() || (m_Cursor.y() == m_Anchor.y() && m_Cursor.x() < m_Anchor.x());
  const QPoint From = CursorFirst ? m_Cursor : m_Anchor;
  const QPoint To = CursorFirst ? m_Anchor : m_Cursor;
  *pBegin = Line == From.y() ? From.x() : 0;
  *pEnd = Line == To.y() ? To.x() : Len;
  return true;
}

QString CDisassemblyWindow::GetSelectedText() {
  if (!HasSelection()) return QString();
  QStringList Rows;
  const int Top = std::min(m_Cursor.y(), m_Anchor.y());
  const int Bottom = std::max(m_Cursor.y(), m_Anchor.y());
  for (int Line = Top; Line <= Bottom; Line++) {
    int Begin = 0, End = 0;
    if (!_ClipLineToSelection(Line, &Begin, &End)) continue;
    // A negative length would make mid() return the rest of the line, hence the floor of 0.
    Rows.append(GetLineText(Line).mid(Begin, std::max(End - Begin, 0)));
  }
  return StrConv::RemoveNonAscii(Rows.join(QLatin1Char('\n')));
}

QString CDisassemblyWindow::GetWordUnderCursor() {
  const QString Text = GetLineText(m_Cursor.y());
  const int Col = m_Cursor.x();
  if (Text.isEmpty() || Col < 0) return QString();
  static const QRegularExpression Bound(QStringLiteral("(\\b)|(\\n)|(\\r)"));
  // In "mov eax" the boundaries are 0, 3, 4 and 7; at column 5 Last ends as 4 and First as 7,
  // which gives "eax".
  int Last = -1, First = -1;
  for (auto It = Bound.globalMatch(Text); It.hasNext();) {
    const int At = (int)It.next().capturedStart();
    if (At < Col) Last = At;
    if (At >= Col && First < 0) First = At;
  }
  if (Last < 0) Last = 0;
  if (First <= Last) return QString();
  return Text.mid(Last, First - Last).trimmed();
}

void CDisassemblyWindow::SelectAll() {
  if (GetLineCount() == 0) return;
  SetCursor(QPoint(0, 0), false, false);
  // The first call must drop the old anchor and this one keep the new; without a column selection
  // the column is cut to the last line's length.
  SetCursor(QPoint(_MaxColumns(), GetLineCount() - 1), true, false);
}

void CDisassemblyWindow::UnselectAll() {
  m_Anchor = m_Cursor;
  if (m_pCanvas) m_pCanvas->update();
  UpdateActions();
}

bool CDisassemblyWindow::ShowWordToolTip(QPoint Pos, const QString& Word, bool ShowEncoding,
                                         int DelayMs) {
  if (Word.isEmpty() || m_pCanvas == nullptr) return false;
  const int CharW = std::max(m_pCanvas->fontMetrics().horizontalAdvance(QLatin1Char('0')), 1);
  const int OperandCol = GetInstTextColumn(ShowEncoding) + (int)Core::Info.MaxMnemonicLen;
  // Pos is in pixels, so the first operand column is scaled by the width of '0'; positions left of
  // it get no tip.
  if (Pos.x() < OperandCol * CharW) return false;
  CToolTip* pTip = CToolTip::GetInstance(); // installs the symbol tool tip's host
  CSymbol Sym = CExpression::EvaluateText(Word, CSrcLoc());
  if (Sym.GetLocationText(false, false) == QLatin1String("<outofscope>")) Sym = CSymbol();
  if (Sym.Name.isEmpty() && Sym.GetTypeName().isEmpty()) return false;
  Sym.FillToolTip(false);
  pTip->ShowAt(QCursor::pos(), DelayMs);
  return true;
}
