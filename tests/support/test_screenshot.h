// TEST_Screenshot: saving grabbed pictures of real widgets and reading their pixels.
#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QSet>
#include <QString>

class QWidget;

// Pins the look of screenshot tests: the Fusion style and its standard palette.
void TEST_PinLook();
// Saves the picture as <screenshot folder>/<Name>.png (TAVIO_SCREENSHOT_DIR, else the current
// folder's "screenshots"); the path, empty when it could not be written.
QString TEST_SaveScreenshot(const QImage& Image, const QString& Name);
// The rows of Area whose pixels hold a colour other than Background (distance above
// Tolerance per channel), merged into runs: one run per line of text.
int TEST_CountInkRuns(const QImage& Image, const QRect& Area, const QColor& Background,
                      int Tolerance = 40);
// The first column of Area with a pixel of exactly Color; -1 when none.
int TEST_FirstColumnOf(const QImage& Image, const QRect& Area, const QColor& Color);
// The colours of an icon's opaque pixels (alpha forced to 255) and how many such pixels it has.
QSet<QRgb> TEST_OpaqueColors(const QPixmap& Icon, int* pCount);
// The pixels of Area with one of the colours (alpha ignored).
int TEST_CountColors(const QImage& Image, const QRect& Area, const QSet<QRgb>& Colors);
// How many pixels two widgets' grabs differ in (compared as ARGB32); -1 when their sizes differ.
int TEST_PixelsDiffering(QWidget* pA, QWidget* pB);
// A widget's pixels as its window's backing store holds them (what the screen shows), and as a
// whole paint of the widget draws them now; both in one format, for comparing partial repaints.
QImage TEST_WidgetOnScreen(QWidget* pWidget);
QImage TEST_WidgetPaintedWhole(QWidget* pWidget);
