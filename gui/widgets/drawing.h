// Painting helpers shared by the windows: the expand box of tree branches, the selection
// rectangle, digit-grouped counts, generated pixmaps and background style sheets. GUI thread
// only.
#pragma once

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QRect>
#include <QRectF>
#include <QTransform>

#include "core/types.h"

class QPainter;
class QSplitter;
class QString;
class QToolButton;
class QWidget;

// 16 × 16, transparent: a rounded square from (2, 2) to (12, 12) in the colour, outlined grey.
QPixmap CreateColorSwatchPixmap(const QColor& Color);
// 16 × 16, transparent: the triangle (2, 2), (14, 8), (2, 14) in the colour, outlined grey.
QPixmap CreateTrianglePixmap(const QColor& Color);
// The pixmap becomes CreateColorSwatchPixmap of the colour: the 12 × 12 pixels from (2, 2),
// outline included (the task-state squares).
void DrawBoxPixmap(QPixmap* pPixmap, const QColor& Color);
// The pixmap becomes CreateTrianglePixmap of the colour (the task-state arrows).
void DrawArrowPixmap(QPixmap* pPixmap, const QColor& Color);
// The image becomes 10 pixels wider, filled with the colour, the old image drawn at x 10.
void PadImageLeft(QImage& Image, const QColor& Color);
// Inverse of a scale-and-translate transform; the identity when a scale is (nearly) 0.
QTransform InvertScaleTransform(const QTransform& Transform);
// The box of a tree branch: grey frame on white, a dark horizontal bar, and a vertical bar
// when collapsed.
void DrawExpandBox(const QRect& Rect, QPainter* pPainter, bool Expanded);
// Translucent grey fill, outlined in the highlight colour when asked; nothing when empty.
void DrawSelectionRect(QPainter* pPainter, const QRectF& Rect, bool Outline);
// The count right-aligned in the rectangle, its digits in groups of three separated by half a
// digit width (DigitWidth is the width of one digit); bold as asked.
void DrawDigitGroups(U64 Count, QPainter* pPainter, const QRect& Rect, int DigitWidth, bool Bold);
// The style sheet "QWidget {background:#rrggbb}"; nothing for null.
void SetWidgetBackgroundColor(QWidget* pWidget, const QColor& Color);
// The same with the widget's own palette colour of the role.
void SetWidgetBackgroundRole(QWidget* pWidget, QPalette::ColorRole Role);
// Gives the widget the style sheet when it is first shown: until then nothing draws it, and a
// widget hidden at start does not bring in the style-sheet engine before it is needed.
void SetStyleSheetWhenShown(QWidget* pWidget, const QString& Sheet);
// An icon-only tool button drawn as its icon alone, over its parent's background, in every
// state: the picture the style sheet "border:-1px; margin-right:-1px; margin-top:0px;
// background:transparent" gave (the icon centred in a rect one pixel wider to the right).
void SetBareIconButtonLook(QToolButton* pButton);
bool HasBareIconButtonLook(const QWidget* pWidget);
// Fills the splitter's handles, those it has and those it makes later, with the colour.
void SetSplitterHandleColor(QSplitter* pSplitter, const QColor& Color);
