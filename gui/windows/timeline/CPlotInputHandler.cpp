/*
 * Derives a time plot's view state from its widgets and data, and positions the scroll bars to
 * match. UpdatePlotInfo runs a chain whose stages read what earlier ones wrote into the shared
 * PLOT_INFO: data range, time and value per pixel, viewport size, scroll area, bar positions,
 * viewport edges, then grid and markers. The scroll bars hold the position, so ScrollTo just moves
 * them and the viewport follows at the next UpdatePlotInfo. After a zoom change, UpdatePlotInfo
 * has to run before ScrollTo and the two step methods, because they convert with the stored scale
 * and areas.
 */
#include "gui/windows/timeline/CPlotInputHandler.h"

#include <QComboBox>
#include <QCursor>
#include <QSlider>
#include <cmath>

#include "core/qutil.h"
#include "core/styleids.h"
#include "gui/widgets/colors.h"
#include "gui/windows/timeline/CLongRangeScrollBar.h"
#include "gui/windows/timeline/CPlotPainter.h"

namespace {

const I64 TIME_MIN = -9223372036854775807LL;
const I64 TIME_MAX = 9223372036854775807LL;
const double SLIDER_DECADES = 12.556; // the slider spans 10^3 to 10^15.556 ps per division
const double DIV_DIGITS = 18.0;       // digit widths per division
const double DIV_PIXELS = 75.0;       // pixels per horizontal grid division

int _Index(const QComboBox* p) {
  return p ? p->currentIndex() : -1;
}

// A scroll position from a computed number of steps: a view kept past the new scroll area (or
// before it, or not a number) stands at the bar's end (or start).
U64 _ScrollSteps(double Steps, const CLongRangeScrollBar* pBar) {
  // Written as a negated comparison so that NaN, which fails every comparison, also ends at 0.
  if (!(Steps > 0)) return 0;
  const U64 Max = pBar->Maximum64();
  // Compared as doubles before the cast, because converting a double beyond the U64 range is
  // undefined.
  return Steps >= (double)Max ? Max : (U64)Steps;
}

} // namespace

// Time per division in ps, in a 1-2-5 series from 1000: index 7 gives Power 1000 * 10 * 10 =
// 100000 and mantissa 2, so 200000. From index 30 the series skips steps and comes from aTail,
// whose four entries require PLOT_NUM_TIME_SCALES to be at most 34. An index outside the table,
// such as -1 for no combo box, gives 0.
I64 PLOT_GetTableTimePerDiv(int Index) {
  static const I64 aTail[] = {10000000000000LL, 100000000000000LL, 200000000000000LL,
                              500000000000000LL};
  if (Index < 0 || Index >= PLOT_NUM_TIME_SCALES) return 0;
  if (Index >= 30) return aTail[Index - 30];
  static const I64 aMantissa[] = {1, 2, 5};
  I64 Power = 1000;
  for (int i = 0; i < Index / 3; i++)
    Power *= 10;
  return aMantissa[Index % 3] * Power;
}

// Item 1 pins the cursor to the left edge, items 2 to 10 to 10 to 90 percent of the viewport.
// Other items give -1, which the handler reads as a free cursor.
I32 PLOT_GetCursorPinPercent(int Index) {
  if (Index == 1) return 0;
  if (Index >= 2 && Index <= 10) return 10 * (Index - 1);
  return -1;
}

CPlotInputHandler::CPlotInputHandler(QObject* pParent) : QObject(pParent) {}

int CPlotInputHandler::_DigitWidth() const {
  const int z = GetAppFontTextWidth(FONT_APP, QStringLiteral("0"));
  return z > 0 ? z : 1;
}

int CPlotInputHandler::_PlotHeight() const {
  return m_pPainter ? m_pPainter->GetPlotRect().height() : 0;
}

// Rounds the value span of one 75-pixel division to a nice step and spreads it back over the
// pixels, so a grid division covers a round number. Without a plot height, 1.0 per pixel stands in
// for the quotient.
double CPlotInputHandler::GetYResolution() {
  const int h = _PlotHeight();
  const double PerPixel = h != 0 ? m_pInfo->DataHeight / h : 1.0;
  return Util::NiceAxisStep(PerPixel * DIV_PIXELS, true) / DIV_PIXELS;
}

double CPlotInputHandler::GetTablePixelWidth() const {
  const int Index = m_pControls ? _Index(m_pControls->TimeScale) : -1;
  return (double)PLOT_GetTableTimePerDiv(Index) / (DIV_DIGITS * _DigitWidth());
}

// Leaves about 10 pixels free: a plot 1010 pixels wide showing 1000000 ps gets 1000000 / 1000 =
// 1000 ps per pixel, a viewport of 1010000 ps. The test for 9 prevents a division by zero.
double CPlotInputHandler::GetFitPixelWidth() const {
  const I64 w = (m_pPainter ? m_pPainter->GetPlotWidth() : 0) - 1;
  return w == 9 ? 1.0 : (double)(m_pInfo->DataWidth / (w - 9));
}

double CPlotInputHandler::GetSelectionPixelWidth() const {
  const I64 w = (m_pPainter ? m_pPainter->GetPlotWidth() : 0) - 1;
  return w == 9 ? 1.0 : (double)(m_pInfo->SelectionWidth / (w - 9));
}

// Logarithmic scale: the slider's minimum stands for 1000 ps per division, and equal slider
// distances multiply the time by equal factors. A missing slider or an empty range gives 0.
double CPlotInputHandler::GetSliderPixelWidth() const {
  const QSlider* s = m_pControls ? m_pControls->TimeScaleSlider : nullptr;
  if (!s || s->maximum() == s->minimum()) return 0;
  // In doubles: the slider spans nearly the whole int range, so its width overflows an int.
  const double f =
      ((double)s->value() - s->minimum()) / ((double)s->maximum() - (double)s->minimum());
  return std::pow(10.0, f * SLIDER_DECADES + 3) / (DIV_DIGITS * _DigitWidth());
}

// Inverse of GetSliderPixelWidth. Callers hold the busy flag, so the signals of the combo box and
// slider don't re-enter the handler.
void CPlotInputHandler::SetZoomSlider(double PixelWidth) {
  QSlider* s = m_pControls ? m_pControls->TimeScaleSlider : nullptr;
  if (m_pControls && m_pControls->TimeScale)
    m_pControls->TimeScale->setCurrentIndex(PLOT_SLIDER_ITEM);
  if (!s) return;
  s->setVisible(true);
  const double Range = (double)s->maximum() - (double)s->minimum();
  const double Decades = (std::log10(DIV_DIGITS * _DigitWidth() * PixelWidth) - 3) / SLIDER_DECADES;
  const double Value = Range * Decades + s->minimum();
  // A time per pixel of 0, as from an empty selection, makes the logarithm minus infinity and
  // lands on the slider's minimum. The bound comes before the cast so that the int can't overflow.
  s->setValue(std::isfinite(Value) ? (int)qBound((double)s->minimum(), Value, (double)s->maximum())
                                   : s->minimum());
}

I64 CPlotInputHandler::GetTimePerDiv() const {
  const int Index = m_pControls ? _Index(m_pControls->TimeScale) : -1;
  if (Index == PLOT_FIT_WIDTH_ITEM || Index == PLOT_SLIDER_ITEM) {
    // These items have no table entry, so the grid step follows from PixelWidth, which
    // UpdatePlotInfo must have set already.
    return (I64)Util::NiceAxisStep(2 * DIV_DIGITS * _DigitWidth() * m_pInfo->PixelWidth, false);
  }
  return PLOT_GetTableTimePerDiv(Index);
}

void CPlotInputHandler::_UpdateDataRange() {
  PLOT_INFO* i = m_pInfo;
  // The provider narrows the window it is given, so each update starts again from the widest one;
  // otherwise growing data would stay cut to the previous range.
  i->DataLeft = TIME_MIN;
  i->DataRight = TIME_MAX;
  if (m_pfDataRange) {
    m_pfDataRange(&i->DataLeft, &i->DataRight, &i->DataBottom, &i->DataTop, &i->DataStartOffset);
  }
  i->DataWidth = i->DataRight - i->DataLeft;
  i->DataHeight = i->DataTop - i->DataBottom;
}

void CPlotInputHandler::_UpdateScrollArea() {
  PLOT_INFO* i = m_pInfo;
  // The scroll area holds the allowed positions of the viewport's left edge. Data from 0 to 1000
  // with a viewport of 200 gives -200 to 1000, so the data can be scrolled out on either side.
  i->ScrollAreaLeft = i->DataWidth != 0 ? i->DataLeft - i->ViewportWidth : i->DataRight;
  i->ScrollAreaRight = i->DataRight;
  i->ScrollAreaWidth = i->ScrollAreaRight - i->ScrollAreaLeft;
  const bool LowerRange = i->UseRange && i->RangeBottom < i->DataBottom;
  const bool UpperRange = i->UseRange && i->RangeTop > i->DataTop;
  i->ScrollAreaBottom = LowerRange ? i->RangeBottom : i->DataBottom;
  // Positions of the viewport's bottom edge: values 0 to 10 with a viewport of 4 give 0 to 6. A
  // viewport taller than the values collapses the area to its bottom.
  i->ScrollAreaTop = (UpperRange ? i->RangeTop : i->DataTop) - i->ViewportHeight;
  if (i->ScrollAreaTop < i->ScrollAreaBottom) i->ScrollAreaTop = i->ScrollAreaBottom;
  i->ScrollAreaHeight = std::max(0.0, i->ScrollAreaTop - i->ScrollAreaBottom);
  const CLongRangeScrollBar* h = m_pControls ? m_pControls->HorizontalScrollBar : nullptr;
  const CLongRangeScrollBar* v = m_pControls ? m_pControls->VerticalScrollBar : nullptr;
  // The fallback of 1.0 keeps the reciprocal below finite when the area is empty or the bar is
  // missing.
  i->ScrollStepsPerTime =
      i->ScrollAreaWidth > 0 && h ? (double)h->Maximum64() / (double)i->ScrollAreaWidth : 1.0;
  i->TimePerScrollStep = 1.0 / i->ScrollStepsPerTime;
  i->ScrollStepsPerValue =
      i->ScrollAreaHeight > 0 && v ? (double)v->Maximum64() / i->ScrollAreaHeight : 1.0;
  i->ValuePerScrollStep = 1.0 / i->ScrollStepsPerValue;
}

void CPlotInputHandler::_UpdateGridAndMarkers() {
  PLOT_INFO* i = m_pInfo;
  i->TimePerDiv = GetTimePerDiv();
  i->ValuePerDiv = Util::NiceAxisStep(i->PixelHeight * DIV_PIXELS, false);
  i->DivHeight = DIV_PIXELS;
  if (i->FixedPixelHeight && i->PixelHeight > 0) {
    // Fits the division to the rounded step: at 0.1 per pixel, 75 pixels cover 7.5, so a step of 5
    // gets 50 pixels.
    i->DivHeight = i->ValuePerDiv / (i->PixelHeight * DIV_PIXELS) * DIV_PIXELS;
  }
  if (m_pPainter) {
    i->MouseX = m_pPainter->mapFromGlobal(QCursor::pos()).x();
    i->MouseTime = m_pPainter->XToTime(i->MouseX);
  }
  if (i->PixelWidth <= 0) return;
  if (i->CursorPinPercent != -1) {
    // A pinned cursor is recomputed from the viewport on each update, so its time changes as the
    // plot scrolls. At 30 percent of a viewport of 1000 starting at 500 it stands at 800.
    i->Cursor =
        (I64)(i->CursorPinPercent / 100.0 * (double)i->ViewportWidth + (double)i->ViewportLeft);
  }
  if (m_pPainter) {
    i->CursorX = m_pPainter->TimeToX(i->Cursor);
    i->OffsetMarkerX = m_pPainter->TimeToX(i->OffsetMarker);
  }
}

void CPlotInputHandler::UpdatePlotInfo() {
  if (!m_pInfo) return;
  PLOT_INFO* i = m_pInfo;
  // Taken before _UpdateScrollArea overwrites the area these distances are measured from.
  const I64 OldLeft = i->ViewportLeft - i->ScrollAreaLeft;
  const I64 OldWidth = i->ScrollAreaWidth;
  const double OldBottom = i->ViewportBottom - i->ScrollAreaBottom;
  const double OldHeight = i->ScrollAreaHeight;
  i->CursorPinPercent = PLOT_GetCursorPinPercent(m_pControls ? _Index(m_pControls->PinCursor) : -1);
  i->TimeStampMode = m_pControls ? _Index(m_pControls->TimeStamps) : -1;
  _UpdateDataRange();
  const int Scale = m_pControls ? _Index(m_pControls->TimeScale) : -1;
  if (Scale == PLOT_FIT_WIDTH_ITEM) {
    i->PixelWidth = GetFitPixelWidth();
  } else if (Scale == PLOT_SLIDER_ITEM) {
    i->PixelWidth = GetSliderPixelWidth();
  } else {
    i->PixelWidth = GetTablePixelWidth();
  }
  // A fixed height keeps the PixelHeight set by a height fit or a value range; otherwise it is
  // derived from the data again.
  if (!i->FixedPixelHeight) i->PixelHeight = GetYResolution();
  i->ViewportWidth = (I64)((m_pPainter ? m_pPainter->GetPlotWidth() : 0) * i->PixelWidth);
  i->ViewportHeight = _PlotHeight() * i->PixelHeight;
  _UpdateScrollArea();
  // Growing data: the view keeps its distance from the scroll area's start.
  CLongRangeScrollBar* h = m_pControls ? m_pControls->HorizontalScrollBar : nullptr;
  CLongRangeScrollBar* v = m_pControls ? m_pControls->VerticalScrollBar : nullptr;
  if (h && std::fabs((double)(OldWidth - i->ScrollAreaWidth)) >= 1e-15) {
    // The old distance is converted with the new scale. With a bar maximum of 100, a distance of
    // 300 is step 30 in an area of 1000 and step 15 once the area is 2000.
    h->SetValue64(_ScrollSteps((double)OldLeft * i->ScrollStepsPerTime, h));
  }
  if (v && std::fabs(OldHeight - i->ScrollAreaHeight) >= 1e-15) {
    v->SetValue64(_ScrollSteps(OldBottom * i->ScrollStepsPerValue, v));
  }
  // The edge is read back from the bar, so a ViewportLeft written elsewhere lasts until the next
  // update at most.
  i->ViewportLeft =
      (I64)((double)(h ? h->Value64() : 0) * i->TimePerScrollStep + (double)i->ScrollAreaLeft);
  i->ViewportRight = i->ViewportLeft + i->ViewportWidth;
  i->ViewportBottom = (double)(v ? v->Value64() : 0) * i->ValuePerScrollStep + i->ScrollAreaBottom;
  i->ViewportTop = i->ViewportBottom + i->ViewportHeight;
  _UpdateGridAndMarkers();
}

void CPlotInputHandler::ScrollTo(double Time, double Value) {
  if (!m_pInfo || !m_pControls) return;
  auto Move = [](CLongRangeScrollBar* p, double Pos) {
    if (!p) return;
    const double Max = (double)p->Maximum64();
    Pos = Pos < 0 ? 0 : (Pos > Max ? Max : Pos);
    // At the end the exact maximum is used, since a large U64 may round up as a double and no
    // longer fit when cast back.
    p->SetValue64(Pos >= Max ? p->Maximum64() : (U64)Pos);
  };
  Move(m_pControls->HorizontalScrollBar,
       (Time - (double)m_pInfo->ScrollAreaLeft) * m_pInfo->ScrollStepsPerTime);
  Move(m_pControls->VerticalScrollBar,
       (Value - m_pInfo->ScrollAreaBottom) * m_pInfo->ScrollStepsPerValue);
}

void CPlotInputHandler::UpdateHorizontalSteps() {
  CLongRangeScrollBar* h = m_pControls ? m_pControls->HorizontalScrollBar : nullptr;
  if (!m_pInfo || !h || m_pInfo->TimePerDiv == 0 || m_pInfo->ViewportWidth == 0) return;
  const I64 d = m_pInfo->ScrollAreaWidth / m_pInfo->TimePerDiv;
  const I64 p = m_pInfo->ScrollAreaWidth / m_pInfo->ViewportWidth;
  // Steps are in slider units, whose full range is INT_MAX. An area of 1200 with 100 per division
  // has 12 divisions, so a step is 178956970. An area shorter than one division passes 0 on
  // instead of dividing by it.
  h->setSingleStep(d > 0 ? (int)(2147483647.0 / (double)d) : (int)d);
  h->setPageStep(p > 0 ? (int)(2147483647.0 / (double)p) : (int)p);
}

void CPlotInputHandler::UpdateVerticalSteps() {
  CLongRangeScrollBar* v = m_pControls ? m_pControls->VerticalScrollBar : nullptr;
  if (!m_pInfo || !v) return;
  const bool Visible = m_pInfo->ScrollAreaHeight > 0;
  v->setVisible(Visible);
  // With an empty area ValuePerScrollStep is 1.0, so a leftover position of 40 would raise
  // ViewportBottom by 40.
  if (!Visible && v->Value64() != 0) v->SetValue64(0);
  if (m_pInfo->ValuePerDiv == 0 || m_pInfo->ViewportHeight == 0) return;
  const I64 d = (I64)(m_pInfo->ScrollAreaHeight / m_pInfo->ValuePerDiv);
  const I64 p = (I64)(m_pInfo->ScrollAreaHeight / m_pInfo->ViewportHeight);
  v->setSingleStep(d >= 1 ? (int)(2147483647.0 / (double)d) : (int)d);
  v->setPageStep(p >= 1 ? (int)(2147483647.0 / (double)p) : (int)p);
}
