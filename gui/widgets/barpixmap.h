// BARPIXMAP_: the marker pixmaps of the side bars and the colour provider behind them.
//
// The colours of the markers are rows of the application colour table (core/styleids.h), which
// the GUI owns: it installs a provider at start-up. Until then (and in programs without a GUI)
// no colour is known and every marker is the null pixmap. Pixmaps need a QGuiApplication; GUI
// thread only.
#pragma once

#include <QColor>
#include <QPixmap>

#include "core/types.h"

// The current colour of a colour id as an ARGB value: true, or false for an unknown id.
typedef bool BARPIXMAP_COLOR_FUNC(I32 ColorId, U32* pArgb);
// Installs the provider; null removes it.
void BARPIXMAP_SetColorFunc(BARPIXMAP_COLOR_FUNC* pfGetColor);
// The colour of an id from the provider: true, or false without a provider or for an
// unknown id.
bool BARPIXMAP_GetColor(I32 ColorId, QColor* pColor);

// Width × height on a transparent background: the upper-left triangle (corners (0,0),
// (width,0), (0,height)) in the first colour, the lower-right one in the second. The null
// pixmap for a width or height below 1.
QPixmap CreateBarPixmap(QColor First, QColor Second, int Width, int Height);

// A marker of two colour ids: filled with the first when both ids are equal, else split as
// CreateBarPixmap. The null pixmap when a colour is not known.
QPixmap BARPIXMAP_Marker(I32 FirstId, I32 SecondId, int Width, int Height);
