// CLongRangeScrollBar: a scroll bar whose position is a 64-bit value (0 to Maximum64) carried
// on Qt's int slider through a scale factor.
#pragma once

#include <QScrollBar>

#include "core/types.h"

class CLongRangeScrollBar : public QScrollBar {
  Q_OBJECT
public:
  explicit CLongRangeScrollBar(QWidget* pParent = nullptr);
  explicit CLongRangeScrollBar(Qt::Orientation Orientation, QWidget* pParent = nullptr);

  // Sets Maximum64, gives the slider the range 0 to INT_MAX and updates the scale.
  void SetRange64(U64 Max);
  // Scale 1 when the slider maximum is the low 32 bits of Max, else slider maximum / Max.
  void UpdateScale(U64 Max);
  // Moves to the 64-bit position; emits valueChanged(int) even when the slider stays put.
  void SetValue64(U64 Value);
  U64 Value64() const { return m_Value64; }
  U64 Maximum64() const { return m_Maximum64; }
  double Scale() const { return m_Scale; }

protected:
  void sliderChange(SliderChange Change) override;

private:
  U64 m_Maximum64 = 100;   // the 64-bit range is 0 to this
  U64 m_Value64 = 0;       // the 64-bit position
  double m_Scale = 1.0;    // slider units per 64-bit unit
  bool m_Updating = false; // the bar itself moves the slider
};
