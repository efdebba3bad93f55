// Internals of the find dialog that white-box tests reach: the placement arithmetic and the
// search within one row.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRegularExpression>
#include <QString>

// Anchor k of a rectangle: 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left, 4 centre;
// another value gives the top-left corner.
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

// The first match starting at column Col or later (forward), or the last one starting before
// Col (backward; Col -1: anywhere in the row). The start column, -1 none; *pLen its length.
int FINDDLG_SearchRow(const QRegularExpression& Re, const QString& Row, int Col, bool Backward,
                      int* pLen);
