// The find dialogs' placement arithmetic.
#include "gui/widgets/finddlg.h"

#include <QWidget>
#include <cmath>

// Remembers a dialog's place relative to its main window and computes it again later.
// FINDDLG_StoreAnchor turns a frame into an anchor number and a fractional offset, and
// FINDDLG_AnchoredPos turns these back into a position. Both take their reference points from
// FINDDLG_AnchorPoint, so the round trip agrees to the pixel while the sizes stay the same. No
// state is kept here; the caller holds the anchor and offset.
QPoint FINDDLG_AnchorPoint(const QRect& r, int Anchor) {
  switch (Anchor) {
  case 1:
    return r.topRight();
  case 2:
    return r.bottomRight();
  case 3:
    return r.bottomLeft();
  case 4:
    return QPoint((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2);
  default:
    return r.topLeft();
  }
}

// Parent (0, 0) 1000 × 800 and frame (700, 100) 200 × 100 give anchor 1: the top-right corners
// (899, 100) and (999, 0) are 200 apart. The offset is (-0.1, 0.125), from which
// FINDDLG_AnchoredPos computes 999 - 100 - 199 = 700 and 0 + 100 - 0 = 100 again.
FINDDLG_ANCHOR FINDDLG_StoreAnchor(const QRect& Parent, const QRect& Frame, QPointF OldOffset) {
  FINDDLG_ANCHOR Result = {0, OldOffset};
  int Best = -1;
  for (int k = 0; k <= 4; k++) {
    const int d =
        (FINDDLG_AnchorPoint(Frame, k) - FINDDLG_AnchorPoint(Parent, k)).manhattanLength();
    if (Best < 0 || d < Best) {
      Best = d;
      Result.Anchor = k;
    }
  }
  const QPoint Delta =
      FINDDLG_AnchorPoint(Frame, Result.Anchor) - FINDDLG_AnchorPoint(Parent, Result.Anchor);
  if (Parent.width() > 0) Result.Offset.setX((double)Delta.x() / Parent.width());
  if (Parent.height() > 0) Result.Offset.setY((double)Delta.y() / Parent.height());
  return Result;
}

QPoint FINDDLG_AnchoredPos(const QRect& Parent, const QSize& FrameSize, int Anchor,
                           QPointF Offset) {
  const bool Valid = Anchor >= 0 && Anchor <= 4;
  const QPoint P = FINDDLG_AnchorPoint(Parent, Valid ? Anchor : 0);
  const QRect Frame(QPoint(0, 0), FrameSize);
  const QPoint Correction = Valid ? FINDDLG_AnchorPoint(Frame, Anchor) : QPoint(0, 0);
  const double x = P.x() + Offset.x() * Parent.width() - Correction.x();
  const double y = P.y() + Offset.y() * Parent.height() - Correction.y();
  return QPoint((int)std::lround(x), (int)std::lround(y));
}

bool FINDDLG_IsValidOffset(QPointF Offset) {
  const double x = Offset.x(), y = Offset.y();
  return std::isfinite(x) && std::isfinite(y) && x >= -2 && x <= 2 && y >= -2 && y <= 2;
}

QRect FINDDLG_FrameInParent(const QWidget* pWidget) {
  const QRect g = pWidget->frameGeometry();
  const QWidget* pParent = pWidget->parentWidget();
  // A window's frameGeometry is in screen coordinates, so its corner is mapped; the size needs no
  // mapping.
  return pParent != nullptr ? QRect(pParent->mapFromGlobal(g.topLeft()), g.size()) : g;
}

FINDDLG_NEAREST GetNearestParentAnchor(const QWidget* pWidget) {
  const QWidget* pParent = pWidget->parentWidget();
  if (pParent == nullptr) return {0, QPoint(0, 0)};
  const FINDDLG_ANCHOR a =
      FINDDLG_StoreAnchor(pParent->rect(), FINDDLG_FrameInParent(pWidget), QPointF(0, 0));
  return {a.Anchor, FINDDLG_AnchorPoint(pParent->rect(), a.Anchor)};
}
