/*
 * Draws call-level records as boxes over a time axis, one paint pass at a time. A pass freezes the
 * module's counters in m_Snap, picks record indices by walking pixel columns, turns them into
 * boxes with colours in m_Drawn, and lets the fill, tick and label steps share that list.
 * Positions count up from the oldest step while the module's instruction index counts back from
 * the newest, so _Pos and _Time mirror one into the other. The statics below hold the plot info,
 * font metrics and the two special records shared with the input handler.
 */
#include "gui/windows/timeline/CTimelinePainter.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <cmath>

#include "core/styleids.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "gui/widgets/backtrace.h"
#include "gui/widgets/colors.h"
#include "gui/framework/viewdata.h"
#include "gui/windows/timeline/plotpane.h"
#include "gui/windows/timeline/timeline_priv.h"
#include "symbols/symdb.h"

const QColor TLPAINT_HANDLER_COLOR(255, 215, 121);
const QColor TLPAINT_OUTLINE_COLOR(40, 40, 40);
const QColor TLPAINT_BAND_EVEN_COLOR(242, 248, 255);
const QColor TLPAINT_BAND_ODD_COLOR(248, 255, 255);
const QColor TLPAINT_SWITCH_COLOR(255, 244, 0);

namespace {

PLOT_INFO* s_pPublishedInfo = nullptr;
int s_PublishedLineHeight = 5;
int s_PublishedCharWidth = 5;
// Borrowed pointers, not copies: paint passes read through them, so the published records must
// outlive their publication.
const TIMELINE_REC* s_pSelectedRec = nullptr;
const TIMELINE_REC* s_pCursorRec = nullptr;

// For this long after the step count changed, PosToTime sends its times through
// TIMELINE_GetEndTime. A change seen at 5000 ms affects calls up to 5999 ms.
const qint64 GROWTH_HOLD_MS = 1000;
const U32 SYM_KIND_FUNC = 0x2E;
const int MIN_NAMED_WIDTH = 8;
const int MIN_TICK_PIXELS = 10;
const int MAX_TICK_STEPS = 1000;
const char* const UNKNOWN_NAME = "<unknown>";

// Compares by value because published records and freshly read ones are separate copies. pBase is
// compared as a pointer, and a null b matches nothing.
bool _Same(const TIMELINE_REC& a, const TIMELINE_REC* b) {
  return b && a.Level == b->Level && a.FuncIdx == b->FuncIdx && a.Start == b->Start &&
         a.End == b->End && a.pBase == b->pBase;
}

// The absolute position of mark n.
double _MarkPos(I64 n) {
  // A mark's position counts from *pBase when it has a base: Pos 40 with a base of 1000 lies at
  // 1040, without a base at 40.
  const auto* m = (const TIMELINE_MARK*)_TL.Marks.papItems[n];
  return (double)(m->Pos + (m->pBase ? *m->pBase : 0));
}

// Gives the end position of record k; the result counts only when *pOk is true.
I64 _AbsEnd(U32 RelLevel, I64 k, bool* pOk) {
  TIMELINE_REC r = {};
  *pOk = TIMELINE_GetRecord(RelLevel, k, &r) == 0;
  return (I64)r.End;
}

} // namespace

TIMELINE_SNAPSHOT TIMELINE_TakeSnapshot() {
  return {TIMELINE_GetTotalSteps(), TIMELINE_GetTotalAddrs(), TIMELINE_GetLowestLevel(),
          TIMELINE_GetHighestLevel(), TIMELINE_HasMarks()};
}

CTimelinePainter::CTimelinePainter(QWidget* pParent) : CPlotPainter(pParent) {}

CTimelinePainter::~CTimelinePainter() {
  // Readers of the published plot info get null from here on, not a pointer kept from a pane that
  // is gone.
  s_pPublishedInfo = nullptr;
  s_PublishedLineHeight = s_PublishedCharWidth = 5;
}

void CTimelinePainter::SetPlotFont(const QFont& Font) {
  CPlotPainter::SetPlotFont(Font);
  s_PublishedLineHeight = LineHeight();
  s_PublishedCharWidth = CharWidth();
}

void CTimelinePainter::SetPlotInfo(PLOT_INFO* pInfo) {
  CPlotPainter::SetPlotInfo(pInfo);
  s_pPublishedInfo = pInfo;
}

PLOT_INFO* CTimelinePainter::GetPublishedPlotInfo() {
  return s_pPublishedInfo;
}

int CTimelinePainter::GetPublishedLineHeight() {
  return s_PublishedLineHeight;
}

void CTimelinePainter::PublishRecords(const TIMELINE_REC* pSelected, const TIMELINE_REC* pCursor) {
  s_pSelectedRec = pSelected;
  s_pCursorRec = pCursor;
}

//
// Conversions and names
//

double CTimelinePainter::_Pos(I64 Time) const {
  // With 100 steps, instruction index 0 (the newest) becomes position 99 and index 99 becomes 0.
  // The cast comes before the subtraction, so zero steps give -1 and not a huge unsigned number.
  return (double)m_Snap.TotalSteps - 1 - TIMELINE_TimeToInstIdx(Time);
}

double CTimelinePainter::_Time(double Pos) const {
  return (double)TIMELINE_InstIdxToTime((double)m_Snap.TotalSteps - 1 - Pos, nullptr);
}

double CTimelinePainter::PosToTime(double Pos) {
  double t = _Time(Pos);
  // Inside a pass the clock reading taken at its start is used, so the hold cannot run out between
  // two boxes of the same picture.
  const qint64 Now = m_InPass ? m_PassNowMs : PLOTPANE_GetTimeMs();
  if (Now - m_LastGrowthMs < GROWTH_HOLD_MS) t = TIMELINE_GetEndTime(t);
  if (m_Snap.TotalSteps != m_LastTotalSteps) {
    m_LastTotalSteps = m_Snap.TotalSteps;
    m_LastGrowthMs = Now;
  }
  return t;
}

QRectF CTimelinePainter::RecRect(const TIMELINE_REC& Rec) {
  if (Rec.End == 0) return QRectF();
  // The corners are the start at the record's level and the end one level up. Since a higher level
  // may map to a smaller y, normalized() puts them in order.
  const QPointF a = ValueToPoint((I64)PosToTime((double)Rec.Start), Rec.Level);
  const QPointF b = ValueToPoint((I64)PosToTime((double)Rec.End), Rec.Level + 1);
  return QRectF(a, b).normalized();
}

QString CTimelinePainter::GetFuncName(I32 FuncIdx, bool Display) {
  if (FuncIdx < 0) return QLatin1String(UNKNOWN_NAME);
  // The handle is looked up once per function. A failed lookup stores 0 as well, so a function
  // without a symbol is not searched for again until the cache is cleared.
  auto It = m_SymCache.find(FuncIdx);
  if (It == m_SymCache.end()) {
    ELF_SYM_HANDLE h = 0;
    if (FuncIdx < _TL.Funcs.NumItems) {
      const auto* f = (const TIMELINE_FUNC*)_TL.Funcs.papItems[FuncIdx];
      const U32 Kind = SYM_KIND_FUNC;
      const QSymList Syms =
          ELF_FilterSymsByKind(ELF_FindSymsByAddr(f->Start, true, true, true), 1, &Kind);
      h = Syms.value(0, 0);
    }
    It = m_SymCache.insert(FuncIdx, h);
  }
  return Display ? ELF_GetSymDisplayName(It.value()) : ELF_GetSymName(It.value());
}

U64 CTimelinePainter::GetFuncAddr(I32 FuncIdx) {
  if (FuncIdx < 0) return (U64)-1;
  // Called for its side effect: it puts the symbol handle into m_SymCache, from which the address
  // is then read.
  GetFuncName(FuncIdx, false);
  return ELF_GetSymAddr(m_SymCache.value(FuncIdx, 0), true);
}

bool CTimelinePainter::_IsHandler(I32 FuncIdx) const {
  if (FuncIdx < 0 || FuncIdx >= _TL.Funcs.NumItems) return false;
  return ((const TIMELINE_FUNC*)_TL.Funcs.papItems[FuncIdx])->IsHandler != 0;
}

QFont CTimelinePainter::_GetRowFont() {
  const PLOT_INFO* i = GetPlotInfo();
  const QFont Default = GetAppFont(FONT_APP);
  if (i && i->PixelHeight != 0) {
    // PixelHeight is levels per pixel, so its inverse is the row height in pixels. At 0.125 a row
    // is 8 pixels high; with a line height of 16 the font shrinks to 6 pixels. Rows higher than a
    // text line use the default font.
    const unsigned a = (unsigned)(1 / i->PixelHeight);
    if ((unsigned)LineHeight() >= a) {
      const int Size = std::max(1, (int)a - 2);
      if (Size != m_RowFontSize) {
        m_RowFont = Default;
        m_RowFont.setPixelSize(Size);
        m_RowFontSize = Size;
        m_RowDigitWidth = QFontMetrics(m_RowFont).horizontalAdvance(QLatin1Char('0'));
      }
      return m_RowFont;
    }
  }
  // The digit width now belongs to the default font, so -1 makes the next small row build and
  // measure its font again.
  m_RowFontSize = -1;
  m_RowDigitWidth = CharWidth();
  return Default;
}

void CTimelinePainter::GetCodeRowRange(QPair<double, double>* pRange, I64 t1, I64 t2) {
  // Works with the counters of the last paint pass, as m_Snap is filled there.
  const double Bound = (double)m_Snap.TotalSteps - 1;
  // No steps yet: no rows (and no step position to convert).
  if (!(Bound >= 0)) {
    *pRange = qMakePair(0.0, 0.0);
    return;
  }
  double d = _Pos(t1);
  d = std::min(d < 1 ? 0.0 : d, Bound);
  const double f = std::min(_Pos(t2) + 1, Bound);
  const int Levels = m_Snap.HighestLevel - m_Snap.LowestLevel + 1;
  // A span that covers the whole trace, or ends before its first step, gets all levels without a
  // search.
  if (d == 0 && (f == Bound || f < 0)) {
    *pRange = qMakePair(0.0, (double)Levels);
    return;
  }
  int Low = -1;
  int High = -1;
  for (int r = 0; r < Levels; r++) {
    I64 a = 0;
    I64 b = 0;
    const U32 L = m_Snap.LowestLevel + (U32)r;
    if (L >= TIMELINE_NUM_LEVELS || !(d >= 0 && f >= d)) break; // a NaN position too
    // A non-zero result means the level has nothing between the positions. Low and High keep the
    // first and last level that has; levels 1 to 3 give the range 0 to 3.
    if (TIMELINE_FindRecords((U8)L, (U64)d, (U64)f, &a, &b) != 0) continue;
    if (Low < 0) Low = r;
    High = r;
  }
  *pRange = Low < 0 ? qMakePair(0.0, 0.0) : qMakePair(0.0, (double)(High - Low + 1));
}

//
// Paint pass
//

void CTimelinePainter::paintEvent(QPaintEvent*) {
  QImage& Image = PassImage();
  // Cached symbol handles belong to one loaded program file, so a new load stamp makes them stale.
  if (ELF_LoadStamp() != m_LoadStamp) {
    m_SymCache.clear();
    m_LoadStamp = ELF_LoadStamp();
  }
  // Counters and clock are read before any conversion, so the steps of the pass compute with the
  // same values.
  m_Snap = TIMELINE_TakeSnapshot();
  m_PassNowMs = PLOTPANE_GetTimeMs();
  m_InPass = true;
  UpdateCursorShape();
  QPainter p(&Image);
  FillBackground(&p);
  const CDevice* pDevice = CDevice::GetIfCreated();
  const bool Running = pDevice && pDevice->IsConnected() && !pDevice->IsHalted();
  if (!Running && GetPlotInfo()) {
    // _GetRowFont also sets m_RowDigitWidth, and _DrawLabels takes its fonts from the painter, so
    // this must precede the labels.
    p.setFont(_GetRowFont());
    CollectVisible(rect().right());
    _GatherDrawn();
    // Bands go below the grid and the boxes. This step also refills m_SwitchColumns, which the
    // lines and labels further down use.
    _DrawSegments(&p);
    DrawGrid(&p);
    for (int x : m_SwitchColumns)
      _DrawSwitchLine(&p, x, GetTimeAxisRect().top());
    _FillRecords(&p);
    _DrawTicks(&p);
    _DrawLabels(&p);
    _DrawSwitchLabels(&p);
  } else {
    // Emptying the lists keeps GetVisible() and GetSwitchColumns() in line with a picture that
    // shows only the grid.
    m_Visible.clear();
    m_Drawn.clear();
    m_SwitchColumns.clear();
    DrawGrid(&p);
  }
  p.setFont(font());
  DrawFrameAndTimeAxis(&p);
  EndPaintPass(&p, Image);
  m_InPass = false;
}

void CTimelinePainter::CollectVisible(int StartX) {
  m_Visible.clear();
  const PLOT_INFO& i = *GetPlotInfo();
  if (m_Snap.TotalSteps == 0) return;
  const int PlotLeft = GetPlotRect().left();
  const double Last = (double)m_Snap.TotalSteps - 1;
  auto Clamp = [Last](double v) { return (U64)std::min(std::max(v, 0.0), Last); };
  auto ColumnPos = [&](int x) {
    return (I64)_Pos((I64)((x - PlotLeft) * i.PixelWidth + (double)i.ViewportLeft));
  };
  const I64 t0 = std::max((I64)((0 - PlotLeft) * i.PixelWidth + (double)i.ViewportLeft),
                          i.DataLeft + i.DataStartOffset);
  const I64 t1 = std::min(i.ViewportRight, i.DataRight);
  const U64 u = Clamp(_Pos(t0));
  const U64 w = Clamp(_Pos(t1) + 1);
  for (U32 r = 0;; r++) {
    const U32 L = m_Snap.LowestLevel + r;
    // Levels are taken as contiguous: the first one without records ends the collection.
    if (L >= TIMELINE_NUM_LEVELS || TIMELINE_GetNumRecords(r) == 0) return;
    const I64 a = TIMELINE_FindRecord((U8)L, u);
    const I64 b = TIMELINE_FindRecord((U8)L, w);
    if (b < 0) return;
    I64 k = std::max<I64>(a, 0);
    bool Ok = false;
    // When u lies at or past the end of record k, it falls into the gap after it and the next
    // record is the first visible one.
    if ((I64)u >= _AbsEnd(r, k, &Ok)) k++;
    if (!Ok || k > b) return;
    I64 D = -1;
    I64 PrevM = -1;
    // Walks the columns from right to left and lists at most one record per column, so the effort
    // follows the pane's width and not the length of the trace. A column stands for positions m to
    // e, where e is the m of the column handled before it.
    for (int x = StartX; x >= 0; x--) {
      I64 e = PrevM;
      I64 m = ColumnPos(x);
      if (e == -1) e = m + 1;
      // Zoomed in, neighbouring columns share a position; m is then pushed one below e so the walk
      // keeps moving.
      if (m >= e) m = e - 1;
      m = std::max<I64>(m, 0);
      e = std::max<I64>(e, 0);
      PrevM = m;
      I64 N = std::max<I64>(TIMELINE_FindRecord((U8)L, (U64)m), 0);
      const I64 Z = TIMELINE_FindRecord((U8)L, (U64)e);
      const I64 EndN = _AbsEnd(r, N, &Ok);
      if (Z < 0 || !Ok) continue;
      // If m lies at or past the end of record N, the column begins in a gap and N moves to the
      // next record. With Z still below N the column holds just the gap.
      if (m >= EndN) N++;
      if (Z < N) continue;
      if (N < k) break;
      // If the column's first record is the one handled last, its last record is tried instead;
      // when that is the same too, the column adds nothing.
      if (N == D) {
        if (Z == D) continue;
        N = Z;
      }
      D = N;
      TIMELINE_REC Rec = {};
      // The selected record and the one under the cursor are left out because _GatherDrawn adds
      // them at the end, on top of their neighbours.
      if (TIMELINE_GetRecord(r, N, &Rec) != 0 || _IsSpecial(Rec)) continue;
      m_Visible.append(qMakePair(r, N));
      TIMELINE_REC Prev = {};
      if (TIMELINE_GetRecord(r, N - 1, &Prev) != 0) break;
      const QRectF Box = RecRect(Prev);
      // Columns right of the preceding record's box hold no earlier record, so the walk jumps over
      // them. From column 300 with an edge at 120, x becomes 119 and the loop goes on at 118.
      const int Right = (int)(Box.left() + Box.width());
      if (x > Right) {
        x = Right - 1;
        if (x < 0) break;
      }
    }
  }
}

bool CTimelinePainter::_IsSpecial(const TIMELINE_REC& Rec) const {
  return _Same(Rec, s_pSelectedRec) || _Same(Rec, s_pCursorRec);
}

// The listed records with a box, then the selected record and the one under the cursor, each
// with its box and colours.
void CTimelinePainter::_GatherDrawn() {
  m_Drawn.clear();
  auto Add = [this](const TIMELINE_REC& r) {
    DRAWN_REC d = {r, RecRect(r), QColor(), QColor(), _IsHandler(r.FuncIdx)};
    _Colors(r, &d.Fill, &d.Text);
    m_Drawn.append(d);
  };
  for (const QPair<U32, I64>& v : m_Visible) {
    TIMELINE_REC r = {};
    if (TIMELINE_GetRecord(v.first, v.second, &r) == 0 && r.End != 0) Add(r);
  }
  for (const TIMELINE_REC* p : {s_pSelectedRec, s_pCursorRec}) {
    if (p && p->End != 0) Add(*p);
  }
}

void CTimelinePainter::_Colors(const TIMELINE_REC& Rec, QColor* pFill, QColor* pText) const {
  // The order sets the precedence: without the focus a selected record loses its highlight and
  // falls through to the cursor, handler or plain colours.
  if (_Same(Rec, s_pSelectedRec) && hasFocus()) {
    *pFill = GetHighlightColor(true);
    *pText = GetHighlightedTextColor(true);
  } else if (_Same(Rec, s_pCursorRec) && GetBacktraceSelection().Position >= 0 &&
             SYSVAR_GetInt(PREF_TRACE_SYNC_WITH_CODE) != 0) {
    *pFill = GetAppColor(COLOR_PC_BACKTRACE);
    *pText = Qt::black;
  } else if (_IsHandler(Rec.FuncIdx)) {
    *pFill = TLPAINT_HANDLER_COLOR;
    *pText = Qt::black;
  } else {
    *pFill = GetShadedBaseColor(2);
    *pText = GetTextColor(true);
  }
}

void CTimelinePainter::_FillRecords(QPainter* p) {
  p->save();
  p->setPen(Qt::NoPen);
  QColor Brush; // neighbouring boxes mostly share their colour: the brush changes seldom
  for (const DRAWN_REC& d : m_Drawn) {
    if (d.Fill != Brush || !Brush.isValid()) {
      Brush = d.Fill;
      p->setBrush(Brush);
    }
    if (d.Handler) {
      const double Radius = std::fabs(d.Box.height()) / 3;
      p->drawRoundedRect(d.Box, Radius, Radius);
    } else {
      p->drawRect(d.Box);
    }
  }
  p->restore();
}

void CTimelinePainter::_DrawTicks(QPainter* p) {
  const PLOT_INFO& i = *GetPlotInfo();
  if (i.PixelWidth <= 0) return;
  const double Last = (double)m_Snap.TotalSteps - 1;
  p->save();
  QColor CurFill;
  for (const DRAWN_REC& d : m_Drawn) {
    const TIMELINE_REC& r = d.Rec;
    const QRectF Part = d.Box.intersected(QRectF(rect()));
    if (Part.isEmpty()) continue;
    if (d.Fill != CurFill || !CurFill.isValid()) {
      CurFill = d.Fill;
      p->setPen(CurFill.darker(130));
    }
    const double t0 = PosToTime((double)r.Start);
    const double t1 = PosToTime((double)r.End);
    auto StartPos = [&](double x) {
      I64 Time = 0;
      PointToValue(QPointF(x, 0), &Time, nullptr);
      return (I64)std::min(std::max(std::floor(_Pos(Time) + 0.5), 0.0), Last);
    };
    // Walks inwards from both visible ends. A walk stops where two instructions come closer than
    // MIN_TICK_PIXELS, so a box with a dense middle still gets ticks near its ends.
    for (int Dir : {1, -1}) {
      I64 Pos = StartPos(Dir > 0 ? Part.left() : Part.right());
      double PrevX = NAN;
      for (int Step = 0; Step <= MAX_TICK_STEPS; Step++, Pos += Dir) {
        if (Pos < 0 || (double)Pos > Last) break;
        const double t = PosToTime((double)Pos);
        if (t < t0 || t > t1) break;
        if (Dir > 0 ? t > (double)i.ViewportRight : t < (double)i.ViewportLeft) break;
        const double x = ValueToPoint((I64)t, 0).x();
        // Ticks at x 200 and 206 would be too close, so the walk ends before drawing the second.
        // NAN marks that there is no predecessor yet.
        if (!std::isnan(PrevX) && std::fabs(x - PrevX) < MIN_TICK_PIXELS) break;
        PrevX = x;
        // The outline already marks the record's start and end. PrevX is set before this test, so
        // the next tick's spacing counts from the border.
        if (std::fabs(t - t0) <= 0.5 || std::fabs(t - t1) <= 0.5) continue;
        const double Top = Part.top() + 1;
        const double Bottom = Part.bottom();
        p->drawLine(QPointF(x, Top), QPointF(x, Top + (Bottom - Top) * 0.3));
      }
    }
  }
  p->restore();
}

void CTimelinePainter::_DrawLabels(QPainter* p) {
  const QRect Window = rect();
  p->save();
  p->setClipRect(Window.adjusted(0, 0, 0, -GetTimeAxisRect().height()));
  // A handler's name is italic, any other upright.
  QFont aFont[2] = {p->font(), p->font()};
  aFont[0].setItalic(false);
  aFont[1].setItalic(true);
  int CurFont = -1;
  // Pen and font change only when a box needs others than its predecessor: most boxes are
  // too narrow for a name and share the outline colour.
  QColor CurPen;
  auto SetPen = [p, &CurPen](const QColor& c) {
    if (c == CurPen && CurPen.isValid()) return;
    CurPen = c;
    p->setPen(c);
  };
  const bool Signatures = SYSVAR_GetInt(PREF_SHOW_FUNC_TYPE_SIGNATURES) != 0;
  p->setBrush(Qt::NoBrush);
  for (const DRAWN_REC& d : m_Drawn) {
    const TIMELINE_REC& r = d.Rec;
    const QRectF& Box = d.Box;
    const bool Handler = d.Handler;
    const double Radius = std::fabs(Box.height()) / 3;
    SetPen(_Same(r, s_pSelectedRec) ? TLPAINT_OUTLINE_COLOR.lighter(110) : TLPAINT_OUTLINE_COLOR);
    if (Handler) {
      p->drawRoundedRect(Box, Radius, Radius);
    } else {
      p->drawRect(Box);
    }
    if (Box.width() < MIN_NAMED_WIDTH) continue;
    if (CurFont != (int)Handler) {
      CurFont = (int)Handler;
      p->setFont(aFont[CurFont]);
    }
    SetPen(d.Text);
    const QRectF Clipped = Box.intersected(QRectF(Window));
    const QString Name = GetFuncName(r.FuncIdx, true);
    const QVariant Icon = CViewData::GetBPIcon(GetFuncAddr(r.FuncIdx), true);
    if (Icon.canConvert<QPixmap>()) {
      const QPixmap Pixmap = Icon.value<QPixmap>();
      const double Side = std::min(Clipped.height() - 2, (double)Pixmap.width());
      // The icon goes 2 pixels left of the centred name. In a 200-pixel box at 0, with a name of
      // 100 and a side of 16, x is 32; the icon is dropped unless x is more than 4 pixels inside
      // the box.
      const double x =
          Clipped.left() + (Clipped.width() - GetAppFontTextWidth(FONT_APP, Name)) / 2 - Side - 2;
      if (x > Clipped.left() + 4) {
        p->drawPixmap(QRectF(x, Clipped.top() + (Clipped.height() - Side) / 2, Side, Side), Pixmap,
                      QRectF(Pixmap.rect()));
      }
    }
    Qt::Alignment Align = Qt::AlignHCenter;
    // The name's width is estimated from the digit width: 20 characters at 7 pixels need 140. In a
    // narrower box the name's beginning stays visible when signatures are shown, otherwise its
    // end.
    if (Clipped.width() < Name.size() * m_RowDigitWidth) {
      Align = Signatures ? Qt::AlignLeft : Qt::AlignRight;
    }
    p->drawText(Clipped, (int)(Align | Qt::AlignVCenter | Qt::TextSingleLine), Name);
  }
  p->restore();
}

void CTimelinePainter::_DrawSegments(QPainter* p) {
  // Cleared before the early return, so columns of an earlier pass do not linger when the marks
  // are gone.
  m_SwitchColumns.clear();
  const I64 NumMarks = _TL.Marks.NumItems;
  if (NumMarks <= 1 || !m_Snap.HasMarks) return;
  const PLOT_INFO& i = *GetPlotInfo();
  const I64 DataStart = i.DataLeft + i.DataStartOffset;
  const int xFrom = std::min(std::max(TimeToX(DataStart), 0), GetPlotRect().right());
  const int xTo = std::min(std::max(TimeToX(i.DataRight), 0), GetPlotRect().right());
  p->fillRect(QRect(QPoint(TimeToX(DataStart), 0), QPoint(TimeToX(i.DataRight), height())),
              TLPAINT_BAND_ODD_COLOR);
  I64 m0 = 0;
  PointToValue(QPointF(0, 0), &m0, nullptr);
  const double m = std::max(_Pos(m0), 0.0);
  I64 Prev = -2;
  for (int x = xFrom; x <= xTo; x++) {
    const I64 t = XToTime(x);
    const double Pos = std::max(_Pos(t), 0.0);
    const I64 I = TIMELINE_FindMark((U64)Pos);
    // The segment already open at the first column is not a switch, so it paints no band and
    // yields no line.
    const bool Changed = I != Prev && I >= 0 && x != xFrom;
    Prev = I;
    if (!Changed) continue;
    const double s = _MarkPos(I);
    const double e = I + 1 < NumMarks ? _MarkPos(I + 1) : (double)m_Snap.TotalSteps;
    const double ts = PosToTime(s);
    const double te = PosToTime(e);
    if (te - ts >= i.PixelWidth) {
      const I64 Left = std::max((I64)ts, DataStart);
      const I64 Right = std::min((I64)te, i.DataRight);
      const QRectF Band(ValueToPoint(Left, i.ViewportTop), ValueToPoint(Right, i.ViewportBottom));
      // The colour alternates counting back from the newest mark: of 5 marks, index 3 gets the
      // even colour and index 4 the odd one.
      const bool Even = (NumMarks - I) % 2 == 0;
      p->fillRect(Band.normalized(), Even ? TLPAINT_BAND_EVEN_COLOR : TLPAINT_BAND_ODD_COLOR);
    }
    if (s >= m && (m_SwitchColumns.isEmpty() || std::abs(x - m_SwitchColumns.last()) > 3)) {
      m_SwitchColumns.append(x);
    }
  }
}

void CTimelinePainter::_DrawSwitchLine(QPainter* p, int x, int y) {
  if (!rect().contains(QPoint(x, y))) return;
  DrawVLine(p, x, 0, y, TLPAINT_SWITCH_COLOR);
  DrawVLine(p, x - 1, 0, y, TLPAINT_SWITCH_COLOR.darker(105));
}

void CTimelinePainter::_DrawSwitchLabels(QPainter* p) {
  const QString Text = QStringLiteral("Task Switch");
  const int n = (int)m_SwitchColumns.size();
  for (int k = 0; k < n; k++) {
    const int x = m_SwitchColumns[k];
    // A label needs more room on both sides than the last drawn label was wide. With a width of 90
    // and columns 100, 150 and 400, just 400 gets one.
    const bool LeftFree = k == 0 || x - m_SwitchColumns[k - 1] > m_LastLabelWidth;
    const bool RightFree = k == n - 1 || m_SwitchColumns[k + 1] - x > m_LastLabelWidth;
    if (!LeftFree || !RightFree) continue;
    p->save();
    QFont Font = GetAppFont(FONT_APP);
    Font.setPointSizeF(Font.pointSizeF() + 1);
    p->setFont(Font);
    const QFontMetrics Metrics(Font);
    const int w = Metrics.horizontalAdvance(Text) + 10;
    const int h = Metrics.height() + 6;
    QRect Box(0, 0, w, h);
    Box.moveCenter(QPoint(x, 5));
    Box.translate(0, h / 2);
    p->setPen(TLPAINT_SWITCH_COLOR);
    p->setBrush(Qt::white);
    p->drawRoundedRect(Box, 2, 2);
    p->setPen(GetTextColor(true));
    const QRect Row(Box.left() + 5, Box.top() + 3, Box.width() - 10, Metrics.height());
    p->drawText(Row, Qt::AlignRight | Qt::AlignVCenter, Text);
    m_LastLabelWidth = w;
    p->restore();
  }
}
