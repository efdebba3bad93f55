// The trace window's canvas: coordinates measured upward from the newest row, scrolling, the
// background and text passes over the rows that meet the view, block separators, header and
// instruction lines, source texts, the selection and the repaint decision.
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include "core/styleids.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "gui/widgets/backtrace.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/drawing.h"
#include "gui/framework/viewdata.h"
#include "gui/windows/disassembly/CDisassemblyWindow.h"
#include "gui/windows/source/CSideBar.h"
#include "gui/windows/trace/CInstTraceWindow.h"
#include "symbols/symdb.h"

namespace {

// Addresses from this value upward, ~0ULL included, get no point icon, no disassembly and no
// source text; their line shows only what GetInstLineText returns.
const U64 _FIRST_UNKNOWN_ADDR = 0xFFFFFFF0ULL;
const QColor _SEPARATOR_FILL(255, 242, 178);
const QColor _ROW0_LINE(0xAA, 0xAA, 0xAA);

// The halt text of a block type and the resume text it gives the next older block.
struct EVENT_TEXT_ROW {
  I32 Type;
  const char* sHalt;
  const char* sResume;
};
const EVENT_TEXT_ROW _aEventText[] = {
    {TRACE_BLOCK_RESET, "CPU reset", "Resuming"},
    {TRACE_BLOCK_BP, "CPU halt at breakpoint", "Resuming"},
    {TRACE_BLOCK_BP2, "CPU halt at breakpoint", "Resuming"},
    {TRACE_BLOCK_RUN_TO, "RunTo complete", "Running To"},
    {TRACE_BLOCK_SEMIHOSTING, "CPU halt at semihosting trap", "Resuming"},
    {TRACE_BLOCK_STEP, "Single step complete", "Single stepping"},
    {TRACE_BLOCK_STEP_INTO, "Step into complete", "Stepping into"},
    {TRACE_BLOCK_STEP_OVER, "Step over complete", "Stepping over"},
    {TRACE_BLOCK_STEP_OUT, "Step out complete", "Stepping out"},
};
// The Type here is not compared with anything: this row is the answer for types the table doesn't
// list, such as TRACE_BLOCK_CONTINUATION.
const EVENT_TEXT_ROW _OTHER_EVENT = {0, "CPU halt", "Resuming"};

const EVENT_TEXT_ROW& _EventText(I32 Type) {
  for (const EVENT_TEXT_ROW& r : _aEventText)
    if (r.Type == Type) return r;
  return _OTHER_EVENT;
}

// A device that is absent or disconnected counts as not running, so the newest line then gets the
// same inactive PC colour as on a halted device.
bool _IsRunning() {
  const CDevice* pDevice = CDevice::GetIfCreated();
  return pDevice && pDevice->IsConnected() && !pDevice->IsHalted();
}

// The side bar picture of a breakpoint or tracepoint at the address; none 0.
I32 _PointIcon(U64 Addr) {
  if (Addr >= _FIRST_UNKNOWN_ADDR) return SIDEBAR_ICON_NONE;
  I32 TPState;
  const I32 BPState = CViewData::GetBPStates(Addr, &TPState);
  // The order of the tests decides which picture wins when both kinds sit at one address: a
  // breakpoint, even a disabled one, hides a tracepoint.
  if (BPState == BP_STATE_ON) return SIDEBAR_ICON_BP;
  if (BPState == BP_STATE_DISABLED) return SIDEBAR_ICON_BP_DISABLED;
  if (TPState == BP_STATE_ON) return SIDEBAR_ICON_TP;
  if (TPState == BP_STATE_DISABLED) return SIDEBAR_ICON_TP_DISABLED;
  return SIDEBAR_ICON_NONE;
}

} // namespace

// The text joins two blocks: the halt part comes from the block itself, the resume part from the
// next newer one at Index - 1. With a TRACE_BLOCK_STEP at 0 and a TRACE_BLOCK_BP at 1, index 1
// gives "CPU halt at breakpoint, Single stepping". Block 0 has no newer block and takes
// "Resuming"; an index without a block gives an empty string.
QString CInstTraceWindow::GetBlockEventText(I32 Index) const {
  const TRACE_BLOCK* pBlock = _BlockAt(Index);
  if (!pBlock) return QString();
  const TRACE_BLOCK* pNewer = Index > 0 ? _BlockAt(Index - 1) : nullptr;
  const char* sResume = pNewer ? _EventText(pNewer->Type).sResume : "Resuming";
  return QLatin1String(_EventText(pBlock->Type).sHalt) + QStringLiteral(", ") +
         QLatin1String(sResume);
}

//
// Coordinates and scrolling
//

QRect CInstTraceWindow::GetViewRect() const {
  // The part of the canvas inside its margins. A canvas of 400 by 300 gives left 1, top 2, right
  // 398 and bottom 295, so 398 by 294 pixels. Painting, hit testing and the scroll ranges all
  // start from this rectangle and must keep using the same one.
  return m_pCanvas->rect().adjusted(1, 2, -1, -4);
}

// Content y is measured upward from the content's bottom; V scrolls the view up.
int CInstTraceWindow::_YToCanvas(I64 y) const {
  return (int)(GetViewRect().bottom() + 1 + m_pVScroll->value() - y);
}

// The row's YPos is its lower edge, so the top is found by subtracting the height. The rectangle
// ignores horizontal scrolling; painters subtract the bar's value themselves.
QRect CInstTraceWindow::_RowRect(I32 Row) {
  const int Bottom = _YToCanvas(_GetRowYPos(Row));
  const int h = _GetRowHeight(Row);
  const QRect View = GetViewRect();
  return QRect(View.left(), Bottom - h, View.width(), h);
}

QRect CInstTraceWindow::_HeaderRect(I32 Row) {
  const QRect View = GetViewRect();
  // The pinned row's header is placed at the top of the view instead of at its row, so hit
  // testing, scrolling and painting all find it where it is seen. This relies on m_PinnedRow as
  // the last paint set it.
  if (Row == m_PinnedRow)
    return QRect(View.left(), View.top() + 2, View.width() + m_pHScroll->value(),
                 m_HeaderHeight + 3);
  const QRect r = _RowRect(Row);
  // The width grows by the horizontal scroll value because _PaintHeader shifts the rectangle left
  // by that amount; the right end then stays at the edge of the view.
  return QRect(r.left(), r.top(), View.width() + m_pHScroll->value(), m_HeaderHeight + 3);
}

// Returns an invalid rectangle for a null item, a row out of range, or an instruction of a
// collapsed row, so callers test isValid() first. A line that is merely scrolled out of view still
// gets a valid rectangle.
QRect CInstTraceWindow::GetLineRect(TRIPLE Item) {
  if (Item.IsNull() || Item.Row < 0 || Item.Row >= GetRowCount()) return QRect();
  if (Item.Inst == -1) return _HeaderRect(Item.Row);
  const I32 Count = GetRowInstCount(Item.Row);
  if (!_IsRowExpanded(Item.Row) || Item.Inst < 0 || Item.Inst >= Count) return QRect();
  const QRect r = _RowRect(Item.Row);
  const int Top = r.top() + m_HeaderHeight + 3 + (Count - 1 - Item.Inst) * m_LineHeight;
  return QRect(r.left(), Top, r.width(), m_LineHeight);
}

// The last block is the oldest and so the topmost; its upper edge plus some fixed headroom is the
// whole height. With a separator height of 20 the headroom is 45 pixels. Without blocks the height
// is 0.
int CInstTraceWindow::_GetContentHeight() {
  const TRACE_BLOCK* pLast = _BlockAt(m_Blocks.NumItems - 1);
  if (!pLast) return 0;
  return pLast->YPos + pLast->Height + 2 * (GetSeparatorHeight() - 1) + 8 - 1;
}

// Sets both bars from the content and the view. Vertical value 0 shows the newest row at the
// bottom and the maximum shows the oldest: content of 1000 pixels in a view of 294 gives the range
// 0 to 706. Content that fits gets the range 0 to 0, which also makes Qt pull the value back to 0
// before the bar is hidden.
void CInstTraceWindow::_UpdateContentSize() {
  if (!m_pCanvas) return;
  const QRect View = GetViewRect();
  const int Height = _GetContentHeight();
  const bool VBar = Height > View.height();
  m_pVScroll->setRange(0, VBar ? Height - View.height() : 0);
  // A page is two lines short of the view, so some lines stay in sight as a reference after a page
  // move. The lower limit of 1 keeps the steps positive in a very small view or before the font
  // sizes are known.
  m_pVScroll->setPageStep(std::max(View.height() - 2 * m_LineHeight, 1));
  m_pVScroll->setSingleStep(std::max(m_LineHeight, 1));
  m_pVScroll->setVisible(VBar);
  const bool HBar = m_ContentWidth > View.width();
  m_pHScroll->setRange(0, HBar ? m_ContentWidth - View.width() : 0);
  m_pHScroll->setPageStep(std::max(5 * m_CharWidth, 1));
  m_pHScroll->setSingleStep(std::max(m_CharWidth, 1));
  m_pHScroll->setVisible(HBar);
}

void CInstTraceWindow::OnScrollBarValueChanged() {
  if (_NeedsRepaint()) _UpdateCanvas();
}

//
// Repaint decision
//

bool CInstTraceWindow::VIEW_STATE::operator==(const VIEW_STATE& o) const {
  // A field added to VIEW_STATE has to be filled in _CurrentViewState and compared here too;
  // otherwise a change in it alone leads to no repaint.
  return Rows == o.Rows && Insts == o.Insts && NumRefs == o.NumRefs && Height == o.Height &&
         Running == o.Running && Focus == o.Focus && ContentWidth == o.ContentWidth &&
         VScroll == o.VScroll && HScroll == o.HScroll && Cursor == o.Cursor && Anchor == o.Anchor &&
         Canvas == o.Canvas && Backtrace == o.Backtrace && Blink == o.Blink;
}

CInstTraceWindow::VIEW_STATE CInstTraceWindow::_CurrentViewState() const {
  auto* pThis = const_cast<CInstTraceWindow*>(this);
  VIEW_STATE s;
  s.Rows = pThis->GetRowCount();
  s.Insts = pThis->GetTotalInstCount();
  s.NumRefs = 0;
  s.Height = pThis->_GetContentHeight();
  s.Running = _IsRunning();
  s.Focus = pThis->HasFocus();
  s.ContentWidth = m_ContentWidth;
  s.VScroll = m_pVScroll->value();
  s.HScroll = m_pHScroll->value();
  s.Cursor = m_Cursor;
  s.Anchor = m_Anchor;
  s.Canvas = m_pCanvas->rect();
  s.Backtrace = IsBacktraceSyncActive();
  s.Blink = m_BlinkOn != 0;
  return s;
}

// This is more than a query: it stores the new state, so a second call without a change in between
// returns false. A caller that gets true must go on to _UpdateCanvas, or the change stays off the
// screen until something else differs.
bool CInstTraceWindow::_NeedsRepaint() {
  const VIEW_STATE s = _CurrentViewState();
  if (s == m_LastPainted) return false;
  m_LastPainted = s;
  return true;
}

// An empty window is the base's empty-window frame; a canvas is painted only when its view
// state changed.
void CInstTraceWindow::Repaint() {
  if (IsEmpty()) {
    CWindow::Repaint();
    return;
  }
  if (_NeedsRepaint()) _UpdateCanvas();
}

void CInstTraceWindow::_UpdateCanvas() {
  // Qt ignores update() on a widget that isn't visible, so with the canvas hidden the window
  // itself is asked to paint. update() only schedules the paint, and several requests before the
  // next paint event are merged into one.
  if (m_pCanvas->isVisible())
    m_pCanvas->update();
  else
    update();
}

// The blink flag is part of the view state, so each flip passes the check below and repaints.
// _OnKey sets the flag and restarts the timer, which keeps the caret visible while keys are being
// pressed.
void CInstTraceWindow::OnCursorBlinkTimeout() {
  m_BlinkOn = !m_BlinkOn;
  if (_NeedsRepaint()) _UpdateCanvas();
}

//
// Painting
//

bool CInstTraceWindow::OnPaint(QWidget* pWidget) {
  if (pWidget != m_pCanvas) return CWindow::OnPaint(pWidget);
  QPainter p(m_pCanvas);
  _PaintCanvas(p);
  return true;
}

// The expanded row whose header lies above the view while at least two of its lines still
// show in it; -1 none.
I32 CInstTraceWindow::_FindPinnedRow() {
  const QRect View = GetViewRect();
  // The content y of the view's upper edge, since the scroll value is the content y of its lower
  // edge.
  const I64 ViewTop = (I64)m_pVScroll->value() + View.height();
  const I32 Row = _FindRow(ViewTop, false);
  if (Row < 0 || !_IsRowExpanded(Row)) return -1;
  const I64 RowBottom = _GetRowYPos(Row);
  const I64 RowTop = RowBottom + _GetRowHeight(Row);
  if (RowTop <= ViewTop) return -1; // the header shows at its place
  // The lines below the header that meet the view.
  const I64 Shown = ViewTop - (RowBottom + 2);
  // With a line height of 16 at least 32 pixels must show. A row from y 100 to 500 is pinned when
  // the view's top is at 300, as 198 pixels show, but not at 130, where only 28 do.
  return Shown >= 2 * m_LineHeight ? Row : -1;
}

// Builds the selected area in canvas coordinates for _PaintCanvas, which uses it as a clip. It is
// empty when cursor and anchor coincide or either is null, and it covers only rows in or near the
// view, so it doesn't describe the whole selection.
QRegion CInstTraceWindow::_SelectionRegion() {
  QRegion Region;
  if (m_Cursor == m_Anchor || m_Cursor.IsNull() || m_Anchor.IsNull()) return Region;
  const bool AnchorFirst = _IsAbove(m_Anchor, m_Cursor);
  const TRIPLE Start = AnchorFirst ? m_Anchor : m_Cursor;
  const TRIPLE End = AnchorFirst ? m_Cursor : m_Anchor;
  const int H = m_pHScroll->value();
  const QRect View = GetViewRect();
  // The same formula places the caret in _PaintCanvas; the two have to change together or the
  // caret leaves the edge of the selection.
  auto ColX = [&](int Col) { return View.left() + m_CharWidth * Col + 3 - H; };
  // Both ends are compared with their columns set to 0, so the first and the last line count as
  // inside whatever their columns are.
  auto Between = [&](TRIPLE t) {
    const TRIPLE s{Start.Row, Start.Inst, 0}, e{End.Row, End.Inst, 0}, l{t.Row, t.Inst, 0};
    return !_IsAbove(l, s) && !_IsAbove(e, l);
  };
  const I32 Lo = std::max(_FindRow(m_pVScroll->value(), false) - 2, 0);
  const I32 Hi =
      std::min(_FindRow((I64)m_pVScroll->value() + View.height(), false) + 2, GetRowCount() - 1);
  // Row numbers grow with age, so counting down from Hi walks the screen from top to bottom.
  for (I32 Row = Hi; Row >= Lo; Row--) {
    QList<I32> aLines{-1};
    if (_IsRowExpanded(Row))
      for (I32 k = GetRowInstCount(Row) - 1; k >= 0; k--) {
        const QRect r = GetLineRect({Row, k, 0});
        if (r.bottom() >= View.top() && r.top() <= View.bottom()) aLines.append(k);
      }
    for (I32 k : aLines) {
      const TRIPLE l{Row, k, 0};
      if (!Between(l)) continue;
      const QRect r = GetLineRect(l);
      const bool First = Row == Start.Row && k == Start.Inst;
      const bool Last = Row == End.Row && k == End.Inst;
      int x0 = r.left(), x1 = r.right() + 1;
      // A block selection takes the same columns on each line. The upper end may have the larger
      // column, hence the minimum and maximum.
      if (m_BlockSelection) {
        x0 = ColX(std::min(Start.Col, End.Col));
        x1 = ColX(std::max(Start.Col, End.Col));
      } else {
        // The first line is selected from its column to the right edge, the last from the left
        // edge to its column, and those between in full. On a single line both limits apply:
        // columns 5 to 12 with 8-pixel characters, view left 1 and no scrolling give x 44 to 100.
        if (First) x0 = ColX(Start.Col);
        if (Last) x1 = ColX(End.Col);
      }
      if (x1 > x0) Region += QRect(x0, r.top(), x1 - x0, r.height());
    }
  }
  return Region;
}

void CInstTraceWindow::_PaintCanvas(QPainter& p) {
  // This must come before anything that asks for a header's place, as _HeaderRect and the row
  // painting depend on m_PinnedRow.
  m_PinnedRow = _FindPinnedRow();
  p.fillRect(m_pCanvas->rect(), GetBaseColor());
  if (GetTotalInstCount() == 0) return;
  const QRect View = GetViewRect();
  const I32 Lo = std::max(_FindRow(m_pVScroll->value(), false) - 2, 0);
  const I32 Hi =
      std::min(_FindRow((I64)m_pVScroll->value() + View.height(), false) + 2, GetRowCount() - 1);
  const I64 BlockLo = _FindBlockOfRow(Lo), BlockHi = _FindBlockOfRow(Hi);
  // One width for all rows in the painted range keeps their columns aligned. It is set before the
  // passes because both the instruction and the source texts are placed by it.
  m_TimestampWidth =
      _GetTimestampColumnWidth(GetRowInstIdx(Lo), GetRowInstIdx(Hi) + GetRowInstCount(Hi) - 1);
  // Paints one layer of everything in range. The pinned header comes last so that it covers the
  // lines and separators scrolled beneath it.
  auto Pass = [&](bool TextPass, bool Selected) {
    for (I32 Row = Hi; Row >= Lo; Row--)
      _PaintRow(p, Row, TextPass, Selected);
    for (I64 b = BlockLo; b <= BlockHi && b >= 0; b++)
      _PaintSeparator(p, (I32)b, TextPass, Selected);
    if (m_PinnedRow >= 0)
      _PaintHeader(p, m_PinnedRow, _HeaderRect(m_PinnedRow), TextPass, Selected);
  };
  p.setClipRect(View);
  const QRegion Sel = _SelectionRegion();
  if (Sel.isEmpty()) {
    Pass(false, false);
    Pass(true, false);
  } else {
    // With a selection the backgrounds are painted first and the highlight is laid over them. The
    // texts are then drawn twice with complementary clips, in highlighted colours inside the
    // selection and normal ones outside, so a character cut by the edge shows both colours.
    Pass(false, false);
    p.setClipRegion(Sel.intersected(View));
    p.fillRect(View, GetHighlightColor(HasFocus()));
    Pass(true, true);
    p.setClipRegion(QRegion(View).subtracted(Sel));
    Pass(true, false);
  }
  // The selection branch leaves a clip that excludes the selected area; without this reset the
  // caret could be cut off at the selection's edge.
  p.setClipRect(View);
  if (m_BlinkOn && !m_Cursor.IsNull()) {
    const QRect r = GetLineRect(m_Cursor);
    if (r.isValid()) {
      const int x = View.left() + m_CharWidth * m_Cursor.Col + 3 - m_pHScroll->value();
      p.setPen(GetTextColor(true));
      p.drawLine(x, r.top(), x, r.bottom());
    }
  }
  // _PaintSourceTexts may have raised m_ContentWidth during the passes, so the bars' ranges are
  // brought up to date afterwards.
  _UpdateContentSize();
}

void CInstTraceWindow::_PaintRow(QPainter& p, I32 Row, bool TextPass, bool Selected) {
  const QRect r = _RowRect(Row);
  const QRect View = GetViewRect();
  if (_IsRowExpanded(Row)) {
    const I32 Count = GetRowInstCount(Row);
    const int LinesTop = r.top() + m_HeaderHeight + 3;
    // Only the lines that meet the view.
    const I32 FirstVis =
        std::clamp<I32>((View.top() - LinesTop) / std::max(m_LineHeight, 1), 0, Count);
    // Positions count from the top of the row, and the clamps leave the loop empty when no line
    // can show. With 20 lines of height 16, LinesTop at -100 and a view from 2 to 295, positions 6
    // to 19 are painted, which are line indices 13 down to 0.
    const I32 LastVis =
        std::clamp<I32>((View.bottom() - LinesTop) / std::max(m_LineHeight, 1) + 1, 0, Count);
    I32 Newest = Count, OldestShown = -1; // as line indices
    for (I32 Pos = FirstVis; Pos < LastVis; Pos++) {
      const I32 k = Count - 1 - Pos;
      const QRect Line(r.left(), LinesTop + Pos * m_LineHeight, r.width(), m_LineHeight);
      _PaintInstLine(p, Row, k, Line, TextPass, Selected);
      Newest = std::min(Newest, k);
      OldestShown = std::max(OldestShown, k);
    }
    // Source texts and grid come after the loop, so they are drawn over the instruction lines.
    // OldestShown still at -1 means that no line was painted.
    if (TextPass && OldestShown >= 0) _PaintSourceTexts(p, Row, Newest, OldestShown, Selected);
  }
  // The pinned header is left to the pass itself, which draws it after all rows; drawn here, it
  // would be covered by the rows below.
  if (Row != m_PinnedRow) _PaintHeader(p, Row, _HeaderRect(Row), TextPass, Selected);
  if (Row == 0 && TextPass) {
    p.setPen(_ROW0_LINE);
    const int y = r.bottom() + 2;
    p.drawLine(View.left() + 2, y, View.right() - 2, y);
  }
}

void CInstTraceWindow::_PaintHeader(QPainter& p, I32 Row, const QRect& Rect, bool TextPass,
                                    bool Selected) {
  // The header counts as the cursor line only while nothing is selected; otherwise the selection's
  // highlight marks the area.
  const bool IsCursor = m_Cursor.Row == Row && m_Cursor.Inst == -1 && m_Cursor == m_Anchor;
  const QColor Back = IsCursor ? GetHighlightColor(HasFocus()) : AdjustColor(GetBaseColor(), 15);
  const QRect r = Rect.translated(-m_pHScroll->value(), 0).adjusted(0, 0, -1, -1);
  const bool Pinned = Row == m_PinnedRow;
  p.setRenderHint(QPainter::Antialiasing, true);
  // An ordinary header fills in the background pass and writes in the text pass. The pinned one
  // does both in each pass, since the text pass has meanwhile drawn instruction lines where it
  // stands and the fill must cover them again.
  if (!TextPass || Pinned) {
    QPainterPath Path;
    Path.addRoundedRect(r, 3, 3);
    p.fillPath(Path, Back);
  }
  if (TextPass || Pinned) {
    const QColor Text =
        Selected || IsCursor ? GetHighlightedTextColor(HasFocus()) : GetTextColor(true);
    p.setPen(Selected ? Text : Back.darker(130));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, 3, 3);
    // The inset leaves a centred square of a little over a third of the header's height: a height
    // of 18 gives an inset of 5 and a box of 8.
    const int Inset = (int)(r.height() / 3.222);
    const QRect Box(r.left() + Inset, r.top() + Inset, r.height() - 2 * Inset,
                    r.height() - 2 * Inset);
    p.setRenderHint(QPainter::Antialiasing, false);
    DrawExpandBox(Box, &p, _IsRowExpanded(Row));
    p.setPen(Text);
    p.setFont(GetAppFont(FONT_APP));
    const int x = r.left() + 2 * m_CharWidth + m_CharWidth / 2;
    const QString Name = _GetRowFuncName(Row);
    const QRect TextRect(x, r.top(), r.right() - x, r.height());
    m_Texts.Draw(p, TextRect, Name);
    const QString Info = _GetRowInfoText(Row);
    // The info text is right-aligned in the room left after the name and one space, so its
    // rectangle begins where the name ends.
    const int NameWidth = m_Texts.GetAdvance(p, Name + QLatin1Char(' '));
    m_Texts.Draw(p, TextRect.adjusted(NameWidth, 0, -m_CharWidth, 0), Info, Qt::AlignRight);
    // The lines painted next expect the canvas font, so the header's font must not stay set.
    p.setFont(m_pCanvas->font());
  }
  p.setRenderHint(QPainter::Antialiasing, false);
}

void CInstTraceWindow::_PaintSeparator(QPainter& p, I32 Block, bool TextPass, bool Selected) {
  const TRACE_BLOCK* pBlock = _BlockAt(Block);
  // A continuation block belongs to the same stretch as its newer neighbour and has no halt of its
  // own to show.
  if (!pBlock || pBlock->Type == TRACE_BLOCK_CONTINUATION) return;
  const QRect View = GetViewRect();
  // The separator takes the top of its block, one pixel in from either edge: a separator height of
  // 20 gives a box of 18. Its x is fixed, so it doesn't move with horizontal scrolling.
  const int Top = _YToCanvas((I64)pBlock->YPos + pBlock->Height);
  const QRect r(3, Top + 1, View.right() - 3, GetSeparatorHeight() - 2);
  if (r.bottom() < View.top() || r.top() > View.bottom()) return;
  if (!TextPass) {
    QPainterPath Path;
    Path.addRoundedRect(QRectF(r), 9, 9);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillPath(Path, _SEPARATOR_FILL);
    p.setPen(Selected ? GetHighlightedTextColor(HasFocus()) : AdjustColor(GetTextColor(true), 200));
    p.drawPath(Path);
    p.setRenderHint(QPainter::Antialiasing, false);
    return;
  }
  p.setPen(Selected ? GetHighlightedTextColor(HasFocus()) : GetTextColor(true));
  p.setFont(GetAppFont(FONT_APP));
  p.drawText(r, Qt::AlignCenter, GetBlockEventText(Block));
  p.setFont(m_pCanvas->font());
}

void CInstTraceWindow::_PaintInstLine(QPainter& p, I32 Row, I32 Inst, const QRect& r, bool TextPass,
                                      bool Selected) {
  const bool NoSel = m_Cursor == m_Anchor;
  const bool IsCursor = m_Cursor.Row == Row && m_Cursor.Inst == Inst;
  const bool Backtrace = IsBacktraceSyncActive();
  const bool IsPC = Row == 0 && Inst == 0;
  if (!TextPass) {
    QColor Back = GetBaseColor();
    // The cursor's colour takes precedence over that of the newest instruction. While backtrace
    // sync is active, the preference is on and the window lacks focus, the cursor line shows the
    // backtrace colour instead of the highlight.
    if (IsCursor && NoSel)
      Back = Backtrace && SYSVAR_GetInt(PREF_TRACE_SYNC_WITH_CODE) != 0 && !HasFocus()
                 ? GetAppColor(COLOR_PC_BACKTRACE)
                 : GetHighlightColor(HasFocus());
    else if (IsPC && !_IsRunning())
      Back = GetAppColor(COLOR_PC_INACTIVE);
    if (Back != GetBaseColor()) p.fillRect(r, Back); // the canvas is filled with the base
    return;
  }
  const I64 Index = GetRowInstIdx(Row) + Inst;
  const U64 Addr = GetInstAddr(Index);
  const QColor Text =
      Selected || (IsCursor && NoSel) ? GetHighlightedTextColor(HasFocus()) : GetTextColor(true);
  int x = r.left() + 3 - m_pHScroll->value();
  if (const I32 Icon = _PointIcon(Addr)) {
    const QPixmap Pix = m_pSideBar->GetScaledIcon(Icon);
    if (!Pix.isNull()) {
      p.drawPixmap(x, r.top() + (r.height() - Pix.height()) / 2, Pix);
      x += Pix.width();
    }
  }
  if (m_TimestampWidth != 0) {
    U8 Marked = 0;
    const QString Stamp = GetInstTimestampText(Index - 1, true, &Marked);
    const bool Highlighted = Selected || (IsCursor && NoSel);
    // Marked stamps get a lighter colour, but not on a highlighted line, where they keep the
    // highlighted text colour.
    p.setPen(Marked && !Highlighted ? GetTextColor(false).lighter(130) : Text);
    m_Texts.Draw(p, QRect(x, r.top(), m_TimestampWidth * m_CharWidth, r.height()), Stamp);
  }
  x += m_TimestampWidth * m_CharWidth;
  p.setPen(Text);
  // The extra content width keeps long lines from being cut by their own rectangle when scrolled
  // sideways; the painter's clip limits them to the view.
  const QRect TextRect(x, r.top(), std::max(r.right() - x, 0) + m_ContentWidth, r.height());
  // The disassembly window is not asked about such an address; the line's own text is drawn
  // instead.
  if (Addr >= _FIRST_UNKNOWN_ADDR) {
    m_Texts.Draw(p, TextRect, GetInstLineText(Addr));
    return;
  }
  _GetDasmText(Addr);
  CDisassemblyWindow::GetInstance()->PaintInstLine(
      p, TextRect, Addr, Selected, SYSVAR_GetInt(PREF_SHOW_ENCODINGS_ITRACE) != 0, false, 255);
}

// The source texts of the row's shown lines that start a source line, and the row's grid.
void CInstTraceWindow::_PaintSourceTexts(QPainter& p, I32 Row, I32 Newest, I32 Oldest,
                                         bool Selected) {
  const I64 First = GetRowInstIdx(Row);
  const QRect RowRect = _RowRect(Row);
  const int H = m_pHScroll->value();
  const bool NoSel = m_Cursor == m_Anchor;
  int PrevTop = -1;
  // The walk goes from the newest line up to the oldest, so PrevTop holds the top of the source
  // start just below the current one.
  for (I32 k = Newest; k <= Oldest; k++) {
    const U64 Addr = GetInstAddr(First + k);
    if (Addr >= _FIRST_UNKNOWN_ADDR || !ELF_IsLineStartAddr(Addr)) continue;
    const QRect Line = GetLineRect({Row, k, 0});
    const int Col = GetInstColumnWidth(Addr) + m_TimestampWidth;
    const int x = Line.left() + Col * m_CharWidth - H + m_CharWidth - 5;
    const QString Src = GetSrcText(Addr);
    // Without focus during backtrace sync the cursor line may carry the backtrace colour rather
    // than the highlight, so its source text keeps the normal colour.
    const bool OnCursor = m_Cursor.Row == Row && m_Cursor.Inst == k && NoSel &&
                          (HasFocus() || !IsBacktraceSyncActive());
    p.setPen(Selected || OnCursor ? GetHighlightedTextColor(HasFocus()) : GetTextColor(true));
    m_Texts.Draw(p, QRect(x, Line.top(), 100000, Line.height()), Src);
    // The width only grows here, as texts come into view: column 50, 30 characters and an 8-pixel
    // character width ask for 660 pixels.
    m_ContentWidth = std::max(m_ContentWidth, (Col + (int)Src.size() + 2) * m_CharWidth + 4);
    // The grid: a line above each source-line start but the row's oldest, and the source
    // column down to the previous start.
    p.setPen(GetAppColor(COLOR_TABLE_GRID_LINES));
    if (k != GetRowInstCount(Row) - 1)
      p.drawLine(RowRect.left(), Line.top(), RowRect.right(), Line.top());
    const int Bottom = PrevTop >= 0 ? PrevTop : RowRect.bottom() - 2;
    p.drawLine(x - 3, Line.top(), x - 3, Bottom);
    PrevTop = Line.top();
  }
  p.setPen(GetAppColor(COLOR_TABLE_GRID_LINES));
  const int Top = RowRect.top() + m_HeaderHeight + 3;
  p.drawLine(RowRect.left(), Top, RowRect.left(), RowRect.bottom() - 2);
  p.drawLine(RowRect.right(), Top, RowRect.right(), RowRect.bottom() - 2);
}
