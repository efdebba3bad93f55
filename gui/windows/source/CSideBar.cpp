// The source side bar: icons, execution profile and mouse presses by row.
#include "gui/windows/source/CSideBar.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "core/coreif.h"
#include "core/strconv.h"
#include "gui/framework/CToolTip.h"
#include "gui/framework/CWindow.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/drawing.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/profpixmap.h"
#include "symbols/prof.h"
#include "symbols/symdb.h"

namespace {

// File names by icon id, from 1.
const char* const ICON_FILES[] = {
    "breakpoint-11.png", "breakpoint-clear-11.png",
    "breakpoint-17.png", "breakpoint-disabled-17.png",
    "tracepoint-12.png", "tracepoint-disabled-12.png",
    "tracepoint-17.png", "tracepoint-disabled-16.png",
    "grey-dot-17.png",   "arrow-pc-yellow-12.png",
    "arrow-pc-12.png",   "play-12.png",
    "stop-12.png",
};
// Ids start at 1 and GetIconFileName reads entry Id - 1, so the table has one entry fewer than
// SIDEBAR_ICON_COUNT. The check catches a missing file name but not a wrong order.
static_assert(sizeof(ICON_FILES) / sizeof(ICON_FILES[0]) == SIDEBAR_ICON_COUNT - 1,
              "one file per icon id");

// Edge length of an icon for an icon size.
int _TargetSize(I32 Id, int Size) {
  // Sizes close to a fixed edge snap to it, and which sizes snap depends on the icon. For size 10
  // a tracepoint gets 11, a trace start 12 and a breakpoint 10; for size 14 only the last group
  // changes, to 12.
  if (Id >= SIDEBAR_ICON_TP_SMALL && Id <= SIDEBAR_ICON_TP_DISABLED)
    return Size == 9 || Size == 10 ? 11 : Size;
  if (Id >= SIDEBAR_ICON_TRACE_START) return Size >= 9 && Size <= 11 ? 12 : Size;
  return Size >= 12 && Size <= 16 ? 12 : Size;
}

U64 _SaturatedEnd(U64 Start, U64 Size) {
  // Unsigned addition wraps, so a sum below Start means overflow. Start ~0 - 1 with size 4 wraps
  // to 2 and gives ~0 instead.
  return Start + Size < Start ? ~0ULL : Start + Size;
}

const int UPDATE_INTERVAL_MS = 200;
const int TOOLTIP_DELAY_MS = 250;
const int MAX_COUNT_DIGITS = 17;

U64 _Low32(U64 Addr) {
  return Addr & 0xFFFFFFFFULL;
}

// "12.5%": one decimal place; 0 for a zero base.
QString _Percent(U64 Part, U64 Whole) {
  const double v = Whole != 0 ? (double)Part * 100.0 / (double)Whole : 0.0;
  return QString::number(v, 'f', 1) + QLatin1Char('%');
}

} // namespace

CSideBar::CSideBar(QWidget* pParent) : QWidget(pParent) {
  Owner = pParent ? CWindow::FindWindow(pParent) : nullptr;
  // Qt no longer erases the background with this attribute, so paintEvent has to fill the whole
  // rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  SetFont(GetAppFont(FONT_APP_MONO));
  LoadIcons();
  // Without tracking, Qt reports moves only while a button is held, and hovering would never start
  // the tool tip timer.
  setMouseTracking(true);
  // Created stopped; only OnDeviceStartInstTraceDone starts it.
  m_pUpdateTimer = new QTimer(this);
  m_pUpdateTimer->setInterval(UPDATE_INTERVAL_MS);
  connect(m_pUpdateTimer, &QTimer::timeout, this, &CSideBar::OnUpdateTimerTimeout);
  m_pToolTipTimer = new QTimer(this);
  m_pToolTipTimer->setInterval(TOOLTIP_DELAY_MS);
  m_pToolTipTimer->setSingleShot(true);
  connect(m_pToolTipTimer, &QTimer::timeout, this, &CSideBar::OnToolTipDelayTimerTimeout);
}

CSideBar::~CSideBar() = default;

// DigitWidth sizes the count column, so it has to come from the font the bar paints with. Calling
// setFont directly would leave it stale.
void CSideBar::SetFont(const QFont& Font) {
  setFont(Font);
  DigitWidth = QFontMetrics(Font).horizontalAdvance(QLatin1Char('0'));
}

QString CSideBar::GetIconFileName(I32 Id) {
  if (Id < 1 || Id >= SIDEBAR_ICON_COUNT) return QString();
  return QLatin1String(ICON_FILES[Id - 1]);
}

// Fills only OrigIcons, in the look IsActive selects. The painted icons stay as they were until
// ScaleIcons runs, so a change of IsActive needs both calls in this order.
void CSideBar::LoadIcons() {
  OrigIcons.clear();
  for (I32 Id = 1; Id < SIDEBAR_ICON_COUNT; Id++) {
    OrigIcons.insert(Id, GetPixmap(GetIconFileName(Id), IsActive));
  }
}

void CSideBar::ScaleIcons(int Size) {
  Icons.clear();
  for (auto It = OrigIcons.constBegin(); It != OrigIcons.constEnd(); ++It) {
    const int Target = _TargetSize(It.key(), Size);
    QPixmap p;
    // A size of 0 or less, or an original that failed to load, stores a null pixmap, which
    // DrawIcon skips.
    if (Size > 0 && !It->isNull()) {
      // An original that already has the target width is used as it is, without the blur of smooth
      // scaling.
      p = It->width() == Target
              ? *It
              : It->scaled(Target, Target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    Icons.insert(It.key(), p);
  }
}

void CSideBar::SetIcons(const QList<int>& Rows, const QList<I32>& Icons1,
                        const QList<I32>& Icons2) {
  QMap<int, I32> New1, New2;
  // Lists of unequal length leave both new maps empty, which removes all icons. When a row is
  // listed twice, its last entry wins.
  if (Rows.size() == Icons1.size() && Rows.size() == Icons2.size()) {
    for (int i = 0; i < Rows.size(); i++) {
      New1[Rows[i]] = Icons1[i];
      New2[Rows[i]] = Icons2[i];
    }
  }
  // Only the rows whose icons changed are repainted.
  QRegion Changed;
  // Compares in one direction only: rows of Old whose icon differs in New, where a missing row
  // reads as 0. Each column is therefore marked both ways. An icon moving from row 3 to row 4
  // marks row 3 in the first pass and row 4 in the second.
  const auto Mark = [&](const QMap<int, I32>& Old, const QMap<int, I32>& New) {
    for (auto It = Old.constBegin(); It != Old.constEnd(); ++It) {
      if (New.value(It.key(), 0) != *It) Changed += _IconRowsRect(It.key());
    }
  };
  Mark(RowIcons1, New1);
  Mark(New1, RowIcons1);
  Mark(RowIcons2, New2);
  Mark(New2, RowIcons2);
  RowIcons1.swap(New1);
  RowIcons2.swap(New2);
  if (!Changed.isEmpty()) update(Changed);
}

// The area a row's icons can cover: an icon may be taller than its row and is centred on it,
// or on more than a row (the trace icons).
QRect CSideBar::_IconRowsRect(int Row) const {
  // Covers the row and one neighbour on each side: with 10-pixel rows, row 4 gives y 30 to 59.
  return QRect(0, (Row - 1) * RowHeight, width(), 3 * RowHeight);
}

void CSideBar::SetRowAddrs(const QList<int>& Rows, const QList<U64>& Starts,
                           const QList<U64>& Ends) {
  // Lists of unequal length keep the old addresses, unlike SetIcons, which then clears.
  if (Rows.size() != Starts.size() || Rows.size() != Ends.size()) return;
  const QHash<int, SIDEBAR_ROW_ADDR> Old = RowAddrs;
  CoverStart = CoverSize = 0;
  RowAddrs.clear();
  RowAddrs.reserve(std::max<int>(Rows.size() * 4 / 3, 1));
  for (int i = 0; i < Rows.size(); i++) {
    // A start of ~0 marks a row without an address.
    if (Starts[i] == ~0ULL) continue;
    // An end at or before the start gives size 0, the mark of a single-address row, instead of
    // wrapping to a huge size.
    const U64 Size = Ends[i] > Starts[i] ? Ends[i] - Starts[i] : 0;
    // Start 0 with size 0 is never stored, because that pair means "no range yet" in CoverStart
    // and CoverSize and "no code" in the tool tip.
    if (Starts[i] == 0 && Size == 0) continue;
    RowAddrs[Rows[i]] = {Starts[i], Size};
    if (CoverStart == 0 && CoverSize == 0) {
      CoverStart = Starts[i];
      CoverSize = Size;
    } else {
      // The cover grows to the outermost ends, gaps included. Cover 0x100 with size 0x10 and a row
      // at 0x120 with size 8 give end 0x128 and size 0x28. The end is taken before CoverStart
      // moves, since it depends on the old start.
      const U64 End =
          std::max(_SaturatedEnd(CoverStart, CoverSize), _SaturatedEnd(Starts[i], Size));
      CoverStart = std::min(CoverStart, Starts[i]);
      CoverSize = End - CoverStart;
    }
  }
  // The profile column shows the rows' code: repainted when that changed.
  if (ShowExecCounts && RowAddrs != Old) update();
}

void CSideBar::Clear() {
  RowIcons1.clear();
  RowIcons2.clear();
  RowAddrs.clear();
  CoverStart = CoverSize = 0;
  update();
}

void CSideBar::DrawIcon(I32 Id, int x, int y, QPainter* pPainter) {
  const QPixmap p = Icons.value(Id);
  if (!p.isNull()) pPainter->drawPixmap(x, y, p);
}

int CSideBar::GetVisibleRowCount() const {
  // The extra row is the one cut off at the bottom: 100 pixels with 16-pixel rows hold 6 whole
  // rows and part of a seventh.
  return RowHeight > 0 ? height() / RowHeight + 1 : 0;
}

int CSideBar::GetIconColumnWidth() const {
  return ShowIcons ? RowHeight + 1 : 0;
}

int CSideBar::GetExecCountDigits() const {
  int Digits = 1;
  const int n = GetVisibleRowCount();
  for (auto It = RowAddrs.constBegin(); It != RowAddrs.constEnd(); ++It) {
    // Addresses may be stored for rows outside the visible range; they must not widen the column.
    if (It.key() < 0 || It.key() >= n || It->Start == 0xFFFFFFFFULL) continue;
    const U64 c = PROF_GetExecCount(_Low32(It->Start));
    // Zero is handled apart because its logarithm is not finite. For 12345 the logarithm is about
    // 4.09, so the result is 5 digits.
    const int d = c == 0 ? 1 : (int)std::floor(std::log10((float)c)) + 1;
    Digits = std::max(Digits, d);
  }
  return std::min(Digits, MAX_COUNT_DIGITS);
}

// Half a digit between groups of three and half a digit on either side of the counts.
void CSideBar::UpdateWidth() {
  int w = GetIconColumnWidth();
  if (ShowExecCounts) {
    const int d = GetExecCountDigits();
    // Seven digits of 8 pixels take 56 pixels, plus two group gaps and two margins of 4 pixels
    // each, 72 in all.
    w += d * DigitWidth + ((d - 1) / 3 + 2) * (DigitWidth / 2);
  }
  Width = w;
  // This runs from paintEvent, so the width is set only when it differs; setting it on each paint
  // would keep disturbing the layout.
  if (width() != Width || minimumWidth() != Width || maximumWidth() != Width) setFixedWidth(Width);
}

QSize CSideBar::sizeHint() const {
  return QSize(Width, 1000000);
}

void CSideBar::paintEvent(QPaintEvent*) {
  // Has to come before the painting, which uses Width for the profile column.
  UpdateWidth();
  QPainter p(this);
  p.setPen(Qt::NoPen);
  p.fillRect(rect(), GetBaseColor());
  if (ShowExecCounts) {
    const int x0 = GetIconColumnWidth();
    p.fillRect(QRect(x0, 0, Width - x0, height()), GetSideBarColor().lighter(106));
    _PaintExecProfile(&p);
  }
  if (!ShowIcons) return;
  p.fillRect(QRect(0, 0, GetIconColumnWidth(), height()), GetSideBarColor());
  // Trace start and stop icons are centred on 1.6 rows: 24 pixels for a row height of 15.
  const int E = RowHeight * 8 / 5;
  for (int r = 0; r < GetVisibleRowCount(); r++) {
    const int y0 = r * RowHeight;
    const I32 a = RowIcons1.value(r, 0), b = RowIcons2.value(r, 0);
    // Each column accepts only its own ids, so an id passed in the wrong list paints nothing. An
    // icon taller than its row gets a negative offset and reaches into the row above: height 17 in
    // a 15-pixel row starts 1 pixel higher.
    if (a >= 1 && a <= SIDEBAR_ICON_GREY_DOT) {
      const QPixmap i = Icons.value(a);
      DrawIcon(a, (int)std::lround((RowHeight - i.width()) / 2.0),
               y0 + (int)std::lround((RowHeight - i.height()) / 2.0), &p);
    }
    if (b >= SIDEBAR_ICON_CALL_SITE && b < SIDEBAR_ICON_COUNT) {
      const QPixmap i = Icons.value(b);
      const int Edge = b >= SIDEBAR_ICON_TRACE_START ? E : RowHeight;
      DrawIcon(b, (int)std::lround((Edge - i.width()) / 2.0),
               y0 + (int)std::lround((Edge - i.height()) / 2.0), &p);
    }
  }
}

// A source line among instructions in the disassembly (a row without code); an instruction
// among source lines elsewhere (a row of a single address: source rows span their line's
// code).
bool CSideBar::_IsInterleaved(int Row) const {
  const auto It = RowAddrs.constFind(Row);
  if (InstRowsOwn) return It == RowAddrs.constEnd();
  return It != RowAddrs.constEnd() && It->Size == 0;
}

// Per visible row the profile bar of its code and its run count.
void CSideBar::_PaintExecProfile(QPainter* pPainter) {
  // The cover is empty when no row has an address, and also when the only address is a single one;
  // the column then stays blank.
  if (CoverSize == 0) return;
  const int x0 = GetIconColumnWidth();
  const int W = (width() - 1) - x0;
  const QColor Text = GetTextColor(true);
  for (int r = 0; r < GetVisibleRowCount(); r++) {
    const bool Interleaved = _IsInterleaved(r);
    if (InstRowsOwn && Interleaved) continue;
    const auto It = RowAddrs.constFind(r);
    if (It == RowAddrs.constEnd()) continue;
    const int y0 = r * RowHeight;
    const U64 s = _Low32(It->Start);
    const U64 e = _Low32(_SaturatedEnd(It->Start, It->Size));
    // Equal ends mean a single-address row, which takes the instruction bar; a row spanning code
    // takes the line bar.
    const QPixmap Bar = s == e ? PROF_GetInstCoveragePixmap(s, W, RowHeight)
                               : PROF_GetLineCoveragePixmap(s, e, W, RowHeight);
    if (!Bar.isNull()) pPainter->drawPixmap(x0, y0, Bar);
    // A row whose low 32 address bits are 0 gets its bar but no count.
    if (s == 0) continue;
    pPainter->setPen(Interleaved ? Text.lighter(110) : Text);
    // QRect made from two points includes both corners, hence the - 1 on the right and at the
    // bottom.
    const QRect Cell(QPoint(x0 + DigitWidth / 2, y0),
                     QPoint(Width - 1 - DigitWidth / 2, y0 + RowHeight - 1));
    DrawDigitGroups(PROF_GetExecCount(s), pPainter, Cell, DigitWidth, Interleaved);
  }
  pPainter->setPen(Qt::NoPen);
}

void CSideBar::OnDeviceStartInstTraceDone() {
  m_pUpdateTimer->start();
}

void CSideBar::OnDeviceStopInstTraceDone() {
  m_pUpdateTimer->stop();
}

// Each bar remembers its own total, so every bar repaints on the tick after a change.
void CSideBar::OnUpdateTimerTimeout() {
  const U64 Total = PROF_GetTotalFetchCount();
  if (Total != m_LastTotal) {
    update();
    // Lets the posted repaint happen within this tick. Other pending events are handled too, so
    // other handlers can run before the next line.
    QCoreApplication::processEvents();
  }
  m_LastTotal = Total;
}

void CSideBar::OnToolTipDelayTimerTimeout() {
  CToolTip* pTip = CToolTip::GetInstance();
  // The cursor may have moved off the bar since the timer started, so its position is read afresh.
  const QPoint GlobalPos = QCursor::pos();
  const QPoint Pos = mapFromGlobal(GlobalPos);
  if (!rect().contains(Pos)) {
    pTip->Hide();
    return;
  }
  const U64 Total = PROF_GetTotalFetchCount();
  // Without fetches there is no profile to show, and the load below would have a zero base.
  if (Total == 0) return;
  const int Row = RowHeight > 0 ? Pos.y() / RowHeight : -1;
  const SIDEBAR_ROW_ADDR a = RowAddrs.value(Row, SIDEBAR_ROW_ADDR{0, 0});
  const U64 End = _SaturatedEnd(a.Start, a.Size);
  if (a.Start == ~0ULL || (a.Start == 0 && a.Size == 0)) {
    pTip->Hide();
    return;
  }
  const U64 s = _Low32(a.Start);
  const U64 Fetched = PROF_GetRangeFetchCount(s, s);
  if (s == 0 && _Low32(End) == 0) {
    pTip->Hide();
    return;
  }
  const U64 NotExec = PROF_GetRangeNotExecCount(s, s);
  // Keeps the unsigned difference from wrapping when the not-executed count is the larger one.
  const U64 Exec = Fetched >= NotExec ? Fetched - NotExec : 0;
  const QStringList Keys = {QStringLiteral("Fetched"), QStringLiteral("Executed"),
                            QStringLiteral("Not-Executed"), QStringLiteral("Load")};
  const QStringList Values = {StrConv::U64ToStr(Fetched, true),
                              StrConv::U64ToStr(Exec, true) + QLatin1Char(' ') +
                                  StrConv::AddParens(_Percent(Exec, Fetched)),
                              StrConv::U64ToStr(NotExec, true) + QLatin1Char(' ') +
                                  StrConv::AddParens(_Percent(NotExec, Fetched)),
                              _Percent(Fetched, Total)};
  QString Where;
  // A single-address row is titled by its address, two hex digits per byte, so 8 digits for the
  // fallback size of 4. A row with a range is titled by its source location.
  if (s == _Low32(End)) {
    const U32 Size = Core::Info.CodeAddrSize != 0 ? Core::Info.CodeAddrSize : 4;
    Where = StrConv::HexToStr(s, 2 * Size, false, true, true);
  } else {
    Where = ELF_GetSrcLoc(s).ToShortString();
  }
  pTip->Clear();
  pTip->SetTitle(QStringLiteral("Execution Profile for\n ") + Where);
  pTip->SetItems(Keys, Values);
  pTip->ShowAt(GlobalPos, 0);
}

void CSideBar::mouseMoveEvent(QMouseEvent* pEvent) {
  // Starting a running timer restarts it, so the tip appears only once the mouse has rested for
  // the whole delay.
  m_pToolTipTimer->start();
  QWidget::mouseMoveEvent(pEvent);
}

void CSideBar::mousePressEvent(QMouseEvent* pEvent) {
  // Without a row height there are no rows: row -1, which the owners ignore.
  const int Row = RowHeight > 0 ? (int)pEvent->position().y() / RowHeight : -1;
  emit MouseClicked(Row, (int)pEvent->button());
}

void CSideBar::leaveEvent(QEvent*) {
  // The delay timer may still be running; when it fires, its handler finds the cursor outside the
  // bar and hides the tip again.
  CToolTip::GetInstance()->Hide();
}
