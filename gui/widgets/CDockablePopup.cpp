// Dockable popups and panels.
#include "gui/widgets/CDockablePopup.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegion>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

namespace {

const int POPUP_SNAP_DIST = 14;
const int WIDGET_SNAP_DIST = 7;
const int WIDGET_SHOW_DELAY_MS = 250;
const QPoint POS_USED(-1, -1);

// The child of Top at the global position, or null.
QWidget* _ChildAt(const QWidget* pTop, const QPoint& GlobalPos) {
  return pTop->childAt(pTop->mapFromGlobal(GlobalPos));
}

// The widget or one of its ancestors below Top is one of the control kinds.
bool _IsControl(QWidget* pWidget, const QWidget* pTop, bool WithLineEdit) {
  for (QWidget* p = pWidget; p != nullptr && p != pTop; p = p->parentWidget()) {
    if (qobject_cast<QComboBox*>(p) || qobject_cast<QCheckBox*>(p) ||
        qobject_cast<QAbstractButton*>(p) || qobject_cast<QAbstractSlider*>(p)) {
      return true;
    }
    if (WithLineEdit && qobject_cast<QLineEdit*>(p)) return true;
  }
  return false;
}

} // namespace

// ---- CDockablePopup -----------------------------------------------------------------------------

CDockablePopup::CDockablePopup(QWidget* pParent) : QWidget(pParent, Qt::Popup) {
  qApp->installEventFilter(this);
}

QWidget* CDockablePopup::GetOwner() const {
  return parentWidget() != nullptr ? parentWidget() : m_pOwner;
}

void CDockablePopup::MoveTo(const QPoint& GlobalPos) {
  QWidget* pOwner = GetOwner();
  if (pOwner == nullptr) {
    move(GlobalPos);
    return;
  }
  QPoint p = pOwner->mapFromGlobal(GlobalPos);
  const int R = pOwner->width() - 1;
  const int w = width();
  if (std::abs(p.x() + w - R) < POPUP_SNAP_DIST && std::abs(p.y()) < POPUP_SNAP_DIST) {
    p = QPoint(R - w - 4, 2);
  }
  move(pOwner->mapToGlobal(p));
}

bool CDockablePopup::IsPressOnControl() const {
  return _IsControl(_ChildAt(this, m_PressPos), this, true);
}

bool CDockablePopup::eventFilter(QObject* pWatched, QEvent* pEvent) {
  switch (pEvent->type()) {
  case QEvent::MouseButtonPress: {
    const QPoint Global = static_cast<QMouseEvent*>(pEvent)->globalPosition().toPoint();
    if (isVisible() && frameGeometry().contains(Global)) {
      m_PressPos = Global;
      m_StartPos = pos();
      m_PressedInside = true;
      m_PressOnControl = IsPressOnControl();
    }
    break;
  }
  case QEvent::MouseMove: {
    QMouseEvent* pMouse = static_cast<QMouseEvent*>(pEvent);
    if ((pMouse->buttons() & Qt::LeftButton) && m_PressedInside && !m_PressOnControl) {
      MoveTo(pMouse->globalPosition().toPoint() + m_StartPos - m_PressPos);
    }
    break;
  }
  default:
    break;
  }
  return QWidget::eventFilter(pWatched, pEvent);
}

// ---- CDockableWidget ----------------------------------------------------------------------------

CDockableWidget::CDockableWidget(QWidget* pParent) : QWidget(pParent) {
  m_pShowTimer = new QTimer(this);
  m_pShowTimer->setSingleShot(true);
  m_pShowTimer->setInterval(WIDGET_SHOW_DELAY_MS);
  connect(m_pShowTimer, &QTimer::timeout, this, &CDockableWidget::OnShowAndDelay);
  installEventFilter(this);
  if (pParent != nullptr) pParent->installEventFilter(this);
}

bool CDockableWidget::IsPressOnControl() const {
  return _IsControl(_ChildAt(this, m_PressPos), this, false);
}

void CDockableWidget::MoveTo(const QPoint& p) {
  m_FollowsRequest = false; // placed anew: a requested position no longer holds
  _Place(p);
}

int CDockableWidget::_UsableHeight() const {
  return parentWidget()->height() - m_BottomReserve;
}

// Where a placement at p lands: within 7 pixels of an edge on it, past the far edges on them.
QPoint CDockableWidget::_Snap(const QPoint& p) const {
  const int W = parentWidget()->width();
  const int H = _UsableHeight();
  const int w = width();
  const int h = height();
  int x = p.x() < WIDGET_SNAP_DIST ? 0 : p.x();
  int y = p.y() < WIDGET_SNAP_DIST ? 0 : p.y();
  if (p.x() + w > W - 6) x = W - w + 1;
  // Above a reserved band the bottom row stays clear of it, and a widget too tall for the rest
  // keeps its top in view.
  if (p.y() + h > H - 6) y = m_BottomReserve > 0 ? std::max(H - h, 0) : H - h + 1;
  return QPoint(x, y);
}

void CDockableWidget::_Place(const QPoint& p) {
  QWidget* pParent = parentWidget();
  if (pParent == nullptr) return;
  const int W = pParent->width();
  const int H = _UsableHeight();
  const int w = width();
  const int h = height();
  const QPoint At = _Snap(p);
  const int x = At.x();
  const int y = At.y();
  m_SnappedFar = p.x() + w > W - 6 || p.y() + h > H - 6;
  if (pos() != At) move(At);
  m_PlacedPos = At;
  m_RightDist = (W - 1) - (x + w - 1);
  m_BottomDist = (H - 1) - (y + h - 1);
  m_Anchors = 0;
  if (m_RightDist < x) m_Anchors |= ANCHOR_RIGHT;
  if (m_BottomDist < y) m_Anchors |= ANCHOR_BOTTOM;
  _ClipToReserve();
}

void CDockableWidget::SetBottomReserve(int Pixels) {
  if (Pixels == m_BottomReserve) return;
  m_BottomReserve = Pixels;
  if (parentWidget() != nullptr && m_PendingPos == POS_USED) _Reanchor();
}

// The rows over the reserved band are not shown (nor take clicks).
void CDockableWidget::_ClipToReserve() {
  const int Usable = parentWidget() != nullptr ? _UsableHeight() - y() : height();
  if (m_BottomReserve > 0 && Usable < height()) {
    setMask(QRegion(0, 0, width(), std::max(Usable, 1)));
  } else if (!mask().isEmpty()) {
    clearMask();
  }
}

void CDockableWidget::OnShowAndDelay() {
  // A parent hidden again meanwhile has no size to place against: its next show takes it.
  if (parentWidget() != nullptr && !parentWidget()->isVisible()) return;
  // A saved position is kept while the parent is resized (a layout that is not complete yet
  // may be too small for it), until the user moves the widget.
  m_FollowsRequest = m_PosRequested;
  m_RequestedPos = m_PendingPos;
  _Place(m_PendingPos);
  m_PendingPos = POS_USED;
  m_PosRequested = false;
}

// An edge the widget is anchored to keeps its distance; on a free axis the widget goes back to
// where it was placed, as far as the parent's size lets it.
void CDockableWidget::_Reanchor() {
  if (m_FollowsRequest) return _Place(m_RequestedPos);
  QWidget* pParent = parentWidget();
  const int W = pParent->width();
  const int H = _UsableHeight();
  const int w = width();
  const int h = height();
  const QPoint Base = m_PendingPos == POS_USED ? m_PlacedPos : pos(); // not placed yet: as it is
  int x = Base.x();
  int y = Base.y();
  if (m_Anchors & ANCHOR_RIGHT) x = (W - 1) - (w - 1) - m_RightDist;
  if (m_Anchors & ANCHOR_BOTTOM) y = (H - 1) - (h - 1) - m_BottomDist;
  if (x + w > W) x = W - w;
  if (y + h > H) y = H - h;
  // Snapped as a placement there would be, but the placement (anchors, distances) stays.
  m_Reanchoring = true;
  move(_Snap(QPoint(qMax(x, 0), qMax(y, 0))));
  m_Reanchoring = false;
  _ClipToReserve();
}

bool CDockableWidget::eventFilter(QObject* pSource, QEvent* pEvent) {
  if (pSource == this) {
    switch (pEvent->type()) {
    case QEvent::MouseButtonPress: {
      QMouseEvent* pMouse = static_cast<QMouseEvent*>(pEvent);
      m_PressPos = pMouse->globalPosition().toPoint();
      m_StartPos = pos();
      m_PressOnControl = IsPressOnControl();
      if (parentWidget() != nullptr) parentWidget()->setFocus();
      return true;
    }
    case QEvent::MouseButtonRelease:
      return true;
    case QEvent::MouseMove: {
      QMouseEvent* pMouse = static_cast<QMouseEvent*>(pEvent);
      if (!m_PressOnControl && (pMouse->buttons() & Qt::LeftButton)) {
        MoveTo(pMouse->globalPosition().toPoint() + m_StartPos - m_PressPos);
      }
      return true;
    }
    case QEvent::Move:
      if (!m_Reanchoring) _Place(pos());
      return false;
    case QEvent::Resize:
      _ClipToReserve();
      return false;
    default:
      return false;
    }
  }
  if (pSource == parentWidget()) {
    if (pEvent->type() == QEvent::Show && m_PendingPos != POS_USED) m_pShowTimer->start();
    if (pEvent->type() == QEvent::Resize) _Reanchor();
  }
  return false;
}
