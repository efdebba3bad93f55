#include "gui/windows/timeline/CLongRangeScrollBar.h"

#include <algorithm>
#include <climits>

CLongRangeScrollBar::CLongRangeScrollBar(QWidget* pParent) : QScrollBar(pParent) {}

CLongRangeScrollBar::CLongRangeScrollBar(Qt::Orientation Orientation, QWidget* pParent)
    : QScrollBar(Orientation, pParent) {}

void CLongRangeScrollBar::SetRange64(U64 Max) {
  m_Maximum64 = Max;
  setRange(0, INT_MAX);
  UpdateScale(Max);
}

void CLongRangeScrollBar::UpdateScale(U64 Max) {
  // An empty range keeps the scale 1: no position may come out infinite.
  m_Scale = Max == 0 || maximum() == (int)(U32)Max ? 1.0 : (double)maximum() / (double)Max;
}

void CLongRangeScrollBar::SetValue64(U64 Value) {
  const U64 Old64 = m_Value64;
  const int OldSlider = value();
  m_Value64 = Value;
  m_Updating = true;
  // A value past the range (a restored setting, say) stands at the end of the bar.
  setValue((int)std::clamp((double)Value * m_Scale, 0.0, (double)maximum()));
  m_Updating = false;
  if (value() == OldSlider && m_Value64 != Old64) emit valueChanged(value());
}

void CLongRangeScrollBar::sliderChange(SliderChange Change) {
  if (Change != SliderStepsChange && !m_Updating) {
    m_Value64 = value() < maximum() ? (U64)((double)value() / m_Scale) : m_Maximum64;
  }
  QScrollBar::sliderChange(Change);
}
