/*
 * Turns mouse, key, hover, menu and scroll bar input on the instruction timeline into a selected
 * record, tooltips and jumps of the plot. Events of the parent object arrive through eventFilter,
 * which does nothing until plot info and painter are set. Records are kept in instruction
 * positions while the plot works in time, so lookups and jumps go through _Pos and _Time. The
 * selected record and the record under the cursor are shared with the painter by pointer; commands
 * act on the selected one and fall back to the cursor's.
 */
#include "gui/windows/timeline/CTimelineInputHandler.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <cmath>

#include "core/strconv.h"
#include "core/sysvar.h"
#include "gui/framework/CToolTip.h"
#include "gui/windows/timeline/CLongRangeScrollBar.h"
#include "gui/windows/timeline/plotpane.h"
#include "gui/windows/timeline/timeline_priv.h"
#include "symbols/symdb.h"

namespace {

// The first delay applies while no tooltip is visible, the shorter one while a visible tooltip
// follows the pointer. Closer than TOOLTIP_STILL_PIXELS to the last press, no tooltip is started.
const int TOOLTIP_DELAY_MS = 500;
const int TOOLTIP_FOLLOW_MS = 50;
const int TOOLTIP_STILL_PIXELS = 6;
// Sent with InstSelected to report that nothing is selected.
const U64 NO_ADDR = ~0ull;
const char* const UNKNOWN_NAME = "<unknown>";

// Negates in unsigned arithmetic, so even the smallest I64 gives its correct magnitude, 2^63,
// without signed overflow.
U64 _Abs(I64 v) {
  return v < 0 ? (U64)0 - (U64)v : (U64)v;
}

} // namespace

CTimelineInputHandler::CTimelineInputHandler(QObject* pParent) : CPlotInputHandler(pParent) {
  if (pParent) pParent->installEventFilter(this);
  m_pTooltipTimer = new QTimer(this);
  // Single shot, and restarted by each hover move, so the tooltip is built only once the pointer
  // has rested for the whole interval.
  m_pTooltipTimer->setSingleShot(true);
  connect(m_pTooltipTimer, &QTimer::timeout, this, &CTimelineInputHandler::OnTooltipDelayTimeout);
}

CTimelineInputHandler::~CTimelineInputHandler() {
  delete m_pTooltipTimer;
  // The published pointers refer to members of this object, so they are withdrawn before the
  // members go away.
  CTimelinePainter::PublishRecords(nullptr, nullptr);
  if (m_pPainter) m_pPainter->removeEventFilter(this);
  m_pPainter = nullptr;
  m_pControls = nullptr;
}

// Data units per pixel, one unit being one level. The lower limit caps a level at the line height
// plus 6 pixels: 4 levels on 200 pixels would give 0.02, but with a line height of 14 the result
// is 1/20 = 0.05, which is 20 pixels per level.
double CTimelineInputHandler::GetYResolution() {
  const int h = m_pPainter ? m_pPainter->GetPlotRect().height() : 0;
  const double PerPixel = h != 0 ? m_pInfo->DataHeight / h : 1.0;
  return std::max(PerPixel, 1.0 / std::max(1, CTimelinePainter::GetPublishedLineHeight() + 6));
}

void CTimelineInputHandler::SetPlotWidget(CPlotPainter* pPainter) {
  m_pPainter = pPainter;
  // Publishes addresses, not copies: later changes of the two records need only a repaint to show.
  CTimelinePainter::PublishRecords(&m_SelectedRec, &m_CursorRec);
  if (pPainter) pPainter->installEventFilter(this);
}

// The base class stores the controls first, as _Controls() is used right after. The menu actions
// share one slot that tells them apart by sender(), so a new action needs a branch in
// OnInputViaMenu too.
void CTimelineInputHandler::SetControls(PLOT_CONTROLS* pControls) {
  CPlotInputHandler::SetControls(pControls);
  if (!pControls) return;
  const PLOT_CODE_CONTROLS& c = *_Controls();
  for (QAction* p : {c.GoToStartAction, c.GoToEndAction, c.NextOnLevelAction, c.PrevOnLevelAction,
                     c.NextExecutionAction, c.PrevExecutionAction}) {
    if (p) connect(p, &QAction::triggered, this, &CTimelineInputHandler::OnInputViaMenu);
  }
  for (CLongRangeScrollBar* p : {c.HorizontalScrollBar, c.CursorScrollBar}) {
    if (p) connect(p, &QScrollBar::valueChanged, this, &CTimelineInputHandler::OnCursorPosChanged);
  }
}

QPair<double, double> CTimelineInputHandler::GetVerticalZoomRange(QWheelEvent* pEvent) {
  const QPair<double, double> r = CPlotInputHandler::GetVerticalZoomRange(pEvent);
  const PLOT_INFO& i = *m_pInfo;
  const bool All = i.ViewportTop >= i.DataTop && i.DataBottom >= i.ViewportBottom;
  // When all levels are visible, or the range would begin below zero, it is moved to start at 0
  // with its height kept: (-2, 6) becomes (0, 8).
  if (All || r.first < 0) return qMakePair(0.0, r.second - r.first);
  return r;
}

void CTimelineInputHandler::ClearRecords() {
  m_SelectedRec = {};
  m_CursorRec = {};
}

//
// Records
//

double CTimelineInputHandler::_Pos(I64 Time) const {
  // Instruction indexes count back from the newest step, record positions forward from the oldest.
  // With 1000 steps, index 0 is position 999. _Time is the inverse.
  return (double)TIMELINE_GetTotalSteps() - 1 - TIMELINE_TimeToInstIdx(Time);
}

I64 CTimelineInputHandler::_Time(double Pos) const {
  return TIMELINE_InstIdxToTime((double)TIMELINE_GetTotalSteps() - 1 - Pos, nullptr);
}

const TIMELINE_REC& CTimelineInputHandler::_Current() const {
  // End == 0 marks an empty record throughout this class, so clearing the selection brings the
  // cursor's record back into effect.
  return m_SelectedRec.End != 0 ? m_SelectedRec : m_CursorRec;
}

// Returns 0 and fills pRec when a record of the level covers the time, else -1. Level is relative
// to the lowest level and may be negative, as it can come straight from a pointer position.
int CTimelineInputHandler::FindRecordAt(int Level, I64 Time, TIMELINE_REC* pRec) const {
  const PLOT_INFO& i = *m_pInfo;
  if (Time < i.DataLeft + i.DataStartOffset || Time > i.DataRight || Level < 0) return -1;
  const double p = _Pos(Time);
  if (p < 0) return -1;
  // TIMELINE_FindRecords takes absolute levels, TIMELINE_GetRecord relative ones. With a lowest
  // level of 3, relative level 2 is looked up as 5 but read as 2.
  const U32 Abs = (U32)TIMELINE_GetLowestLevel() + (U32)Level;
  if (Abs >= TIMELINE_NUM_LEVELS) return -1;
  I64 First = 0;
  I64 Last = 0;
  if (TIMELINE_FindRecords((U8)Abs, (U64)p, (U64)p, &First, &Last) != 0) return -1;
  return TIMELINE_GetRecord((U32)Level, First, pRec) == 0 ? 0 : -1;
}

// Tries the highest level first, so where records of several levels cover the time, the highest
// one wins. Relies on m_Snap for the level range; the caller must have refreshed it.
int CTimelineInputHandler::FindCursorRec(I64 Time, TIMELINE_REC* pRec) {
  for (int r = m_Snap.HighestLevel - m_Snap.LowestLevel; r >= 0; r--) {
    if (FindRecordAt(r, Time, pRec) == 0) return 0;
  }
  return -1;
}

// Searches each level for the nearest record of the function starting strictly after (Next) or
// before the time, then keeps the closest over all levels. With starts 40, 90, 100 and 130 and a
// position of 100, next is 130 and previous is 90. A time before the first position counts as
// position 0.
int CTimelineInputHandler::_FindExecution(I64 Time, I32 FuncIdx, bool Next, TIMELINE_REC* pRec) {
  m_Snap = TIMELINE_TakeSnapshot();
  const double p = _Pos(Time);
  const U64 e = p < 0 ? 0 : (U64)p;
  int BestLevel = -1;
  I64 BestIdx = -1;
  U64 BestStart = 0;
  for (int r = 0; r <= m_Snap.HighestLevel - m_Snap.LowestLevel; r++) {
    const I64 n = TIMELINE_GetNumRecords((U32)r);
    I64 Found = -1;
    U64 FoundStart = 0;
    for (I64 k = 0; k < n; k++) {
      TIMELINE_REC Rec = {};
      if (TIMELINE_GetRecord((U32)r, k, &Rec) != 0 || Rec.FuncIdx != FuncIdx) continue;
      if (Next && Rec.Start > e) {
        Found = k;
        FoundStart = Rec.Start;
        break;
      }
      if (!Next) {
        // Both early exits rely on the records of a level being in ascending order of Start. Going
        // backward, the last match before the break is the nearest one.
        if (Rec.Start >= e) break;
        Found = k;
        FoundStart = Rec.Start;
      }
    }
    if (Found < 0) continue;
    // Next wants the smallest start, previous the largest. On a tie the lower level found first
    // stays.
    const bool Better = BestIdx < 0 || (Next ? FoundStart < BestStart : FoundStart > BestStart);
    if (Better) {
      BestLevel = r;
      BestIdx = Found;
      BestStart = FoundStart;
    }
  }
  if (BestIdx < 0) return -1;
  return TIMELINE_GetRecord((U32)BestLevel, BestIdx, pRec) == 0 ? 0 : -1;
}

int CTimelineInputHandler::FindNextExecution(I64 Time, I32 FuncIdx, TIMELINE_REC* pRec) {
  return _FindExecution(Time, FuncIdx, true, pRec);
}

int CTimelineInputHandler::FindPrevExecution(I64 Time, I32 FuncIdx, TIMELINE_REC* pRec) {
  return _FindExecution(Time, FuncIdx, false, pRec);
}

QString CTimelineInputHandler::InstCountText(const TIMELINE_REC* pRec) {
  // An empty record gives an empty text, which clears the label when neither a selection nor a
  // cursor record exists.
  if (!pRec || pRec->End == 0) return QString();
  return StrConv::U64ToStr(_Abs((I64)(pRec->End - pRec->Start)), true) + QStringLiteral(" Insts");
}

// Copies the record, so callers may pass a local one. The label is set from _Current(), so after a
// null it shows the count of the cursor's record rather than going blank.
void CTimelineInputHandler::_SelectRec(const TIMELINE_REC* pRec) {
  m_SelectedRec = pRec ? *pRec : TIMELINE_REC{};
  if (m_pControls && _Controls()->InstCountLabel) {
    _Controls()->InstCountLabel->setText(InstCountText(&_Current()));
  }
  if (!pRec) {
    emit InstSelected(NO_ADDR);
    return;
  }
  // With a function index outside the table the record stays selected, but no signal is sent.
  if (pRec->FuncIdx < 0 || pRec->FuncIdx >= _TL.Funcs.NumItems) return;
  const U64 Start = ((const TIMELINE_FUNC*)_TL.Funcs.papItems[pRec->FuncIdx])->Start;
  const CSrcLoc Loc = ELF_GetSrcLoc(Start);
  // A source location is preferred; the bare start address is reported only where the function has
  // none.
  if (Loc.IsValid()) {
    emit SrcLocSelected(Loc, 0);
  } else {
    emit InstSelected(Start);
  }
}

// The first line splits the count into the function's own instructions and those of its callees:
// 500 in total with 300 in 3 calls reads "500 instructions executed (200 + 300 in 3 calls)". The
// second line, the duration, is left out when start and end fall on the same time.
QStringList CTimelineInputHandler::ToolTipLines(const TIMELINE_REC& Rec) const {
  const U64 n = _Abs((I64)(Rec.End - Rec.Start));
  U64 c = 0;
  U64 s = 0;
  TIMELINE_GetCalleeStats(&Rec, &c, &s);
  QString First = StrConv::U64ToStr(n, true) + QStringLiteral(" instructions executed");
  if (c > 0) {
    First += QStringLiteral(" (") + StrConv::I64ToStr((I64)_Abs((I64)(n - s)), true) +
             QStringLiteral(" + ") + StrConv::U64ToStr(s, true) + QStringLiteral(" in ") +
             QString::number(c) + QStringLiteral(" calls)");
  }
  QStringList Lines{First};
  const I64 t0 = _Time((double)Rec.Start);
  const I64 t1 = _Time((double)Rec.End);
  if (t0 == t1) return Lines;
  const U64 d = _Abs(t1 - t0);
  if (m_pInfo && m_pInfo->TimeStampMode == 1) {
    // Times are in picoseconds, so clock / 1e12 is cycles per picosecond: at 100 MHz, 2,000,000 ps
    // are 200 cycles.
    const double PerPs = (double)(U64)SYSVAR_GetInt(VAR_TRACE_CORE_CLOCK) / 1e12;
    Lines << StrConv::I64ToStr((I64)((double)d * PerPs), true) + QStringLiteral(" Cycles");
  } else {
    Lines << StrConv::I64ToStr((I64)(d / 1000), true) + QStringLiteral(" ns");
  }
  return Lines;
}

void CTimelineInputHandler::_GoTo(double Pos) {
  PLOTPANE_GoToTime(_Time(Pos));
}

//
// Slots
//

bool CTimelineInputHandler::eventFilter(QObject* pSource, QEvent* pEvent) {
  // The base class handles each event first, also those ignored below. The result is false
  // throughout, so the event still reaches its target.
  CPlotInputHandler::eventFilter(pSource, pEvent);
  if (!m_pInfo || !m_pPainter || pSource != parent()) return false;
  switch (pEvent->type()) {
  case QEvent::MouseButtonPress:
    OnMouseButtonPress(static_cast<QMouseEvent*>(pEvent));
    break;
  case QEvent::KeyPress:
    OnKeyPress(static_cast<QKeyEvent*>(pEvent));
    break;
  case QEvent::Enter:
    break;
  case QEvent::ContextMenu:
    OnContextMenuRequested();
    break;
  case QEvent::HoverMove:
    _OnHover();
    break;
  default:
    // Leaves before the update() below; otherwise each unhandled event, paint events included,
    // would ask for another repaint.
    return false;
  }
  m_pPainter->update();
  return false;
}

void CTimelineInputHandler::_OnHover() {
  CToolTip* pTip = CToolTip::GetInstance();
  const QPoint Global = QCursor::pos();
  const bool Inside = m_pPainter->rect().contains(m_pPainter->mapFromGlobal(Global));
  if (!pTip->GetRequestPos().isNull() && !Inside) pTip->Hide();
  m_pTooltipTimer->setInterval(pTip->isVisible() ? TOOLTIP_FOLLOW_MS : TOOLTIP_DELAY_MS);
  // The larger of the two axis distances counts: an offset of (4, -5) from the last press is 5 and
  // stops the timer, (6, 0) starts it. This keeps a tooltip from popping up over a record just
  // clicked.
  const QPoint d = Global - m_LastPressPos;
  if (std::max(std::abs(d.x()), std::abs(d.y())) < TOOLTIP_STILL_PIXELS) {
    m_pTooltipTimer->stop();
  } else {
    m_pTooltipTimer->start();
  }
}

void CTimelineInputHandler::OnTooltipDelayTimeout() {
  // The state may have changed while the timer ran, so buttons, painter and info are tested again.
  if (QApplication::mouseButtons() != Qt::NoButton || !m_pPainter || !m_pInfo) return;
  CToolTip* pTip = CToolTip::GetInstance();
  const QPoint Global = QCursor::pos();
  I64 Time = 0;
  double Value = 0;
  m_pPainter->PointToValue(QPointF(m_pPainter->mapFromGlobal(Global)), &Time, &Value);
  TIMELINE_REC Rec = {};
  // The integer part of the plot value is the level under the pointer.
  if (FindRecordAt((int)Value, Time, &Rec) != 0) {
    pTip->Hide();
    return;
  }
  auto* pCode = qobject_cast<CTimelinePainter*>(m_pPainter);
  pTip->Clear();
  pTip->SetTitle(pCode ? pCode->GetFuncName(Rec.FuncIdx, true) : QLatin1String(UNKNOWN_NAME));
  const QStringList Lines = ToolTipLines(Rec);
  pTip->SetItems(Lines, QStringList(Lines.size(), QString()));
  pTip->ShowAt(Global, 0);
}

// Serves both scroll bars and reads the cursor from the plot info, not from the signal's value.
// The snapshot must be taken before FindCursorRec, which uses its levels. A miss empties the
// record, so no stale one stays current.
void CTimelineInputHandler::OnCursorPosChanged() {
  if (!m_pInfo) return;
  m_Snap = TIMELINE_TakeSnapshot();
  TIMELINE_REC Rec = {};
  m_CursorRec = FindCursorRec(m_pInfo->Cursor, &Rec) == 0 ? Rec : TIMELINE_REC{};
  if (m_pControls && _Controls()->InstCountLabel) {
    _Controls()->InstCountLabel->setText(InstCountText(&_Current()));
  }
}

void CTimelineInputHandler::OnContextMenuRequested() {
  if (!m_pControls) return;
  const TIMELINE_REC& r = _Current();
  auto* pCode = qobject_cast<CTimelinePainter*>(m_pPainter);
  const QString Name =
      pCode && r.FuncIdx >= 0 ? pCode->GetFuncName(r.FuncIdx, false) : QLatin1String(UNKNOWN_NAME);
  const PLOT_CODE_CONTROLS& c = *_Controls();
  const struct {
    QAction* pAction;
    const char* sText;
  } aTexts[] = {{c.GoToStartAction, "Go To &Start of"},
                {c.GoToEndAction, "Go To &End of"},
                {c.NextExecutionAction, "Go To &Next execution of"},
                {c.PrevExecutionAction, "Go To Pre&vious execution of"}};
  // Puts the current function's name into the entries, such as "Go To Start of main"; the
  // ampersands mark the mnemonic keys. The two on-level entries do not depend on a function and
  // keep their text.
  for (const auto& t : aTexts) {
    if (t.pAction) t.pAction->setText(QLatin1String(t.sText) + QLatin1Char(' ') + Name);
  }
  CToolTip::GetInstance()->Hide();
}

// Any button selects, the right one included, so the context menu that follows refers to the
// record just pressed. A press beside all records clears the selection. The position is kept for
// _OnHover.
void CTimelineInputHandler::OnMouseButtonPress(QMouseEvent* pEvent) {
  const QPoint Global = pEvent->globalPosition().toPoint();
  I64 Time = 0;
  double Value = 0;
  m_pPainter->PointToValue(QPointF(m_pPainter->mapFromGlobal(Global)), &Time, &Value);
  TIMELINE_REC Rec = {};
  _SelectRec(FindRecordAt((int)Value, Time, &Rec) == 0 ? &Rec : nullptr);
  m_LastPressPos = Global;
  CToolTip::GetInstance()->Hide();
}

void CTimelineInputHandler::OnKeyPress(QKeyEvent* pEvent) {
  if (!m_pPainter->hasFocus()) return;
  // Any key drops the selection, also those that move nothing, so the commands refer to the
  // cursor's record again.
  _SelectRec(nullptr);
  const double Index = TIMELINE_TimeToInstIdx(m_pInfo->Cursor);
  double Target = 0;
  if (pEvent->key() == Qt::Key_Up) {
    // Indexes count back from the newest step, so Up goes to an older instruction. From 10.5, Up
    // aims at 11.5 and Down at 9.5: the middle of the neighboring step, away from its edges.
    Target = std::floor(Index) + 1.5;
  } else if (pEvent->key() == Qt::Key_Down) {
    Target = std::trunc(Index) - 0.5;
  } else {
    return;
  }
  PLOTPANE_GoToTime(TIMELINE_InstIdxToTime(Target, nullptr));
}

void CTimelineInputHandler::OnInputViaMenu() {
  if (!m_pControls || !m_pInfo) return;
  QObject* s = sender();
  const PLOT_CODE_CONTROLS& c = *_Controls();
  // A copy, because _SelectRec overwrites the record _Current() may refer to while its fields are
  // still needed below.
  const TIMELINE_REC R = _Current();
  if (R.End == 0) return;
  TIMELINE_REC Found = {};
  bool Ok = false;
  if (s == c.GoToStartAction || s == c.GoToEndAction) {
    _SelectRec(&R);
    // Half a step inside the record, so the target lies in it and not on its border: a record from
    // 100 to 200 gives 100.5 or 199.5.
    _GoTo(s == c.GoToStartAction ? (double)R.Start + 0.5 : (double)R.End - 0.5);
    m_pPainter->update();
    return;
  }
  if (s == c.NextExecutionAction) {
    Ok = FindNextExecution(_Time((double)R.End), R.FuncIdx, &Found) == 0;
  } else if (s == c.PrevExecutionAction) {
    Ok = FindPrevExecution(_Time((double)R.Start), R.FuncIdx, &Found) == 0;
  } else if (s == c.NextOnLevelAction || s == c.PrevOnLevelAction) {
    const bool Next = s == c.NextOnLevelAction;
    // The range runs from just after this record to the end of the data, or from the start of the
    // data to just before it. The nearest neighbor is then the first or the last record found.
    const double a = Next ? _Pos(_Time((double)R.End) + 1) : std::max(0.0, _Pos(m_pInfo->DataLeft));
    const double b = Next ? _Pos(m_pInfo->DataRight) : _Pos(_Time((double)R.Start) - 1);
    I64 First = 0;
    I64 Last = 0;
    const U32 Abs = (U32)TIMELINE_GetLowestLevel() + R.Level;
    // An empty or negative range means there is no neighbor; testing it first also keeps negative
    // positions out of the unsigned casts.
    if (b >= 0 && b >= a && Abs < TIMELINE_NUM_LEVELS &&
        TIMELINE_FindRecords((U8)Abs, (U64)a, (U64)b, &First, &Last) == 0) {
      Ok = TIMELINE_GetRecord(R.Level, Next ? First : Last, &Found) == 0;
    }
  }
  // Without a hit, selection and position stay as they are.
  if (Ok) {
    _SelectRec(&Found);
    _GoTo((double)Found.Start + 0.5);
  }
  m_pPainter->update();
}
