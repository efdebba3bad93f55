// The source editor's painting: row backgrounds, coloured text, selection, margin with line
// numbers, caret.
#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>

#include "core/strconv.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "gui/widgets/backtrace.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/drawing.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/syntax.h"
#include "gui/windows/source/CSourceEditor.h"

namespace {

const int TEXT_RECT_WIDTH = 10000; // pixels of the rectangle a row's text is drawn into
const int TEXT_FLAGS = Qt::AlignLeft | Qt::TextSingleLine | Qt::TextExpandTabs;
const QRgb NO_BACKGROUND = 0xFFFFFFFF;
// The disassembly line layout: widest encoding and address width in bytes.
const U64 MAX_INST_SIZE = 4;
const int ADDR_BYTES = 4;

// Values of PREF_LINE_NUMBER_FREQ.
enum {
  LINE_NUMBERS_OFF = 0,
  LINE_NUMBERS_CURSOR = 1,
  LINE_NUMBERS_ALL = 2,
  LINE_NUMBERS_5 = 3,
  LINE_NUMBERS_10 = 4
};

bool _IsNumbered(I64 Freq, int Line, bool CursorRow) {
  switch (Freq) {
  case LINE_NUMBERS_OFF:
    return false;
  case LINE_NUMBERS_CURSOR:
    return CursorRow;
  case LINE_NUMBERS_5:
    return CursorRow || Line % 5 == 0;
  case LINE_NUMBERS_10:
    return CursorRow || Line % 10 == 0;
  default:
    return true;
  }
}

void _SetPen(QPainter& p, QRgb Color) {
  if (p.pen().color().rgba() != Color) p.setPen(QColor::fromRgba(Color));
}

void _SetFont(QPainter& p, const QFont& Font) {
  if (p.font().key() != Font.key()) p.setFont(Font);
}

} // namespace

// The expansion indicator's square of a row: side S (even), offset O from the row's corner.
QRect SRCEDIT_IndicatorRect(int L, int H, int Row) {
  int S = (int)(H / 1.66666);
  if (S & 1) S++;
  const int O = (H - S) / 2;
  return QRect(L + O, Row * H + O, S, S);
}

namespace {} // namespace

bool CSourceEditor::_IsPcRow(const EDITOR_ROW& r) const {
  if (r.Kind == 1) return m_PcLoc.Line != 0 && r.Line == (I32)m_PcLoc.Line;
  return r.Addr != ~0ULL && r.Addr == m_PcAddr;
}

bool CSourceEditor::_IsCallSiteRow(const EDITOR_ROW& r) const {
  const auto It = m_LineHighlights.constFind(r.Line);
  if (It == m_LineHighlights.constEnd()) return false;
  return *It == GetAppColor(COLOR_CALL_SITE_ACTIVE).rgba() ||
         *It == GetAppColor(COLOR_CALL_SITE_INACTIVE).rgba();
}

QRgb CSourceEditor::_GetRowBackground(int Row) {
  const EDITOR_ROW& r = GetRow(Row);
  const QRgb Base = GetBaseColor().rgba();
  if (r.TextStart < 0) return Base;
  if (Row == m_Cursor.y() && m_Selection.IsEmpty()) {
    if (IsBacktraceSyncActive()) return GetAppColor(COLOR_PC_BACKTRACE).rgba();
    if (!_IsPcRow(r) && !_IsCallSiteRow(r)) return GetAppColor(COLOR_SELECTION_SRC_VIEWER).rgba();
  }
  if (r.Kind == 1) {
    const auto It = m_LineHighlights.constFind(r.Line);
    return It == m_LineHighlights.constEnd() ? Base : _ExpandedLineColor(Row, *It);
  }
  const auto It = m_AddrHighlights.constFind(r.Addr);
  if (It != m_AddrHighlights.constEnd()) return *It;
  return GetShadedBaseColor(r.Block & 1).rgba();
}

QRgb CSourceEditor::_ExpandedLineColor(int Row, QRgb c) const {
  const EDITOR_ROW& r = GetRow(Row);
  int k = -1;
  for (int i = 0; i < r.ChildCount && k < 0; i++) {
    if (m_AddrHighlights.contains(GetRow(Row + 1 + i).Addr)) k = i;
  }
  // Only a highlight past the line's first instruction, in the same address run as the one
  // before it, dims the line.
  if (k <= 0 || GetRow(Row + 1 + k).Block != GetRow(Row + k).Block) return c;
  if (c == GetAppColor(COLOR_PC_ACTIVE).rgba()) return GetAppColor(COLOR_PC_INACTIVE).rgba();
  if (c == GetAppColor(COLOR_CALL_SITE_ACTIVE).rgba())
    return GetAppColor(COLOR_CALL_SITE_INACTIVE).rgba();
  return GetBaseColor().rgba();
}

QRgb CSourceEditor::_GetCaretColor(int Row) {
  if (GetRow(Row).TextStart < 0) return GetBaseColor().rgba();
  if (Row == m_Cursor.y() && m_Selection.IsEmpty() && IsBacktraceSyncActive())
    return QColor(Qt::black).rgba();
  return GetTextColor(true).rgba();
}

void CSourceEditor::_TokenizeRow(int Row) {
  EDITOR_ROW& r = m_Rows[Row];
  r.Spans.clear();
  const I32 Mode = r.Kind == 1 ? YFile::GetSourceKind(m_Extension) : (I32)SYNTAX_MODE_DISASM;
  QList<SYNTAX_RANGE> Ranges;
  QList<I32> Classes;
  I32 State = r.CommentState;
  const bool Encoding = SYSVAR_GetInt(PREF_SHOW_ENCODINGS_SRC) != 0;
  const I32 MnemonicCol = (Encoding ? 2 * (int)MAX_INST_SIZE + 3 : 0) + 2 * ADDR_BYTES + 3;
  SYNTAX_Tokenize(Mode, r.Kind == 1 ? 0 : MnemonicCol, r.Text, Ranges, Classes, State);
  SYNTAX_FillGaps(Ranges, Classes, r.TextLen);
  const QRgb Text = GetTextColor(true).rgba();
  for (int k = 0; k < Ranges.size(); k++) {
    QRgb c = SYNTAX_GetTokenColor(Classes[k]).rgba();
    if (r.Kind != 1 && c == Text) c = AdjustColor(QColor::fromRgba(c), 110).rgba();
    r.Spans.append({Ranges[k].Start, Ranges[k].Len, c});
  }
}

void CSourceEditor::_PaintPlainRow(QPainter& p, int Row, const QColor& Color) {
  const QString Text = StrConv::ExpandTabs(GetRow(Row).Text.toString(), m_TabWidth, 0);
  _SetPen(p, Color.rgba());
  const QRect Rect(GetTextStartX() + GetRowIndent(Row) * m_W, Row * m_H, TEXT_RECT_WIDTH, m_H);
  p.drawText(Rect, TEXT_FLAGS, Text);
}

void CSourceEditor::_PaintColoredRow(QPainter& p, int Row) {
  if (m_Rows[Row].Spans.isEmpty()) _TokenizeRow(Row);
  const EDITOR_ROW& r = m_Rows[Row];
  const bool Selected = _GetRowBackground(Row) == GetHighlightColor(true).rgba();
  const QRgb Caret = _GetCaretColor(Row);
  int X = GetTextStartX() + GetRowIndent(Row) * m_W;
  int Col = 0;
  for (const TEXT_SPAN& s : r.Spans) {
    if (s.Len <= 0) continue;
    const QString Piece =
        StrConv::ExpandTabs(r.Text.mid(s.Start, s.Len).toString(), m_TabWidth, Col);
    _SetPen(p, Selected ? Caret : s.Color);
    p.drawText(QRect(X, Row * m_H, TEXT_RECT_WIDTH, m_H), TEXT_FLAGS, Piece);
    X += m_pFm ? (int)m_pFm->horizontalAdvance(Piece) : -1;
    Col += Piece.size();
  }
}

void CSourceEditor::_PaintSelection(QPainter& p) {
  const QRect n = m_Selection.Normalized();
  const int X0 = GetTextStartX();
  const int Left = n.left(), Top = n.top(), Right = n.right(), Bottom = n.bottom();
  if (m_Selection.Block) {
    p.fillRect(QRect(QPoint(GetXOfCol(Top, Left) + X0, Top * m_H),
                     QPoint(GetXOfCol(Bottom - 1, Right) + X0, Bottom * m_H)),
               GetHighlightColor(HasFocus()));
  } else {
    const QColor c = Bottom - Top + 1 > 2 ? GetHighlightColor(HasFocus())
                     : HasFocus()         ? GetHighlightColor(true)
                                          : GetAppColor(COLOR_SELECTION_SRC_VIEWER);
    const int First = _FirstRow(), Visible = GetVisibleRowCount();
    for (int i = std::max(Top, First); i <= Bottom && i <= First + Visible; i++) {
      const int x1 = i == Top ? GetXOfCol(Top, Left) + X0 : X0;
      const int x2 =
          i == Bottom ? GetXOfCol(Bottom, Right) + X0 : X0 + GetXOfCol(i, GetRowWidth(i)) - 1;
      p.fillRect(QRect(QPoint(x1, i * m_H), QPoint(x2, i * m_H + m_H - 1)), c);
    }
  }
  const int Last = m_Selection.Block ? Bottom - 1 : Bottom;
  const int First = _FirstRow(), Visible = GetVisibleRowCount();
  for (int i = std::max(Top, First); i <= Last && i < m_Rows.size() && i <= First + Visible; i++) {
    const bool Clip = m_Selection.Block || i == Top || i == Bottom;
    const int x1 = (m_Selection.Block || i == Top) ? GetXOfCol(i, Left) + X0 : X0;
    const int x2 = (m_Selection.Block || i == Bottom) ? GetXOfCol(i, Right) + X0 : TEXT_RECT_WIDTH;
    p.setClipRect(QRect(QPoint(x1, i * m_H), QPoint(x2 - 1, i * m_H + m_H - 1)));
    p.setClipping(Clip);
    _PaintPlainRow(p, i, GetHighlightedTextColor(HasFocus()));
  }
  p.setClipping(false);
}

void CSourceEditor::_PaintMargin(QPainter& p) {
  const int HScroll = m_pHScrollBar ? m_pHScrollBar->value() : 0;
  const int X0 = GetTextStartX(), L = GetLineNumberWidth();
  const int First = _FirstRow(), n = GetVisibleRowCount();
  const QColor Base = GetBaseColor();
  p.fillRect(QRect(HScroll, First * m_H, X0, n * m_H + m_H), Base);
  for (int r = First; r < First + n && r < m_Rows.size(); r++) {
    const QRgb c = _GetRowBackground(r);
    if (c != Base.rgba()) p.fillRect(QRect(HScroll, r * m_H, X0, m_H), QColor::fromRgba(c));
  }
  if (m_ShowExpIndicators) {
    p.setPen(GetSideBarColor());
    const int x = HScroll + L + m_H + 1;
    p.drawLine(x, 0, x, height() + (int)m_Rows.size() * m_H);
    _PaintIndicators(p);
  }
  if (!m_ShowLineNumbers) return;
  const I64 Freq = SYSVAR_GetInt(PREF_LINE_NUMBER_FREQ);
  _SetFont(p, GetAppFont(FONT_LINE_NUMBERS));
  _SetPen(p, GetTextColor(false).rgba());
  const int D = (L - m_Pad - 2) / std::max(m_W, 1);
  const int c = m_W >= m_DigitWidth ? (m_W - m_DigitWidth + 1) / 2 : 0;
  for (int r = First; r < First + n && r < m_Rows.size(); r++) {
    const EDITOR_ROW& Row = m_Rows[r];
    if (Row.Kind != 1 || !_IsNumbered(Freq, Row.Line, r == m_Cursor.y())) continue;
    const QRect Rect(QPoint(HScroll + m_Pad + c, r * m_H),
                     QPoint(HScroll + D * m_W + c + 2 * m_Pad + 1, r * m_H + m_H - 1));
    p.drawText(Rect, Qt::AlignLeft | Qt::AlignVCenter, QString::number(Row.Line));
  }
  _SetFont(p, m_Ui.canvasWidget->font());
}

void CSourceEditor::_PaintIndicators(QPainter& p) {
  const int HScroll = m_pHScrollBar ? m_pHScrollBar->value() : 0;
  const int L = GetLineNumberWidth() + HScroll, First = _FirstRow(), n = GetVisibleRowCount();
  const QPixmap Warning = GetPixmap(QStringLiteral("exclamation-small.png"));
  for (int r = std::max(First, 0); r < First + n && r < m_Rows.size(); r++) {
    const QRect Square = SRCEDIT_IndicatorRect(L, m_H, r);
    if (m_Rows[r].Kind == 1) {
      if (!IsRowExpandable(r)) continue;
      if (_HasMissingCodeWarning(r)) {
        QRect Target = Warning.rect();
        Target.moveCenter(Square.center());
        p.drawPixmap(Target, Warning);
      } else {
        DrawExpandBox(Square, &p, m_Rows[r].Expanded);
      }
      continue;
    }
    p.setPen(QPen(Qt::gray, m_StrokeWidth));
    const int x = (Square.left() + Square.right()) / 2 + 1;
    p.drawLine(x, r * m_H - 1, x, r * m_H + m_H);
    if (r + 1 >= m_Rows.size() || m_Rows[r + 1].Kind == 1)
      p.drawLine(x, r * m_H + m_H, L + m_H, r * m_H + m_H);
  }
}

void CSourceEditor::_PaintCaret(QPainter& p) {
  const int Row = m_Cursor.y();
  if (Row < 0) return;
  const int HScroll = m_pHScrollBar ? m_pHScrollBar->value() : 0;
  const int x = GetXOfCol(Row, m_Cursor.x()) + GetTextStartX();
  if (x < GetTextStartX() + HScroll) return;
  p.setPen(QColor::fromRgba(m_CaretPhase ? _GetCaretColor(Row) : _GetRowBackground(Row)));
  p.drawLine(x - 1, Row * m_H, x - 1, Row * m_H + m_H - 1);
  p.drawLine(x, Row * m_H, x, Row * m_H + m_H - 1);
}

void CSourceEditor::Paint() {
  QWidget* pCanvas = m_Ui.canvasWidget;
  QPainter p(pCanvas);
  _SetFont(p, pCanvas->font());
  p.fillRect(pCanvas->rect(), GetBaseColor());
  const int HScroll = m_pHScrollBar ? m_pHScrollBar->value() : 0;
  p.translate(-HScroll, -_FirstRow() * m_H);
  const int First = _FirstRow(), n = GetVisibleRowCount();
  for (int r = std::max(First, 0); r < First + n && r < m_Rows.size(); r++) {
    const QRgb c = _GetRowBackground(r);
    if (c != NO_BACKGROUND) p.fillRect(GetRowRect(r), QColor::fromRgba(c));
  }
  for (int r = std::max(First, 0); r < First + n && r < m_Rows.size(); r++) {
    if (m_SyntaxColoring) {
      _PaintColoredRow(p, r);
    } else {
      _PaintPlainRow(p, r, GetTextColor(true));
    }
  }
  if (!m_Selection.IsEmpty()) _PaintSelection(p);
  _PaintMargin(p);
  if (HasFocus()) _PaintCaret(p);
}
