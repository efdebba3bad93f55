// The code profile's side-bar markers as pixmaps: the markers of symbols/prof.h drawn with
// gui/widgets/barpixmap.h. Kept with the widgets so that the profile statistics need no GUI
// library. GUI thread only.
#pragma once

#include <QPixmap>

#include "core/types.h"

// The null pixmap when there is nothing to show or no colour provider is installed.
QPixmap PROF_GetInstCoveragePixmap(U64 Addr, int Width, int Height);
QPixmap PROF_GetLineCoveragePixmap(U64 Start, U64 End, int Width, int Height);
