// Profile markers drawn as pixmaps.
#include "gui/widgets/profpixmap.h"

#include "gui/widgets/barpixmap.h"
#include "symbols/prof.h"

namespace {

// Turns a profile marker into a pixmap for one instruction or for an address range: each public
// function looks up its marker, and this helper draws the two colours, or returns a null pixmap
// when the lookup reports nothing to show.
QPixmap _Draw(bool Shown, const PROF_MARKER& Marker, int Width, int Height) {
  if (!Shown) return QPixmap();
  return BARPIXMAP_Marker(Marker.FirstColor, Marker.SecondColor, Width, Height);
}

} // namespace

QPixmap PROF_GetInstCoveragePixmap(U64 Addr, int Width, int Height) {
  PROF_MARKER Marker = {};
  const bool Shown = PROF_GetInstCoverageMarker(Addr, &Marker);
  return _Draw(Shown, Marker, Width, Height);
}

QPixmap PROF_GetLineCoveragePixmap(U64 Start, U64 End, int Width, int Height) {
  PROF_MARKER Marker = {};
  const bool Shown = PROF_GetLineCoverageMarker(Start, End, &Marker);
  return _Draw(Shown, Marker, Width, Height);
}
