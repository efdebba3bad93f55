// Marker pixmaps and the colour provider that the GUI installs.
#include "gui/widgets/barpixmap.h"

#include <QPainter>
#include <QPolygon>
#include <atomic>

namespace {

// Null means that no provider is installed.
std::atomic<BARPIXMAP_COLOR_FUNC*> _pfGetColor{nullptr};

} // namespace

void BARPIXMAP_SetColorFunc(BARPIXMAP_COLOR_FUNC* pfGetColor) {
  _pfGetColor = pfGetColor;
}

// The pointer is loaded once, so the null test and the call use the same provider even if it is
// replaced in between. On false, *pColor is left unchanged.
bool BARPIXMAP_GetColor(I32 ColorId, QColor* pColor) {
  BARPIXMAP_COLOR_FUNC* pf = _pfGetColor.load();
  U32 Argb = 0;
  if (pf == nullptr || !pf(ColorId, &Argb)) return false;
  *pColor = QColor::fromRgba(Argb);
  return true;
}

QPixmap CreateBarPixmap(QColor First, QColor Second, int Width, int Height) {
  if (Width < 1 || Height < 1) return QPixmap();
  QPixmap Pixmap(Width, Height);
  Pixmap.fill(Qt::transparent);
  QPainter Painter(&Pixmap);
  // Without a pen only the areas are filled; an outline would run over the shared diagonal from
  // (Width, 0) to (0, Height).
  Painter.setPen(Qt::NoPen);
  Painter.setBrush(First);
  Painter.drawPolygon(QPolygon({QPoint(0, 0), QPoint(Width, 0), QPoint(0, Height)}));
  Painter.setBrush(Second);
  Painter.drawPolygon(QPolygon({QPoint(Width, 0), QPoint(Width, Height), QPoint(0, Height)}));
  return Pixmap;
}

// Both colours must be known even when the ids are equal. The ids are compared, not the colours,
// so two ids of the same colour still take the two-triangle path.
QPixmap BARPIXMAP_Marker(I32 FirstId, I32 SecondId, int Width, int Height) {
  QColor First, Second;
  if (!BARPIXMAP_GetColor(FirstId, &First) || !BARPIXMAP_GetColor(SecondId, &Second)) {
    return QPixmap();
  }
  if (FirstId != SecondId) return CreateBarPixmap(First, Second, Width, Height);
  if (Width < 1 || Height < 1) return QPixmap();
  QPixmap Pixmap(Width, Height);
  Pixmap.fill(First);
  return Pixmap;
}
