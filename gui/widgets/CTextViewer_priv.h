// Internals of the line canvas that white-box tests reach.
#pragma once

#include <QRect>
#include <QScrollBar>
#include <QStyle>

// The canvas's scroll bar: a change of range, page or value asks for a repaint only when the
// bar's picture changes. A long text growing at its end, followed to the end, moves the value
// and the range every time while the slider stays on the same pixels (its shortest length, at
// the bottom): such a change draws nothing, and so does not draw the parents below the bar.
// What the style draws of a scroll bar follows from the sub-control rectangles, the state and
// whether the value sits at an end of a non-empty range; hover, press and style changes ask for
// their own repaints. When only the slider moved or changed length (no mouse over the bar or
// pressed, a style that fills the bar), only the pixels that differ are drawn again: the
// groove, its gradient and the arrows do not depend on the slider, and the styles draw the
// slider's inside the same all along the bar (a gradient across it, a flat fill), so the
// slider's ends and what it left or newly covers are all that change.
class CTextViewerScrollBar : public QScrollBar {
public:
  explicit CTextViewerScrollBar(Qt::Orientation Orientation, QWidget* pParent = nullptr)
      : QScrollBar(Orientation, pParent) {
    _FollowStyle();
  }
  // Between the two, changes only take note; Release asks for the repaint the last state needs.
  void Hold();
  void Release();

protected:
  void sliderChange(SliderChange Change) override;
  void paintEvent(QPaintEvent* pEvent) override;
  bool event(QEvent* pEvent) override;
  void changeEvent(QEvent* pEvent) override;

private:
  // What the picture depends on besides hover and press.
  struct LOOK {
    QRect Rect;          // the bar
    QRect Slider;        // the slider's rectangle
    QStyle::State State; // the option's state
    bool NoRange;        // minimum equals maximum
    bool AtMin, AtMax;   // the position at an end
    bool operator==(const LOOK& o) const {
      return Rect == o.Rect && Slider == o.Slider && State == o.State && NoRange == o.NoRange &&
             AtMin == o.AtMin && AtMax == o.AtMax;
    }
  };
  LOOK _Look() const;
  // Now differs from the look on the screen only in the slider's place, with no hover or press
  // on the bar, under a style that fills it: the rest of the bar keeps its pixels.
  bool _OnlySliderMoved(const LOOK& Now) const;
  // The pixels that differ between the slider at From and at To: each end that moved, with the
  // outline around it, and what one covers and the other does not.
  QRegion _SliderChange(const QRect& From, const QRect& To) const;
  // A bar whose style covers every pixel of it is opaque: its repaint (the slider moved) does
  // not repaint the widgets under it. Set again after each polish, which clears it.
  void _FollowStyle();

  LOOK _Painted{};                // what the bar shows, when _PaintedValid
  bool _PaintedValid = false;     // _Painted holds what the bar shows
  bool _Held = false;             // between Hold and Release
  bool _ChangedWhileHeld = false; // a change came while held
};
