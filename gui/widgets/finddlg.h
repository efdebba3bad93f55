// FINDDLG_: the placement the find dialogs share. A dialog remembers where it stands relative
// to the nearest of five anchor points of the main window (its corners and its centre), as
// fractions of the main window's size, and goes back there when shown or when the main window
// moves. GUI thread only.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>

class QWidget;

// Anchor k of a rectangle: 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left, 4 centre
// (integer halves); another value gives the top-left corner.
QPoint FINDDLG_AnchorPoint(const QRect& r, int Anchor);

// The anchor nearest to the frame (manhattan distance between the frame's and the parent's
// anchor point; the lower anchor wins a tie) and the frame's offset from it as fractions of the
// parent's size. A component stays as in OldOffset when the parent has no extent that way.
// Both rectangles in the parent's coordinates.
struct FINDDLG_ANCHOR {
  int Anchor;     // 0..4
  QPointF Offset; // fractions of the parent's width and height
};
FINDDLG_ANCHOR FINDDLG_StoreAnchor(const QRect& Parent, const QRect& Frame, QPointF OldOffset);

// Where the frame's top-left corner goes for the anchor and offset, in parent coordinates.
QPoint FINDDLG_AnchoredPos(const QRect& Parent, const QSize& FrameSize, int Anchor, QPointF Offset);

// A stored offset is used only when both components are finite and within -2..2.
bool FINDDLG_IsValidOffset(QPointF Offset);

// A widget's frame geometry in its parent's coordinates (its own geometry without a parent).
QRect FINDDLG_FrameInParent(const QWidget* pWidget);

// The anchor of the widget's parent nearest to the widget's frame, and that anchor's point in
// parent coordinates; anchor 0 at (0, 0) without a parent.
struct FINDDLG_NEAREST {
  int Anchor;
  QPoint Point;
};
FINDDLG_NEAREST GetNearestParentAnchor(const QWidget* pWidget);
