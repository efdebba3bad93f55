// Internals of the tool tip for white-box tests: the clock, text split and placement.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include "core/types.h"

// The monotonic millisecond clock of suppression; null restores the steady clock.
typedef I64 TOOLTIP_CLOCK_FUNC();
void TOOLTIP_SetClock(TOOLTIP_CLOCK_FUNC* pfClock);
I64 TOOLTIP_Now();

// Header and body texts: title + " - " + the first sentence when the text is not empty and
// that is shorter than 50 characters (no body then); else the title and the whole text.
void TOOLTIP_SplitText(const QString& Title, const QString& Text, QString* pHeader, QString* pBody);

// Top-left corner of a tip of the size for a request at Pos: (12, 17) below right, each axis
// flipped by itself when the tip would pass that edge of the screen.
QPoint TOOLTIP_Place(const QPoint& Pos, const QSize& Size, const QRect& Screen);

// Bands of the layout, from the top.
struct TOOLTIP_LAYOUT {
  QString Header;   // header text; empty: no band
  QString Body;     // body text; empty: no band
  int HeaderHeight; // height of the header band
  int BodyHeight;   // height of the body band
  int RowsHeight;   // height of the rows band
  int Width;        // width of the tip
  int Height;       // height of the tip
};

class QFontMetrics;
// The layout of a tip with NumRows rows and the column widths, in the font of the metrics.
TOOLTIP_LAYOUT TOOLTIP_Layout(const QFontMetrics& Metrics, int LineSpacing, const QString& Title,
                              const QString& Text, int NumRows, int KeyWidth, int ValueWidth);
