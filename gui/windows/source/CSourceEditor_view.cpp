// The source editor's view geometry: columns and pixels, the margin, scroll bars and the rows
// kept in view.
#include <QFontMetricsF>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "core/strconv.h"
#include "gui/framework/CTimer.h"
#include "gui/windows/source/CSourceEditor.h"

// Converts between widget pixels and text rows and columns, keeps the scroll bars in step with the
// content, and extracts the text under a point, at the cursor or in the selection. The vertical
// bar counts rows while the horizontal one counts pixels, so the two are scaled differently
// throughout. Columns in FixedWidth rows are multiples of m_W; in other rows they are measured
// with m_pFm over tab-expanded text. Hit tests go from GetRowAtY to _ColAtPoint and then to a
// helper that finds the bounds of the word, expression or quoted name.
int CSourceEditor::_FirstRow() const {
  return m_pVScrollBar ? m_pVScrollBar->value() : 0;
}

void CSourceEditor::_SetScrollValue(QScrollBar* pBar, int Value) {
  if (!pBar) return;
  _HideToolTip();
  // std::clamp is undefined when the upper bound is below the lower, hence the inner std::max.
  pBar->setValue(std::clamp(Value, pBar->minimum(), std::max(pBar->minimum(), pBar->maximum())));
}

int CSourceEditor::GetXOfCol(int Row, int Col) const {
  if (Row < 0) return -1;
  const EDITOR_ROW& r = GetRow(Row);
  if (r.FixedWidth) return Col * m_W;
  if (!m_pFm) return -1;
  const QString Text = StrConv::ExpandTabs(r.Text.toString(), m_TabWidth, 0);
  const int n = std::min<int>(std::max(Col, 0), Text.size());
  // Columns past the end of the text count as m_W each: with 5 characters and Col 8, the result is
  // the text's width plus 3 * m_W.
  return (int)m_pFm->horizontalAdvance(Text.left(n)) + std::max(Col - (int)Text.size(), 0) * m_W;
}

int CSourceEditor::GetColAtX(int Row, int X) const {
  if (Row < 0 || X < 0) return -1;
  const EDITOR_ROW& r = GetRow(Row);
  if (r.FixedWidth) return m_W > 0 ? X / m_W : -1;
  if (!m_pFm) return -1;
  const QString Text = StrConv::ExpandTabs(r.Text.toString(), m_TabWidth, 0);
  const int n = Text.size();
  auto Width = [&](int k) { return m_pFm->horizontalAdvance(Text.left(k)); };
  int Lo = 0, Hi = n;
  // Halves the range until Lo and Hi are neighbours, with Lo the last column found to start left
  // of X.
  while (Hi - Lo > 1) {
    const int Mid = std::min((Lo + Hi) / 2, n);
    const double w = Width(Mid);
    if (std::abs(w - X) < 1e-15) return Mid;
    (w < X ? Lo : Hi) = Mid;
  }
  // Between two columns the nearer edge wins and a tie goes to the lower: edges at 20 and 28 with
  // X 25 give the upper one.
  if (Lo < n - 1) return std::abs(Width(Lo + 1) - X) < std::abs(Width(Lo) - X) ? Lo + 1 : Lo;
  const double w = Width(Lo);
  // From the last character on, columns advance by m_W, so a point beyond the text gives a column
  // beyond its end: Lo 9 at 72 pixels, m_W 8 and X 100 give 9 + 3 = 12. An empty row gives X /
  // m_W.
  return w < X && m_W > 0 ? Lo + (int)((X - w) / m_W) : Lo;
}

// The result can lie past the last row, so callers check it against m_Rows. Division truncates
// towards zero, so a Y just above the widget gives the first visible row, not the one before it.
int CSourceEditor::GetRowAtY(int Y) const {
  if (m_H < 0) return -1;
  return Y / _HOr1() + _FirstRow();
}

int CSourceEditor::GetVisibleRowCount() const {
  const int h = m_Ui.canvasWidget->height();
  // Rounds up so that a partly shown last row counts: a height of 100 with rows of 16 gives 7.
  return (h + _HOr1() - 1) / _HOr1();
}

QRect CSourceEditor::GetVisibleRect() const {
  if (!m_pHScrollBar || !m_pVScrollBar) return QRect();
  return QRect(m_pHScrollBar->value(), m_pVScrollBar->value() * m_H, m_Ui.canvasWidget->width(),
               m_Ui.canvasWidget->height());
}

int CSourceEditor::GetLineNumberWidth() const {
  if (!m_ShowLineNumbers) return 0;
  // Counts decimal digits, so 250 lines give 3; no lines count as one digit, which avoids the
  // logarithm of zero.
  const int D = m_LineCount > 0 ? (int)(std::log10((float)m_LineCount) + 1.0f) : 1;
  return m_Pad + D * m_W + 2;
}

int CSourceEditor::GetTextStartX() const {
  const int L = GetLineNumberWidth();
  if (m_ShowExpIndicators) return L + m_H + 2;
  return m_ShowLineNumbers ? L + 4 : 4;
}

// The widest row, in columns, is cached in m_WidestRow. A negative value means not measured yet,
// so code that changes row widths has to make it negative again or the horizontal range goes
// stale.
int CSourceEditor::GetMaxRowWidth() {
  if (m_WidestRow < 0) {
    int Widest = 0;
    for (int i = 0; i < m_Rows.size(); i++)
      Widest = std::max(Widest, GetRowWidth(i));
    m_WidestRow = Widest;
  }
  return m_WidestRow;
}

QRect CSourceEditor::GetRowRect(int Row) {
  const int Right = std::max(width(), GetTextStartX() + GetMaxRowWidth() * m_W) - 1;
  return QRect(QPoint(0, Row * m_H), QPoint(Right, (Row + 1) * m_H - 1));
}

void CSourceEditor::UpdateScrollBars() {
  if (!m_pHScrollBar || !m_pVScrollBar) return;
  const QRect Visible = GetVisibleRect();
  const int HMax = GetTextStartX() + GetMaxRowWidth() * m_W + m_Pad - Visible.width();
  if (HMax >= 0 && HMax != m_pHScrollBar->maximum()) {
    m_pHScrollBar->setRange(0, HMax);
    m_pHScrollBar->setSingleStep(m_W);
    m_pHScrollBar->setPageStep(Visible.width());
  }
  if (HMax <= 0) m_pHScrollBar->setRange(0, 0);
  m_pHScrollBar->setVisible(HMax > 0);
  const int Fit = (height() + _HOr1() - 1) / _HOr1();
  // With 100 rows and Fit 7 the maximum is 94: the last position shows rows 94 to 99 and leaves
  // room for the partly visible seventh.
  const int VMax = std::max(0, (int)m_Rows.size() - Fit + 1);
  if (VMax != m_pVScrollBar->maximum()) {
    m_pVScrollBar->setRange(0, VMax);
    m_pVScrollBar->setSingleStep(1);
    m_pVScrollBar->setPageStep(std::max(Fit - 1, 0));
  }
  m_pVScrollBar->setVisible((int)m_Rows.size() * m_H > Visible.height());
}

void CSourceEditor::EnsureTextColVisible(int Col, int Margin) {
  if (!m_pHScrollBar) return;
  const int X = GetTextStartX() + Col * m_W;
  const int H = m_H; // counted even while the indicators are hidden
  const int Value = m_pHScrollBar->value(), Width = m_Ui.canvasWidget->width();
  auto Left = [&](int m) { return Value + GetLineNumberWidth() + H + m * m_W; };
  auto Right = [&](int m) { return Value + Width - 1 - m * m_W; };
  // A column at least one column inside both edges causes no scrolling; Margin only decides how
  // far to move once that test fails. With m_W 8, a width of 400, value 0 and X 450, the default
  // of 10 columns gives a target of 319 and a move of 131 pixels.
  if (X >= Left(1) && X <= Right(1)) return;
  const int m = Margin == -1 ? 10 : Margin;
  const int Delta = X < Left(1) ? X - Left(m) : X - Right(m);
  _SetScrollValue(m_pHScrollBar, std::max(Value + Delta, 0));
}

void CSourceEditor::EnsureRowVisible(int Row, int Margin) {
  if (!m_pVScrollBar) return;
  const int v = Row - _FirstRow(), n = GetVisibleRowCount();
  if (v >= 0 && v < n - 2) return;
  // Scrolling down leaves the row at offset n - 2 - Margin, because n includes a row that may be
  // cut off: Row 50, n 10 and Margin 0 give first row 42.
  const int First = v < 0 ? Row - Margin : Row - n + Margin + 2;
  // However few rows fit (a large font in a low window), the row itself stays wholly in view.
  const int Whole = std::max(m_Ui.canvasWidget->height() / _HOr1(), 1);
  // When only one row fits, the formula above gives Row + 1 for Margin 0, and the clamp brings it
  // back to Row.
  _SetScrollValue(m_pVScrollBar, std::clamp(First, Row - Whole + 1, Row));
}

void CSourceEditor::EnsureCursorVisible() {
  m_CaretPhase = true;
  if (m_pBlinkTimer->isActive()) m_pBlinkTimer->start();
  const int Row = std::max(m_Cursor.y(), -1), n = GetVisibleRowCount();
  // A cursor inside the view or just outside it moves the view as little as possible; a farther
  // jump lands with a quarter of the view and ten columns to spare.
  if (Row >= _FirstRow() - 1 && Row <= _FirstRow() + n - 1) {
    EnsureRowVisible(Row, 0);
    EnsureTextColVisible(m_Cursor.x(), 0);
  } else {
    EnsureRowVisible(Row, n / 4);
    EnsureTextColVisible(m_Cursor.x(), -1);
  }
}

void CSourceEditor::ScrollToRow(int Row, bool Centre) {
  // Centre leaves a quarter of the view above the row, so 5 rows when 20 are visible; otherwise
  // one row stays above it.
  _SetScrollValue(m_pVScrollBar, Centre ? Row - GetVisibleRowCount() / 4 : Row - 1);
  _SetScrollValue(m_pHScrollBar, 0);
}

void CSourceEditor::PageUp() {
  if (m_pVScrollBar && m_pVScrollBar->pageStep() != 0)
    _SetScrollValue(m_pVScrollBar, m_pVScrollBar->value() - m_pVScrollBar->pageStep());
}

void CSourceEditor::PageDown() {
  if (m_pVScrollBar && m_pVScrollBar->pageStep() != 0)
    _SetScrollValue(m_pVScrollBar, m_pVScrollBar->value() + m_pVScrollBar->pageStep());
}

//
// Text under a position, selection text and rectangle
//

namespace {

bool _IsWordChar(QChar c) {
  return c.isLetterOrNumber() || c == QLatin1Char('_');
}

} // namespace

// Returns the start in x and the length in y, with length 0 meaning no word at Col: "foo bar" with
// Col 5 gives (4, 3).
QPoint CSourceEditor::GetWordBounds(const QString& Text, int Col) {
  if (Col < 0 || Col >= Text.size() || !_IsWordChar(Text[Col])) return QPoint(Col, 0);
  int a = Col, b = Col;
  while (a > 0 && _IsWordChar(Text[a - 1]))
    a--;
  while (b < Text.size() && _IsWordChar(Text[b]))
    b++;
  return QPoint(a, b - a);
}

namespace {

// A C expression through Col: the word there, with the member accesses ("." and "->") and
// subscripts ("[...]") that lead to it.
QPoint _ExpressionBounds(const QString& Text, int Col) {
  const QPoint w = CSourceEditor::GetWordBounds(Text, Col);
  if (w.y() == 0) return w;
  int a = w.x();
  // Each pass steps left over one access, its subscripts and the name before them. In
  // "p->a[i].len" with Col in "len", the start moves from 8 to 3 to 0. Text right of the word is
  // not taken in.
  for (;;) {
    int k = a;
    if (k > 0 && Text[k - 1] == QLatin1Char('.')) {
      k -= 1;
    } else if (k > 1 && Text[k - 2] == QLatin1Char('-') && Text[k - 1] == QLatin1Char('>')) {
      k -= 2;
    } else {
      break;
    }
    while (k > 0 && Text[k - 1] == QLatin1Char(']')) { // subscripts
      int Depth = 0, j = k - 1;
      for (; j >= 0; j--) {
        if (Text[j] == QLatin1Char(']')) Depth++;
        if (Text[j] == QLatin1Char('[') && --Depth == 0) break;
      }
      // Without a matching "[", k stays just after the "]", so the word lookup below fails and the
      // expression ends at the part already found.
      if (j < 0) break;
      k = j;
    }
    const QPoint p = CSourceEditor::GetWordBounds(Text, k - 1);
    if (p.y() == 0) break;
    a = p.x();
  }
  return QPoint(a, w.x() + w.y() - a);
}

// The name between the quotes or angle brackets around Col.
QPoint _QuotedNameBounds(const QString& Text, int Col) {
  if (Col < 0 || Col >= Text.size()) return QPoint(Col, 0);
  int a = Col;
  while (a >= 0 && Text[a] != QLatin1Char('"') && Text[a] != QLatin1Char('<'))
    a--;
  if (a < 0) return QPoint(Col, 0);
  const QChar Close = Text[a] == QLatin1Char('<') ? QLatin1Char('>') : QLatin1Char('"');
  const int b = Text.indexOf(Close, a + 1);
  // A missing closing mark gives -1, which is below Col just like a mark that closes before it, so
  // both mean no name.
  if (b < Col) return QPoint(Col, 0);
  return QPoint(a + 1, b - a - 1);
}

QString _TextAtCol(const QString& Text, int Col, int Kind) {
  if (Col < 0) return QString();
  const QPoint b = Kind == 1   ? _ExpressionBounds(Text, Col)
                   : Kind == 2 ? _QuotedNameBounds(Text, Col)
                               : CSourceEditor::GetWordBounds(Text, Col);
  return b.y() > 0 ? Text.mid(b.x(), b.y()) : QString();
}

} // namespace

int CSourceEditor::_DocX(QPoint Pos, bool Round) const {
  const int HScroll = m_pHScrollBar ? m_pHScrollBar->value() : 0;
  // Half a column makes the later division round to the nearest column: with m_W 8, x 13 gives
  // column 2 instead of 1.
  return Pos.x() + HScroll - GetTextStartX() + m_Pad + (Round ? m_W / 2 : 0);
}

int CSourceEditor::_ColAtPoint(int Row, QPoint Pos, bool Round, bool ExcludeIndent) const {
  const EDITOR_ROW& r = GetRow(Row);
  // GetColAtX already picks the nearest edge in proportional rows, so the half column is added
  // only for fixed ones.
  if (r.Kind == 1) return GetColAtX(Row, _DocX(Pos, Round && r.FixedWidth));
  const int Indent = r.Indent > 0 ? r.Indent : 0;
  const int x = _DocX(Pos, Round) - (ExcludeIndent ? Indent * m_W : 0);
  // Tested before dividing, since a small negative x would truncate to column 0.
  if (x < 0 || m_W <= 0) return -1;
  return x / m_W;
}

QPoint CSourceEditor::GetTextPosAtPoint(QPoint Pos) const {
  const int Row = GetRowAtY(Pos.y());
  if (Pos.y() < 0 || Row < 0 || Row >= m_Rows.size()) return QPoint(-1, -1);
  return QPoint(_ColAtPoint(Row, Pos, false, false), Row);
}

QString CSourceEditor::GetTextAt(QPoint Pos, int Kind, bool Round) {
  const int Row = GetRowAtY(Pos.y());
  if (Row < 0 || Row >= m_Rows.size()) return QString();
  // _ColAtPoint reads the stored Indent and takes a negative one as none, so this runs first
  // although its result is dropped.
  GetRowIndent(Row);
  const int Col = _ColAtPoint(Row, Pos, Round, true);
  return _TextAtCol(StrConv::ExpandTabs(GetRow(Row).Text.toString(), m_TabWidth, 0), Col, Kind);
}

QString CSourceEditor::GetTextAtCursor(int Kind) {
  const int Row = m_Cursor.y();
  if (Row < 0 || Row >= m_Rows.size()) return QString();
  const EDITOR_ROW& r = m_Rows[Row];
  // Goes through pixels as a hit test does, but without scrolling; in fixed rows the half column
  // aims at the middle of the character cell.
  const int x = GetXOfCol(Row, m_Cursor.x()) + m_Pad + (r.FixedWidth ? m_W / 2 : 0);
  int Col;
  if (r.Kind == 1) {
    Col = GetColAtX(Row, x);
  } else {
    const int xi = x - GetRowIndent(Row) * m_W;
    Col = xi < 0 || m_W <= 0 ? -1 : xi / m_W;
  }
  return _TextAtCol(StrConv::ExpandTabs(r.Text.toString(), m_TabWidth, 0), Col, Kind);
}

QString CSourceEditor::GetSelectedText() {
  if (m_Selection.IsEmpty()) return QString();
  const QRect n = m_Selection.Normalized();
  QStringList Pieces;
  if (m_Selection.Block) {
    // In a block the bottom row is exclusive, while a running selection includes it up to the
    // right column.
    for (int i = n.top(); i < n.bottom(); i++)
      Pieces.append(GetRowDisplayText(i).mid(n.left(), n.right() - n.left()));
  } else {
    for (int i = n.top(); i <= n.bottom(); i++) {
      QString Text = GetRowDisplayText(i);
      // The end is cut before the start so that both columns count from the row's beginning:
      // "abcdef" from 2 to 5 becomes "abcde", then "cde".
      if (i == n.bottom()) Text = Text.left(std::max(n.right(), 0));
      if (i == n.top()) Text = Text.mid(n.left());
      Pieces.append(Text);
    }
  }
  return Pieces.join(QLatin1Char('\n'));
}

// The result is in scrolled view coordinates. Its left edge comes from the first row and its right
// edge from the last, so rows between them in a running selection may extend past it.
QRect CSourceEditor::GetSelectionRect() {
  const QRect n = m_Selection.Normalized();
  const int HScroll = m_pHScrollBar ? m_pHScrollBar->value() : 0;
  const int X0 = GetTextStartX(), First = _FirstRow();
  const int Bottom = m_Selection.Block ? n.bottom() - 1 : n.bottom();
  return QRect(QPoint(GetXOfCol(n.top(), n.left()) + X0 - HScroll, (n.top() - First) * m_H),
               QPoint(GetXOfCol(Bottom, n.right()) + X0 - HScroll, (Bottom - First) * m_H + m_H));
}
