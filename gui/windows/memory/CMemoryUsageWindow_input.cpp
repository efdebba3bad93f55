// The memory usage window's keys and mouse: click, pan, rubber-band zoom, wheel and pinch.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSlider>
#include <QWheelEvent>
#include <cmath>

#include "gui/framework/CToolTip.h"
#include "gui/windows/memory/CMemoryUsageWindow.h"
#include "gui/windows/memory/CMemoryUsageWindow_priv.h"

namespace {

// Travel of 5 to 35 pixels falls between the two limits: no drag mode starts, and the release is
// too far off to count as a click.
constexpr int _DRAG_START = 35;        // Manhattan pixels before a drag mode is chosen
constexpr double _PAN_ANGLE = 70;      // degrees from the horizontal above which a drag pans
constexpr int _CLICK_DIST = 5;         // Manhattan pixels of a click
constexpr ulong _CLICK_GUARD_MS = 200; // a second click within this time is only noted

} // namespace

// With the band points null and Pressed false, the release that still follows a cancelled drag
// neither zooms nor selects. Taking the focus back also ends the other case IsEscapeKeyOpActive
// reports, a focused button or slider.
void CMemoryUsageWindow::CancelOperation() {
  _p->BandA = _p->BandB = QPointF();
  _p->Drag = MEMUSAGE_STATE::DRAG_NONE;
  _p->Pressed = false;
  setFocus();
  Repaint();
}

bool CMemoryUsageWindow::IsEscapeKeyOpActive() {
  const QPointF d = _p->BandB - _p->BandA;
  if (std::abs(d.x()) > 1e-12 || std::abs(d.y()) > 1e-12) return true;
  QWidget* pFocus = QApplication::focusWidget();
  return pFocus && (pFocus->inherits("QToolButton") || pFocus->inherits("QSlider") ||
                    pFocus->inherits("QPushButton"));
}

// The mouse position, its world point, the display address under it and its distance below the
// middle of the map area (pixels), which keeps that address at the mouse's height in a zoom.
void CMemoryUsageWindow::_NoteMouse(QPointF Pos) {
  _p->MousePos = Pos.toPoint();
  _p->MouseWorld = _p->ToWorld.map(Pos);
  _p->MouseDisplay = MEMUSAGE_DisplayAt(_p->Gaps, _p->sy, _p->MouseWorld.y());
  // Positive below the middle. With Y0 = 0 and Y1 = 400, a mouse at y = 240 gives 40.
  _p->MouseOffset = Pos.y() - (_p->Y0 + _p->Y1) / 2.0;
}

// The entry hit at a canvas point, else the block of the column under it that holds its
// display address.
void CMemoryUsageWindow::_SelectAt(QPointF Pos) {
  const QPointF World = _p->ToWorld.map(Pos);
  if (const MEMORY_SEGMENT* pHit = _HitTest(World, false)) return SelectSegment(pHit);
  const U64 D = MEMUSAGE_DisplayAt(_p->Gaps, _p->sy, World.y());
  for (const MEMUSAGE_COLUMN& Col : _p->aColumns) {
    if (World.x() < Col.Left || World.x() > Col.Left + Col.Width) continue;
    // The range is half-open, so an address where one block ends and another begins belongs to the
    // upper one. If no block holds the address, the selection stays as it is.
    for (const MEMUSAGE_BLOCK& b : Col.Blocks)
      if (D >= b.pFirst->DisplayAddr && D < b.pLast->DisplayAddr + b.pLast->Size)
        return SelectSegment(b.pFirst);
  }
}

void CMemoryUsageWindow::_ZoomToSelection() {
  if (_p->pSelFirst == nullptr) return;
  // The range is given in display addresses, from the start of the first entry to the end of the
  // last. Entries at 0x1000 and 0x1800, the latter 0x100 long, give a size of 0x900.
  ScaleToFitFile(_p->pSelFirst->DisplayAddr,
                 _p->pSelLast->DisplayAddr + _p->pSelLast->Size - _p->pSelFirst->DisplayAddr);
}

// A press notes where it happened and the scroll position, the start of a pan.
void CMemoryUsageWindow::OnWindowClicked(QMouseEvent* pEvent) {
  // Without a scale there is nothing to pan, and the division by sy below would fail.
  if (_p->sy <= 0) return;
  _p->Pressed = true;
  _p->PressPos = pEvent->position().toPoint();
  _p->PressHScroll = _p->pHScroll->value();
  // The vertical bar counts world units while ScrollTo takes pixels, so the start of the pan is
  // kept in pixels, ready for adding the mouse travel.
  _p->PressVPixels = _p->pVScroll->value() / _p->sy;
  CToolTip::GetInstance()->Hide();
  UpdateActions();
}

void CMemoryUsageWindow::OnWindowDoubleClicked(QMouseEvent*) {
  Repaint();
}

void CMemoryUsageWindow::OnMouseButtonDoubleClicked(QMouseEvent* pEvent) {
  if (pEvent->button() == Qt::LeftButton && _p->pSelFirst) _ZoomToSelection();
}

void CMemoryUsageWindow::OnMouseButtonPressed(QMouseEvent* pEvent) {
  const QPointF Pos = pEvent->position();
  if (pEvent->button() == Qt::RightButton) return _SelectAt(Pos);
  // Both corners start equal. The band has no size until a drag in band mode moves BandB, which is
  // how the release tells a band from a click.
  _p->BandA = _p->BandB = _p->ToWorld.map(Pos);
}

void CMemoryUsageWindow::OnMouseMoved(QMouseEvent* pEvent) {
  // This must come first: the drag distance and the band's moving corner below both use the
  // position it stores.
  _NoteMouse(pEvent->position());
  if (pEvent->buttons() & Qt::LeftButton) {
    CToolTip::GetInstance()->Suppress(500);
    const QPoint d = _p->MousePos - _p->PressPos;
    // The mode is chosen once and then kept until the release or a cancel, so a drag that changes
    // direction does not switch between panning and zooming.
    if (_p->Drag == MEMUSAGE_STATE::DRAG_NONE && std::abs(d.x()) + std::abs(d.y()) > _DRAG_START) {
      // Travel of (10, 30) gives about 72 degrees and pans; (20, 20) gives 45 and draws a band.
      // The lower bound on the divisor keeps a straight vertical drag, with no horizontal travel,
      // from dividing by zero.
      const double Angle =
          std::atan(std::abs(d.y()) / std::max(1e-9, (double)std::abs(d.x()))) * 57.324840764331206;
      _p->Drag = Angle > _PAN_ANGLE ? MEMUSAGE_STATE::DRAG_PAN : MEMUSAGE_STATE::DRAG_BAND;
    }
    if (_p->Drag == MEMUSAGE_STATE::DRAG_PAN) {
      // The map follows the mouse. Vertical positions grow towards higher addresses, which lie
      // higher up, so moving down adds to the position while moving right subtracts.
      ScrollTo(_p->PressHScroll - d.x(), (int)(_p->PressVPixels + d.y()));
      // An empty band keeps the release from treating the end of a pan as a zoom.
      _p->BandA = _p->BandB = QPointF();
      _p->pCanvas->setCursor(Qt::ClosedHandCursor);
    } else if (_p->Drag == MEMUSAGE_STATE::DRAG_BAND) {
      _p->BandB = _p->MouseWorld;
      _p->pCanvas->setCursor(Qt::ArrowCursor);
    }
  } else if (pEvent->buttons() == Qt::NoButton) {
    _p->pCanvas->setCursor(Qt::ArrowCursor);
    _OnCanvasMouseMove(pEvent);
  }
  Repaint();
}

void CMemoryUsageWindow::OnMouseButtonReleased(QMouseEvent* pEvent) {
  const QPointF Pos = pEvent->position();
  const QPointF Size = _p->BandB - _p->BandA;
  // The null tests matter after a cancel with the button still down: further moves can set BandB
  // again, but BandA stays null and no zoom follows.
  const bool Band = (Size.x() != 0 || Size.y() != 0) && !_p->BandA.isNull() && !_p->BandB.isNull();
  if (Band) {
    const double Lo = std::min(_p->BandA.y(), _p->BandB.y());
    const double Hi = std::max(_p->BandA.y(), _p->BandB.y());
    const U64 P = MEMUSAGE_DisplayAt(_p->Gaps, _p->sy, Lo + 0.5);
    const U64 Q = MEMUSAGE_DisplayAt(_p->Gaps, _p->sy, Hi + 0.5);
    // Both ends count, hence the 1: 0x100 to 0x1FF gives 0x100 bytes, and a band within a single
    // address still has a size of 1.
    ScaleToFitFile(P, Q - P + 1);
  } else if (_p->Pressed) {
    const QPoint d = Pos.toPoint() - _p->PressPos;
    if (std::abs(d.x()) + std::abs(d.y()) < _CLICK_DIST) {
      const ulong Now = pEvent->timestamp();
      // The time is stored even for a click that is ignored, so in a run of clicks 150 ms apart
      // only the first selects. HaveLastClick lets the very first click through whatever its
      // timestamp.
      if (!_p->HaveLastClick || Now - _p->LastClickTime > _CLICK_GUARD_MS) _SelectAt(Pos);
      _p->LastClickTime = Now;
      _p->HaveLastClick = true;
    }
  }
  _p->Pressed = false;
  _p->Drag = MEMUSAGE_STATE::DRAG_NONE;
  _p->BandA = _p->BandB = QPointF();
  _p->pCanvas->setCursor(Qt::ArrowCursor);
  Repaint();
}

void CMemoryUsageWindow::OnMouseWheelScrolled(QWheelEvent* pEvent) {
  const QPoint Delta = pEvent->angleDelta();
  const bool Ctrl = pEvent->modifiers() & Qt::ControlModifier;
  if (Delta.y() != 0 && Ctrl) {
    // The address and offset are copied before the slider moves, so the position restored
    // afterwards is the one from before the zoom.
    const U64 D = _p->MouseDisplay;
    const double Offset = _p->MouseOffset;
    // The slider gets a copy with the delta reversed, so turning the wheel up lowers its value,
    // meaning fewer bytes per pixel. Ctrl is removed because Qt sliders move by whole pages while
    // it is held.
    QWheelEvent Zoom(pEvent->position(), pEvent->globalPosition(), QPoint(), -Delta,
                     pEvent->buttons(), Qt::NoModifier, pEvent->phase(), pEvent->inverted());
    QApplication::sendEvent(_p->pSlider, &Zoom);
    _KeepAtMouseHeight(D, Offset);
  } else if (Delta.y() != 0) {
    QApplication::sendEvent(_p->pVScroll, pEvent);
  } else if (Delta.x() != 0 && !Ctrl) {
    QApplication::sendEvent(_p->pHScroll, pEvent);
  }
  // The view may have moved under a resting mouse, which sends no move event, so the noted address
  // is refreshed here for the next zoom.
  _NoteMouse(pEvent->position());
  CToolTip::GetInstance()->Suppress(500);
}

void CMemoryUsageWindow::OnPinchGestureEvent(QPinchGesture* pGesture) {
  // A gesture that is not under way yet (started, or handed over without a state) notes the
  // slider value its scale factor applies to.
  if (pGesture->state() != Qt::GestureUpdated) _p->PinchStart = _p->pSlider->value();
  // The total factor is applied to the starting value, so updates do not add up. With a maximum of
  // 100 and a start of 60, a factor of 2 gives 60 - 20 * 1 = 40.
  const double Value =
      _p->PinchStart - (_p->pSlider->maximum() / 5.0) * (pGesture->totalScaleFactor() - 1);
  const U64 D = _p->MouseDisplay;
  const double Offset = _p->MouseOffset;
  _p->pSlider->setValue((int)std::clamp(Value, 0.0, (double)_p->pSlider->maximum()));
  CToolTip::GetInstance()->Suppress(500);
  _KeepAtMouseHeight(D, Offset);
}

// After a zoom: the display address noted under the mouse back at the mouse's height.
void CMemoryUsageWindow::_KeepAtMouseHeight(U64 DisplayAddr, double Offset) {
  // Call this after the scale has changed, since it needs the new sy. World y grows upwards, so an
  // address 40 pixels below the middle at 16 units per pixel puts the centre 640 units above it.
  const double cy = MEMUSAGE_WorldY(_p->Gaps, _p->sy, DisplayAddr) + Offset * _p->sy;
  ScrollTo(_p->pHScroll->value(), (int)std::max(0.0, (cy - _p->viewH / 2) / _p->sy));
}

//
// Keys
//

// The list the Home, End and page keys walk: the selection's, else the leftmost column's.
int CMemoryUsageWindow::_KeyListType() const {
  if (_p->pSelFirst) return _p->pSelFirst->Type;
  // Callers take -1 as nothing to walk and stop.
  return _p->aColumns.empty() ? -1 : _p->aColumns[0].Type;
}

// The nearest top-level entry from Index in the direction of Step (Index itself included).
const MEMORY_SEGMENT* CMemoryUsageWindow::_TopLevel(int Type, int Index, int Step) const {
  // An Index outside the list gives null, so callers may pass one past either end. Step must not
  // be 0, or a nested entry would be tested forever.
  for (int i = Index; i >= 0 && i < (int)MEMMAP_GetCount(Type); i += Step) {
    const MEMORY_SEGMENT* p = MEMUSAGE_Seg(Type, i);
    if (p && p->Depth == 0) return p;
  }
  return nullptr;
}

void CMemoryUsageWindow::OnKeyPressed(QKeyEvent* pEvent) {
  CToolTip::GetInstance()->Suppress(1000);
  switch (pEvent->key()) {
  case Qt::Key_Space:
  case Qt::Key_Return:
  case Qt::Key_Enter:
    _ZoomToSelection();
    break;
  case Qt::Key_Home:
    OnHomeEndKeyPressed(true);
    break;
  case Qt::Key_End:
    OnHomeEndKeyPressed(false);
    break;
  case Qt::Key_Up:
    OnKeyUpOrDownPressed(true);
    break;
  case Qt::Key_Down:
    OnKeyUpOrDownPressed(false);
    break;
  case Qt::Key_Left:
    OnKeyLeftOrRightPressed(true);
    break;
  case Qt::Key_Right:
    OnKeyLeftOrRightPressed(false);
    break;
  case Qt::Key_PageUp:
    OnPageKeyPressed(true);
    break;
  case Qt::Key_PageDown:
    OnPageKeyPressed(false);
    break;
  default:
    // Returning here skips accept(), so a key not handled above leaves the event's state
    // untouched.
    return;
  }
  pEvent->accept();
}

void CMemoryUsageWindow::OnHomeEndKeyPressed(bool Home) {
  const int Type = _KeyListType();
  if (Type < 0 || MEMMAP_GetCount(Type) == 0) return;
  // Home means the top of the map, which is the highest address and so the end of the list; the
  // search for a top-level entry runs downwards from there.
  const MEMORY_SEGMENT* p =
      Home ? _TopLevel(Type, (int)MEMMAP_GetCount(Type) - 1, -1) : _TopLevel(Type, 0, 1);
  if (p == nullptr) return;
  SelectSegment(p);
  _CentreOnDisplayAddr(Home ? p->DisplayAddr + p->Size : p->DisplayAddr);
  Repaint();
}

void CMemoryUsageWindow::OnKeyUpOrDownPressed(bool Up) {
  const MEMORY_SEGMENT* pSel = Up ? _p->pSelLast : _p->pSelFirst;
  const MEMORY_SEGMENT* p = nullptr;
  // Up leaves from the last selected entry and Down from the first, so a selected group is stepped
  // over as a whole.
  if (pSel) p = _TopLevel(pSel->Type, (int)pSel->ListIndex + (Up ? 1 : -1), Up ? 1 : -1);
  if (p == nullptr) {
    // Nothing further: the view centres on the selection's edge (address 0 without one).
    _CentreOnDisplayAddr(pSel ? (Up ? pSel->DisplayAddr + pSel->Size : pSel->DisplayAddr) : 0);
    return Repaint();
  }
  const double Edge =
      MEMUSAGE_WorldY(_p->Gaps, _p->sy, Up ? p->DisplayAddr + p->Size : p->DisplayAddr);
  double dy = 0;
  if (Edge > _p->viewY + _p->viewH)
    dy = Edge - (_p->viewY + _p->viewH) + 2;
  else if (Edge < _p->viewY)
    dy = Edge - _p->viewY + 1;
  // Scrolls just far enough to show the far edge of the new entry. With viewY 1000, viewH 400 and
  // an edge at 1480, dy is 82 and the view's lower edge moves to 1082, or pixel 541 at sy 2.
  if (dy != 0) {
    const double cy = _p->viewY + _p->viewH / 2 + dy;
    ScrollTo(_p->pHScroll->value(), (int)std::max(0.0, (cy - _p->viewH / 2) / _p->sy));
  }
  SelectSegment(p);
}

void CMemoryUsageWindow::OnPageKeyPressed(bool Up) {
  const int Type = _KeyListType();
  if (Type < 0 || MEMMAP_GetCount(Type) == 0) return;
  QScrollBar* pBar = _p->pVScroll;
  // The bar's value grows with the address, so Up ends at the maximum. At the limit the key
  // selects the outermost top-level entry instead of scrolling.
  if (Up ? pBar->value() >= pBar->maximum() : pBar->value() <= pBar->minimum()) {
    const MEMORY_SEGMENT* p =
        Up ? _TopLevel(Type, (int)MEMMAP_GetCount(Type) - 1, -1) : _TopLevel(Type, 0, 1);
    if (p) SelectSegment(p);
    return;
  }
  pBar->setValue(pBar->value() + (Up ? 1 : -1) * pBar->pageStep());
  if (!_p->HaveSelCentre) return;
  // Mapping the noted pixel after the bar has moved finds the address now at that place, so the
  // selection keeps its height on the screen while the map pages past.
  const QPointF World = _p->ToWorld.map(QPointF(_p->SelPX, _p->SelPY));
  const U64 D = MEMUSAGE_DisplayAt(_p->Gaps, _p->sy, World.y());
  // Searching backwards leads from a nested entry to the top-level one listed before it.
  if (const MEMORY_SEGMENT* p = _TopLevel(Type, MEMMAP_Find(Type, MEMMAP_KEY_DISPLAY, D), -1))
    SelectSegment(p);
}

void CMemoryUsageWindow::OnArrowKeyPressed(QKeyEvent* pEvent) {
  switch (pEvent->key()) {
  case Qt::Key_Up:
  case Qt::Key_Down:
  case Qt::Key_Left:
  case Qt::Key_Right:
    OnKeyPressed(pEvent);
    break;
  default:
    break;
  }
}

// The entry of the neighbouring column at the height of the noted selection centre.
void CMemoryUsageWindow::OnKeyLeftOrRightPressed(bool Left) {
  if (_p->pSelFirst == nullptr || !_p->HaveSelCentre) return;
  const int Own = _ColumnOf(_p->pSelFirst->Type);
  const int c = Own + (Left ? -1 : 1);
  // A selection without a column, or a step past the outer columns, changes nothing.
  if (Own < 0 || c < 0 || c >= (int)_p->aColumns.size()) return;
  const MEMUSAGE_COLUMN& Col = _p->aColumns[c];
  const MEMORY_SEGMENT* p = _HitTest(QPointF(Col.Left, _p->SelCY), false);
  if (p == nullptr) return;
  const QRectF View(_p->viewX, _p->viewY, _p->viewW, _p->viewH);
  const QRectF R = _EntryRect(p);
  // An entry out of view is centred; one already visible only shifts the view sideways by five
  // single steps.
  if (!R.intersects(View))
    _CentreOn(R.left(), R.center().y());
  else
    _p->pHScroll->setValue(_p->pHScroll->value() + (Left ? -5 : 5) * _p->pHScroll->singleStep());
  SelectSegment(p);
}
