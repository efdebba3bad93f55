// The source editor's painting: row backgrounds, coloured text, selection, margin with line
// numbers, caret.
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QScrollBar>
#include <QTextLayout>
#include <memory>
#include <vector>

#include "core/strconv.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "gui/widgets/backtrace.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/drawing.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/syntax.h"
#include "gui/windows/disassembly/CDisassemblyWindow.h"
#include "gui/windows/source/CSourceEditor.h"

namespace {

const int TEXT_RECT_WIDTH = 10000; // pixels of the rectangle a row's text is drawn into
const int TEXT_FLAGS = Qt::AlignLeft | Qt::TextSingleLine | Qt::TextExpandTabs;
const int NUMBER_FLAGS = Qt::AlignLeft | Qt::AlignVCenter;
const QRgb NO_BACKGROUND = 0xFFFFFFFF;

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
  if (p.font() != Font) p.setFont(Font); // cheaper than comparing keys, which format the font
}

} // namespace

// The glyphs of the printable ASCII characters in one font, drawn without shaping: usable when
// every such character always becomes the same glyph with the same advance (no kerning, no
// ligatures, one font), which one shaped probe holding every pair of them shows, and when
// drawing the glyphs gives the pixels drawText gives for the same flags and rectangle height.
struct SRCEDIT_GLYPHS {
  bool Usable = false;
  QRawFont Font;
  quint32 aGlyph[128] = {};
  qreal aAdvance[128] = {};
  qreal Baseline = 0;      // below the rectangle's top
  QGlyphRun Run;           // of Font, reused for every draw
  bool BlankSpace = false; // the space's glyph draws no pixel, so it is left out
};

namespace {

const int FIRST_PRINTABLE = 32, LAST_PRINTABLE = 126;

bool _IsPrintable(QStringView Text) {
  for (QChar c : Text) {
    if (c.unicode() < FIRST_PRINTABLE || c.unicode() > LAST_PRINTABLE) return false;
  }
  return true;
}

// Whether QTextLayout shapes one line of text in Font into the glyphs and advances of g, all in
// g's raw font on one baseline.
bool _Shape(const QFont& Font, const QString& Text, const SRCEDIT_GLYPHS& g) {
  QTextLayout Layout(Text, Font);
  QTextOption Option;
  Option.setWrapMode(QTextOption::NoWrap);
  Layout.setTextOption(Option);
  Layout.setCacheEnabled(true); // else the glyph runs shape the text once more
  Layout.beginLayout();
  QTextLine Line = Layout.createLine();
  if (!Line.isValid()) return false;
  Line.setLineWidth(1e9);
  Layout.endLayout();
  std::vector<quint32> Glyphs;
  std::vector<QPointF> Pos;
  for (const QGlyphRun& Run : Layout.glyphRuns()) {
    if (!(Run.rawFont() == g.Font)) return false;
    const QList<quint32> i = Run.glyphIndexes();
    const QList<QPointF> p = Run.positions();
    Glyphs.insert(Glyphs.end(), i.begin(), i.end());
    Pos.insert(Pos.end(), p.begin(), p.end());
  }
  if ((qsizetype)Glyphs.size() != Text.size() || Text.isEmpty()) return false;
  for (qsizetype k = 0; k < Text.size(); k++) {
    const ushort c = Text[k].unicode();
    if (Pos[k].y() != g.Baseline || Glyphs[k] != g.aGlyph[c]) return false;
    if (k + 1 < Text.size() && Pos[k + 1].x() - Pos[k].x() != g.aAdvance[c]) return false;
  }
  return true;
}

// Appends the glyphs of printable ASCII text that starts x pixels right of and y pixels below
// the run's origin (the top of its rectangle); returns the text's advance.
qreal _AppendGlyphs(const SRCEDIT_GLYPHS& g, qreal x, QStringView Text,
                    std::vector<quint32>& Glyphs, std::vector<QPointF>& Pos, qreal y = 0) {
  qreal a = 0;
  for (QChar Char : Text) {
    const ushort c = Char.unicode();
    if (c != ' ' || !g.BlankSpace) {
      Glyphs.push_back(g.aGlyph[c]);
      Pos.emplace_back(x + a, y + g.Baseline);
    }
    a += g.aAdvance[c];
  }
  return a;
}

// Draws the gathered glyphs as drawText draws them into a rectangle whose top is at y, with the
// flags and height g was checked for, then empties them.
void _FlushGlyphs(QPainter& p, SRCEDIT_GLYPHS& g, int y, std::vector<quint32>& Glyphs,
                  std::vector<QPointF>& Pos) {
  if (Glyphs.empty()) return;
  g.Run.setRawData(Glyphs.data(), Pos.data(), (int)Glyphs.size());
  p.drawGlyphRun(QPointF(0, y), g.Run);
  Glyphs.clear();
  Pos.clear();
}

void _DrawGlyphs(QPainter& p, SRCEDIT_GLYPHS& g, int x, int y, QStringView Text,
                 std::vector<quint32>& Glyphs, std::vector<QPointF>& Pos) {
  Glyphs.clear();
  Pos.clear();
  _AppendGlyphs(g, x, Text, Glyphs, Pos);
  _FlushGlyphs(p, g, y, Glyphs, Pos);
}

// A text in which every ordered pair of the characters follows one another exactly once (a de
// Bruijn sequence: the Lyndon words of length 1 and 2 in order, then the first character), so
// that one shaping of n * n + 1 characters meets every pair.
QString _EveryPairOnce(const QString& Chars) {
  QString Text;
  Text.reserve(Chars.size() * Chars.size() + 1);
  for (qsizetype a = 0; a < Chars.size(); a++) {
    Text += Chars[a];
    for (qsizetype b = a + 1; b < Chars.size(); b++) {
      Text += Chars[a];
      Text += Chars[b];
    }
  }
  if (!Chars.isEmpty()) Text += Chars[0];
  return Text;
}

// Builds and checks the glyphs of Font for drawText with Flags into a rectangle H high.
void _InitGlyphs(SRCEDIT_GLYPHS& g, const QFont& Font, int Flags, int H) {
  QString Chars;
  for (int c = FIRST_PRINTABLE; c <= LAST_PRINTABLE; c++)
    Chars += QChar(c);
  // Glyphs and advances from one shaped line of the characters with a trailing space.
  {
    QTextLayout Layout(Chars + QLatin1Char(' '), Font);
    Layout.beginLayout();
    QTextLine Line = Layout.createLine();
    if (!Line.isValid()) return;
    Line.setLineWidth(1e9);
    Layout.endLayout();
    const QList<QGlyphRun> Runs = Layout.glyphRuns();
    if (Runs.size() != 1) return;
    g.Font = Runs[0].rawFont();
    g.Run.setRawFont(g.Font);
    const QList<quint32> i = Runs[0].glyphIndexes();
    const QList<QPointF> p = Runs[0].positions();
    if (i.size() != Chars.size() + 1 || p.size() != i.size()) return;
    g.Baseline = p[0].y();
    for (int k = 0; k < Chars.size(); k++) {
      g.aGlyph[Chars[k].unicode()] = i[k];
      g.aAdvance[Chars[k].unicode()] = p[k + 1].x() - p[k].x();
    }
  }
  // Every ordered pair, in lines of a few hundred characters that overlap by one; of digits
  // only for the line numbers, which draw nothing else.
  const QString Pairs =
      _EveryPairOnce((Flags & Qt::AlignVCenter) ? QStringLiteral("0123456789") : Chars);
  const int CHUNK = 400;
  for (qsizetype k = 0; k + 1 < Pairs.size(); k += CHUNK - 1) {
    if (!_Shape(Font, Pairs.mid(k, CHUNK), g)) return;
  }
  // Whether the space draws nothing (checked with it kept in the run).
  {
    QImage Blank(4 * H, 3 * H, QImage::Format_ARGB32_Premultiplied);
    Blank.fill(Qt::white);
    const QImage White = Blank;
    QPainter p(&Blank);
    p.setPen(Qt::black);
    std::vector<quint32> Glyphs;
    std::vector<QPointF> Pos;
    _DrawGlyphs(p, g, H, H, QStringLiteral("  "), Glyphs, Pos);
    p.end();
    g.BlankSpace = Blank == White;
  }
  // The pixels of drawText beside the glyphs, for each candidate baseline.
  const QString Probe = (Flags & Qt::AlignVCenter) ? QStringLiteral("0123456789") : Chars;
  const QFontMetricsF Fm(Font);
  const int W = (int)Fm.horizontalAdvance(Probe) + 2 * H + 8;
  QImage Ref(W, 3 * H, QImage::Format_ARGB32_Premultiplied), Img(Ref.size(), Ref.format());
  Ref.fill(Qt::white);
  {
    QPainter p(&Ref);
    p.setFont(Font);
    p.setPen(Qt::black);
    p.drawText(QRect(H, H, W - 2 * H, H), Flags, Probe);
  }
  std::vector<qreal> Candidates;
  Candidates.push_back(g.Baseline);
  const qreal Centre = g.Baseline + (H - Fm.height()) / 2;
  for (qreal c : {Centre, std::floor(Centre), std::ceil(Centre), (qreal)qRound(Centre)})
    Candidates.push_back(c);
  for (int d = -H; d <= H; d++)
    Candidates.push_back(g.Baseline + d);
  const qreal Shaped = g.Baseline;
  std::vector<quint32> Glyphs;
  std::vector<QPointF> Pos;
  for (qreal c : Candidates) {
    g.Baseline = c;
    Img.fill(Qt::white);
    {
      QPainter p(&Img);
      p.setPen(Qt::black);
      _DrawGlyphs(p, g, H, H, Probe, Glyphs, Pos);
    }
    if (Img == Ref) {
      g.Usable = true;
      return;
    }
  }
  g.Baseline = Shaped;
}

// Checked glyphs by font key, flags and height, and the last two asked for (found without
// building a key).
struct GLYPH_CACHE {
  struct LAST {
    QFont Font;
    int Flags = 0, H = -1;
    std::shared_ptr<SRCEDIT_GLYPHS> pGlyphs;
  };
  QHash<QString, std::shared_ptr<SRCEDIT_GLYPHS>> ByKey;
  LAST aLast[2];
};

GLYPH_CACHE* g_pGlyphCache = nullptr;

// The cache lives while the application does: its raw fonts and fonts go with the font database.
GLYPH_CACHE& _GlyphCache() {
  if (!g_pGlyphCache) {
    g_pGlyphCache = new GLYPH_CACHE;
    qAddPostRoutine([] {
      delete g_pGlyphCache;
      g_pGlyphCache = nullptr;
    });
  }
  return *g_pGlyphCache;
}

// The checked glyphs of a font for drawText with Flags into rectangles H high, made once.
SRCEDIT_GLYPHS& _GetGlyphs(const QFont& Font, int Flags, int H) {
  GLYPH_CACHE& Cache = _GlyphCache();
  for (GLYPH_CACHE::LAST& l : Cache.aLast) {
    if (l.pGlyphs && l.Flags == Flags && l.H == H && l.Font == Font) return *l.pGlyphs;
  }
  const QString Key = Font.key() + QLatin1Char('/') + QString::number(Flags) + QLatin1Char('/') +
                      QString::number(H);
  std::shared_ptr<SRCEDIT_GLYPHS>& pGlyphs = Cache.ByKey[Key];
  if (!pGlyphs) {
    pGlyphs = std::make_shared<SRCEDIT_GLYPHS>();
    _InitGlyphs(*pGlyphs, Font, Flags, H);
  }
  GLYPH_CACHE::LAST& l = Cache.aLast[(Flags & Qt::AlignVCenter) ? 1 : 0];
  l.Font = Font;
  l.Flags = Flags;
  l.H = H;
  l.pGlyphs = pGlyphs;
  return *pGlyphs;
}

// The advance of printable ASCII text in the glyphs' font.
qreal _Width(const SRCEDIT_GLYPHS& g, QStringView Text) {
  qreal a = 0;
  for (QChar c : Text)
    a += g.aAdvance[c.unicode()];
  return a;
}

// Whether glyphs can be drawn straight onto the painter's device: no scaling, one device pixel
// per pixel.
bool _CanDrawGlyphs(const QPainter& p) {
  return p.transform().type() <= QTransform::TxTranslate && p.device() &&
         p.device()->devicePixelRatioF() == 1.0;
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
  r.SpanGen = m_SpanGen;
  const I32 Mode = r.Kind == 1 ? YFile::GetSourceKind(m_Extension) : (I32)SYNTAX_MODE_DISASM;
  // Scratch lists that keep their capacity from row to row (GUI thread only).
  static QList<SYNTAX_RANGE> Ranges;
  static QList<I32> Classes;
  Ranges.clear();
  Classes.clear();
  I32 State = r.CommentState;
  const bool Encoding = SYSVAR_GetInt(PREF_SHOW_ENCODINGS_SRC) != 0;
  const I32 MnemonicCol = CDisassemblyWindow::GetInstTextColumn(Encoding);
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
  const int X = m_PaintTextX + GetRowIndent(Row) * m_W;
  if (m_pTextGlyphs && _IsPrintable(Text) && _Width(*m_pTextGlyphs, Text) <= TEXT_RECT_WIDTH) {
    _DrawGlyphs(p, *m_pTextGlyphs, X, Row * m_H, Text, m_GlyphScratch, m_PosScratch);
    return;
  }
  p.drawText(QRect(X, Row * m_H, TEXT_RECT_WIDTH, m_H), TEXT_FLAGS, Text);
}

void CSourceEditor::_PaintColoredRow(QPainter& p, int Row) {
  if (m_Rows[Row].SpanGen != m_SpanGen || m_Rows[Row].Spans.isEmpty()) _TokenizeRow(Row);
  const EDITOR_ROW& r = m_Rows[Row];
  const bool Selected = _GetRowBackground(Row) == GetHighlightColor(true).rgba();
  const QRgb Caret = _GetCaretColor(Row);
  int X = m_PaintTextX + GetRowIndent(Row) * m_W;
  int Col = 0;
  SRCEDIT_GLYPHS* pGlyphs = m_GlyphsAdvanceSpans ? m_pTextGlyphs : nullptr;
  // Glyphs of consecutive spans of one colour go out in one run, in the spans' order.
  std::vector<quint32>& Glyphs = m_GlyphScratch;
  std::vector<QPointF>& Pos = m_PosScratch;
  Glyphs.clear();
  Pos.clear();
  QRgb RunColor = 0;
  for (const TEXT_SPAN& s : r.Spans) {
    if (s.Len <= 0) continue;
    const QStringView Raw = r.Text.mid(s.Start, s.Len);
    QString Expanded;
    QStringView Piece = Raw;
    if (Raw.contains(QLatin1Char('\t'))) {
      Expanded = StrConv::ExpandTabs(Raw.toString(), m_TabWidth, Col);
      Piece = Expanded;
    }
    const QRgb Color = Selected ? Caret : s.Color;
    if (pGlyphs && _IsPrintable(Piece)) {
      const qreal Width = _Width(*pGlyphs, Piece);
      if (Width <= TEXT_RECT_WIDTH) {
        if (!Glyphs.empty() && Color != RunColor) _FlushGlyphs(p, *pGlyphs, Row * m_H, Glyphs, Pos);
        if (Glyphs.empty()) {
          _SetPen(p, Color);
          RunColor = Color;
        }
        _AppendGlyphs(*pGlyphs, X, Piece, Glyphs, Pos);
        X += (int)Width;
        Col += Piece.size();
        continue;
      }
    }
    if (pGlyphs) _FlushGlyphs(p, *pGlyphs, Row * m_H, Glyphs, Pos);
    _SetPen(p, Color);
    const QString Text = Piece.toString();
    p.drawText(QRect(X, Row * m_H, TEXT_RECT_WIDTH, m_H), TEXT_FLAGS, Text);
    X += m_pFm ? (int)m_pFm->horizontalAdvance(Text) : -1;
    Col += Piece.size();
  }
  if (pGlyphs) _FlushGlyphs(p, *pGlyphs, Row * m_H, Glyphs, Pos);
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
      if (!_IsRowInPaint(i)) continue;
      const int x1 = i == Top ? GetXOfCol(Top, Left) + X0 : X0;
      const int x2 =
          i == Bottom ? GetXOfCol(Bottom, Right) + X0 : X0 + GetXOfCol(i, GetRowWidth(i)) - 1;
      p.fillRect(QRect(QPoint(x1, i * m_H), QPoint(x2, i * m_H + m_H - 1)), c);
    }
  }
  // A short selection without the focus (a find match while the find box has it) lies on the
  // light cursor-line colour: its text keeps the text colour, as the highlighted-text colour
  // (white in most styles) would not be readable there.
  const bool OnCursorLineColor = !m_Selection.Block && Bottom - Top + 1 <= 2 && !HasFocus();
  const QColor TextColor =
      OnCursorLineColor ? GetTextColor(true) : GetHighlightedTextColor(HasFocus());
  const int Last = m_Selection.Block ? Bottom - 1 : Bottom;
  const int First = _FirstRow(), Visible = GetVisibleRowCount();
  for (int i = std::max(Top, First); i <= Last && i < m_Rows.size() && i <= First + Visible; i++) {
    if (!_IsRowInPaint(i)) continue;
    const bool Clip = m_Selection.Block || i == Top || i == Bottom;
    const int x1 = (m_Selection.Block || i == Top) ? GetXOfCol(i, Left) + X0 : X0;
    const int x2 = (m_Selection.Block || i == Bottom) ? GetXOfCol(i, Right) + X0 : TEXT_RECT_WIDTH;
    p.setClipRect(QRect(QPoint(x1, i * m_H), QPoint(x2 - 1, i * m_H + m_H - 1)));
    p.setClipping(Clip);
    _PaintPlainRow(p, i, TextColor);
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
    if (!_IsRowInPaint(r)) continue;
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
  SRCEDIT_GLYPHS* pGlyphs = nullptr;
  if (_CanDrawGlyphs(p)) {
    SRCEDIT_GLYPHS& g = _GetGlyphs(p.font(), NUMBER_FLAGS, m_H);
    if (g.Usable) pGlyphs = &g;
  }
  m_GlyphScratch.clear();
  m_PosScratch.clear();
  for (int r = First; r < First + n && r < m_Rows.size(); r++) {
    const EDITOR_ROW& Row = m_Rows[r];
    if (!_IsRowInPaint(r)) continue;
    if (Row.Kind != 1 || !_IsNumbered(Freq, Row.Line, r == m_Cursor.y())) continue;
    const QRect Rect(QPoint(HScroll + m_Pad + c, r * m_H),
                     QPoint(HScroll + D * m_W + c + 2 * m_Pad + 1, r * m_H + m_H - 1));
    const QString Number = QString::number(Row.Line);
    if (pGlyphs && _Width(*pGlyphs, Number) <= Rect.width()) {
      // All numbers go out in one run, top to bottom as they would one by one.
      _AppendGlyphs(*pGlyphs, Rect.x(), Number, m_GlyphScratch, m_PosScratch, Rect.y());
    } else {
      if (pGlyphs) _FlushGlyphs(p, *pGlyphs, 0, m_GlyphScratch, m_PosScratch);
      p.drawText(Rect, NUMBER_FLAGS, Number);
    }
  }
  if (pGlyphs) _FlushGlyphs(p, *pGlyphs, 0, m_GlyphScratch, m_PosScratch);
  _SetFont(p, m_Ui.canvasWidget->font());
}

void CSourceEditor::_PaintIndicators(QPainter& p) {
  const int HScroll = m_pHScrollBar ? m_pHScrollBar->value() : 0;
  const int L = GetLineNumberWidth() + HScroll, First = _FirstRow(), n = GetVisibleRowCount();
  const QPixmap Warning = GetPixmap(QStringLiteral("exclamation-small.png"));
  for (int r = std::max(First, 0); r < First + n && r < m_Rows.size(); r++) {
    if (!_IsRowInPaint(r)) continue;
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
  m_PaintTextX = GetTextStartX();
  m_pTextGlyphs = nullptr;
  m_GlyphsAdvanceSpans = false;
  if (_CanDrawGlyphs(p)) {
    SRCEDIT_GLYPHS& g = _GetGlyphs(p.font(), TEXT_FLAGS, m_H);
    if (g.Usable) m_pTextGlyphs = &g;
    // Spans advance by their glyphs where those are the metrics' own.
    m_GlyphsAdvanceSpans = g.Usable && m_pFm &&
                           m_pFm->horizontalAdvance(QLatin1Char('0')) == g.aAdvance[(U8)'0'] &&
                           m_pFm->height() == QFontMetricsF(p.font()).height();
  }
  p.fillRect(pCanvas->rect(), GetBaseColor());
  const int HScroll = m_pHScrollBar ? m_pHScrollBar->value() : 0;
  p.translate(-HScroll, -_FirstRow() * m_H);
  const int First = _FirstRow(), n = GetVisibleRowCount();
  for (int r = std::max(First, 0); r < First + n && r < m_Rows.size(); r++) {
    if (!_IsRowInPaint(r)) continue;
    const QRgb c = _GetRowBackground(r);
    if (c != NO_BACKGROUND) p.fillRect(GetRowRect(r), QColor::fromRgba(c));
  }
  for (int r = std::max(First, 0); r < First + n && r < m_Rows.size(); r++) {
    if (!_IsRowInPaint(r)) continue;
    if (m_SyntaxColoring) {
      _PaintColoredRow(p, r);
    } else {
      _PaintPlainRow(p, r, GetTextColor(true));
    }
  }
  if (!m_Selection.IsEmpty()) _PaintSelection(p);
  _PaintMargin(p);
  if (HasFocus()) _PaintCaret(p);
  m_pTextGlyphs = nullptr;
  _RecordPaintedLooks(m_PaintRegion);
}

//
// Repainting only the rows that changed
//

bool CSourceEditor::ROW_LOOK::operator==(const ROW_LOOK& o) const {
  return Known == o.Known && Back == o.Back && CursorRow == o.CursorRow &&
         CursorCol == o.CursorCol && CaretOn == o.CaretOn;
}

bool CSourceEditor::VIEW_LOOK::operator==(const VIEW_LOOK& o) const {
  return FirstRow == o.FirstRow && HScroll == o.HScroll && RowCount == o.RowCount && H == o.H &&
         Size == o.Size && FileNo == o.FileNo && SpanGen == o.SpanGen && pText == o.pText &&
         TextSize == o.TextSize && Focus == o.Focus && Backtrace == o.Backtrace &&
         Syntax == o.Syntax && Numbers == o.Numbers && Indicators == o.Indicators &&
         SelBlock == o.SelBlock && Sel == o.Sel;
}

CSourceEditor::ROW_LOOK CSourceEditor::_RowLook(int Row) {
  ROW_LOOK l;
  l.Known = true;
  l.Back = _GetRowBackground(Row);
  l.CursorRow = Row == m_Cursor.y();
  if (l.CursorRow) {
    l.CursorCol = m_Cursor.x();
    l.CaretOn = m_CaretPhase;
  }
  return l;
}

CSourceEditor::VIEW_LOOK CSourceEditor::_ViewLook() const {
  VIEW_LOOK v;
  v.FirstRow = _FirstRow();
  v.HScroll = m_pHScrollBar ? m_pHScrollBar->value() : 0;
  v.RowCount = (I32)m_Rows.size();
  v.H = m_H;
  v.Size = m_Ui.canvasWidget->size();
  v.FileNo = m_FileNo;
  v.SpanGen = m_SpanGen;
  v.pText = m_Text.constData();
  v.TextSize = m_Text.size();
  v.Focus = HasFocus();
  v.Backtrace = IsBacktraceSyncActive();
  v.Syntax = m_SyntaxColoring;
  v.Numbers = m_ShowLineNumbers;
  v.Indicators = m_ShowExpIndicators;
  v.SelBlock = m_Selection.Block;
  if (!m_Selection.IsEmpty()) v.Sel = m_Selection.Normalized();
  return v;
}

// A row's strip of the canvas.
QRect CSourceEditor::_RowStrip(int Row) const {
  return QRect(0, (Row - _FirstRow()) * m_H, m_Ui.canvasWidget->width(), m_H);
}

// Whether painting the row can reach the painted area: its strip and one row either side, where
// tall glyphs and the inline-code connectors reach.
bool CSourceEditor::_IsRowInPaint(int Row) const {
  if (m_PaintRegion.isEmpty()) return true;
  return m_PaintRegion.intersects(_RowStrip(Row).adjusted(0, -m_H, 0, m_H));
}

// Keeps the looks of the rows the painted area covered whole; a new view forgets the others.
void CSourceEditor::_RecordPaintedLooks(const QRegion& Painted) {
  const VIEW_LOOK v = _ViewLook();
  const int First = _FirstRow(), n = std::max(GetVisibleRowCount(), 0);
  if (!(v == m_PaintedView) || m_PaintedLooks.size() != n) {
    m_PaintedView = v;
    m_PaintedLooks.fill(ROW_LOOK(), n);
  }
  const QRect Canvas = m_Ui.canvasWidget->rect();
  const bool One = Painted.rectCount() == 1;
  for (int i = 0; i < n; i++) {
    const QRect Strip = _RowStrip(First + i) & Canvas;
    const bool Whole =
        Painted.isEmpty() || Strip.isEmpty() ||
        (One ? Painted.boundingRect().contains(Strip) : (QRegion(Strip) - Painted).isEmpty());
    if (Whole) m_PaintedLooks[i] = _RowLook(First + i);
  }
}

void CSourceEditor::HoldRowUpdates(bool Hold) {
  m_RowUpdateHolds = std::max(m_RowUpdateHolds + (Hold ? 1 : -1), 0);
  if (m_RowUpdateHolds == 0 && m_RowCheckPending) UpdateChangedRows();
}

void CSourceEditor::UpdateChangedRows() {
  m_RowCheckPending = m_RowUpdateHolds > 0;
  if (m_RowCheckPending) return;
  QWidget* pCanvas = m_Ui.canvasWidget;
  if (!(_ViewLook() == m_PaintedView)) {
    pCanvas->update();
    return;
  }
  const int First = _FirstRow();
  QRegion Changed;
  for (int i = 0; i < m_PaintedLooks.size(); i++) {
    if (!(_RowLook(First + i) == m_PaintedLooks[i])) Changed += _RowStrip(First + i);
  }
  if (!Changed.isEmpty()) pCanvas->update(Changed);
}
