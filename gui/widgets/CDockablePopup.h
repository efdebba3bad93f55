// CDockablePopup: a top-level popup the user drags by its body and that snaps into the top-right
// corner of its owner. CDockableWidget: a child panel dragged inside its parent, snapping to the
// parent's edges and staying anchored to the right or bottom edge when the parent is resized.
#pragma once

#include <QPoint>
#include <QWidget>

class QTimer;

class CDockablePopup : public QWidget {
  Q_OBJECT
public:
  explicit CDockablePopup(QWidget* pParent = nullptr);

  // The parent widget, else the owner member.
  QWidget* GetOwner() const;
  void SetOwner(QWidget* pOwner) { m_pOwner = pOwner; }
  // Moves to the global point; near the owner's top-right corner it snaps to (R - w - 4, 2).
  void MoveTo(const QPoint& GlobalPos);
  // The child at the last press position is an interactive control.
  bool IsPressOnControl() const;

  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

protected:
  QWidget* m_pOwner = nullptr; // reference widget when there is no parent

private:
  QPoint m_PressPos; // global
  QPoint m_StartPos; // own position at the press
  bool m_PressedInside = false;
  bool m_PressOnControl = false;
};

class CDockableWidget : public QWidget {
  Q_OBJECT
public:
  explicit CDockableWidget(QWidget* pParent);

  enum { ANCHOR_RIGHT = 0x02, ANCHOR_BOTTOM = 0x40 };

  // Moves to the point in parent coordinates, snapping to edges within 7 pixels.
  void MoveTo(const QPoint& Pos);
  bool IsPressOnControl() const;
  int GetAnchors() const { return m_Anchors; }
  // The position taken the next time the parent is shown (a saved layout's); until it is
  // taken, IsPosRequested says so and GetPendingPos gives it.
  void SetPendingPos(const QPoint& Pos) {
    m_PendingPos = Pos;
    m_PosRequested = true;
  }
  bool IsPosRequested() const { return m_PosRequested; }
  QPoint GetPendingPos() const { return m_PendingPos; }
  // The position taken at the parent's first show when none is requested (the top-right
  // corner unless set).
  void SetDefaultPos(const QPoint& Pos) {
    if (!m_PosRequested && m_PendingPos != QPoint(-1, -1)) m_PendingPos = Pos;
  }
  // The position to save: a requested position the parent is too small for now (the widget
  // follows it until the user moves it), else its own.
  QPoint GetSavedPos() const { return m_FollowsRequest && m_SnappedFar ? m_RequestedPos : pos(); }
  // Rows at the parent's bottom (a time axis) the widget is kept above: a parent too low for
  // it shows the widget cut off there.
  void SetBottomReserve(int Pixels);

public slots:
  bool eventFilter(QObject* pSource, QEvent* pEvent) override;
  void OnShowAndDelay();

private:
  void _Reanchor();
  QPoint _Snap(const QPoint& p) const;
  void _Place(const QPoint& p);
  void _ClipToReserve();
  int _UsableHeight() const;

  QTimer* m_pShowTimer = nullptr;
  bool m_PressOnControl = false;
  QPoint m_PendingPos{10000, -10000};
  bool m_PosRequested = false;   // SetPendingPos's position is not taken yet
  bool m_FollowsRequest = false; // placed from m_RequestedPos at every parent resize
  bool m_Reanchoring = false;    // the move is _Reanchor's: the placement stays
  bool m_SnappedFar = false;     // the last placement snapped to the right or bottom edge
  QPoint m_RequestedPos;         // the requested position taken last
  QPoint m_PlacedPos;            // where the last placement put it
  int m_BottomReserve = 0;       // SetBottomReserve's rows
  int m_RightDist = 0;
  int m_BottomDist = 0;
  QPoint m_PressPos;
  QPoint m_StartPos;
  int m_Anchors = 0;
};
