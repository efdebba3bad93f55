// CPlotInputHandler: the event filter, the control and menu input, mouse, wheel and keys.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSlider>
#include <QSplitter>
#include <QWheelEvent>
#include <QtDebug>
#include <cmath>

#include "core/itrace.h"
#include "core/sysvar.h"
#include "gui/widgets/CInput.h"
#include "gui/widgets/CInputDialog.h"
#include <QGroupBox>
#include "gui/widgets/winhelpers.h"
#include "gui/windows/timeline/CLongRangeScrollBar.h"
#include "gui/windows/timeline/CPlotInputHandler.h"
#include "gui/windows/timeline/CPlotPainter.h"
#include "gui/windows/timeline/plotpane.h"

namespace {

bool s_Busy = false; // one handler is moving widgets; the others stay out

const int CLICK_PIXELS = 2; // a press and release closer than this is a click
const int GRAB_PIXELS = 3;  // a press this close to a line grabs it
const int RIGHT_DRAG_PIXELS = 3;
// OnMouseMove collapses a narrower drag to an empty selection.
const int MIN_SELECTION_PIXELS = 5;

// Wheel actions of PREF_TIMELINE_WHEEL_MODE.
enum WHEEL_MODE : int {
  WHEEL_SCROLL_TIME = 0,
  WHEEL_ZOOM_TIME = 1,
  // Has no case in OnWheelScrolled; its default branch ignores the wheel, as it does for unlisted
  // values.
  WHEEL_NONE = 2,
  WHEEL_SCROLL_VALUE = 3,
  WHEEL_ZOOM_VALUE = 4,
};

// The value-range dialog's title word of each painter that offers it.
struct RANGE_TITLE {
  const char* sPainter; // painter object name
  const char* sName;    // "<Name>" of the title and the group title
};
// A painter missing from this table gets no dialog; _SetYAxisRange then fixes the range it
// currently shows.
const RANGE_TITLE _aRangeTitle[] = {
    {"graphPainterData", "Data"},
    {"graphPainterPower", "Power"},
};

I64 _Clamp(I64 t, I64 Lo, I64 Hi) {
  return t < Lo ? Lo : (t > Hi ? Hi : t);
}

// The absolute value keeps the scale positive for a reversed pair; without pixels the scale is
// 1.0.
double _PerPixel(double Range, int Pixels) {
  return Pixels != 0 ? std::fabs(Range) / Pixels : 1.0;
}

// Resends a wheel event to a widget as a plain vertical one, one line per notch.
void _ResendWheel(QWheelEvent* pEvent, QObject* pTarget, int Delta) {
  if (!pTarget) return;
  // The line count is application-wide, so it is set for this one event and put back. With one
  // line, a notch of 120 moves a slider by one single step, which UpdateHorizontalSteps makes one
  // division.
  const int OldLines = QApplication::wheelScrollLines();
  QApplication::setWheelScrollLines(1);
  // Sent without modifiers because Qt's sliders turn Ctrl or Shift with the wheel into page steps.
  QWheelEvent Event(pEvent->position(), pEvent->globalPosition(), QPoint(), QPoint(0, Delta),
                    Qt::NoButton, Qt::NoModifier, pEvent->phase(), false);
  QCoreApplication::sendEvent(pTarget, &Event);
  QApplication::setWheelScrollLines(OldLines);
}

} // namespace

bool CPlotInputHandler::IsBusy() {
  return s_Busy;
}

void CPlotInputHandler::ClearBusy() {
  s_Busy = false;
}

// The painter is reached through a plain pointer, so it must still exist here. The pointers are
// just cleared, since the handler owns none of these objects.
CPlotInputHandler::~CPlotInputHandler() {
  if (parent()) parent()->removeEventFilter(this);
  if (m_pPainter) m_pPainter->removeEventFilter(this);
  m_pPainter = nullptr;
  m_pControls = nullptr;
  m_pInfo = nullptr;
}

void CPlotInputHandler::SetPlotWidget(CPlotPainter* pPainter) {
  m_pPainter = pPainter;
  if (pPainter) pPainter->installEventFilter(this);
}

// Keeps the pointer, not a copy, so the record must outlive its use here. Call it once per record:
// each call connects again, and a doubled connection would run the slots twice for one change.
// Null widgets and actions are skipped.
void CPlotInputHandler::SetControls(PLOT_CONTROLS* pControls) {
  m_pControls = pControls;
  if (!pControls) return;
  const PLOT_CONTROLS& c = *pControls;
  // CursorScrollBar is left out: SetCursor writes it as a display of the cursor, and its changes
  // don't come back through this slot.
  for (QObject* p : {(QObject*)c.HorizontalScrollBar, (QObject*)c.VerticalScrollBar,
                     (QObject*)c.TimeScaleSlider}) {
    if (p) connect(p, SIGNAL(valueChanged(int)), this, SLOT(OnUserInputViaControl()));
  }
  for (QComboBox* p : {c.TimeScale, c.TimeStamps, c.PinCursor}) {
    if (p) connect(p, SIGNAL(currentIndexChanged(int)), this, SLOT(OnUserInputViaControl()));
  }
  if (c.DrawPoints)
    connect(c.DrawPoints, SIGNAL(toggled(bool)), this, SLOT(OnUserInputViaControl()));
  // Connected to triggered(), which setChecked() doesn't emit, so the handler can uncheck
  // AutoFitHeightAction without starting a menu action.
  for (QAction* p : {c.FitWidthAction, c.FitHeightAction, c.GoToCursorAction, c.GoToTimeAction,
                     c.AutoFitHeightAction, c.SetOffsetToCodeAction, c.SetYAxisRangeAction}) {
    if (p) connect(p, SIGNAL(triggered()), this, SLOT(OnUserInputViaMenuAction()));
  }
  if (c.Splitter) {
    for (int i = 0; i < c.Splitter->count(); i++) {
      if (c.Splitter->handle(i)) c.Splitter->handle(i)->installEventFilter(this);
    }
  }
}

// Scales the distances from the pointer's value to both edges by the same factor, so that value
// keeps its place on screen. With 0 to 10 in view and the pointer at 4, a wheel up gives 4 - 4 *
// 0.9 = 0.4 and 6 * 0.9 + 4 = 9.4; 4 is still 40 percent of the way up.
QPair<double, double> CPlotInputHandler::GetVerticalZoomRange(QWheelEvent* pEvent) {
  double y0 = 0;
  const QPoint Pos = m_pPainter->mapFromGlobal(pEvent->globalPosition().toPoint());
  m_pPainter->PointToValue(QPointF(Pos), nullptr, &y0);
  const double f = pEvent->angleDelta().y() > 0 ? 0.9 : 1.1;
  return qMakePair(y0 - (y0 - m_pInfo->ViewportBottom) * f, (m_pInfo->ViewportTop - y0) * f + y0);
}

void CPlotInputHandler::SetCursor(I64 Time) {
  m_pInfo->Cursor = _Clamp(Time, m_pInfo->DataLeft, m_pInfo->DataRight);
  CLongRangeScrollBar* p = m_pControls ? m_pControls->CursorScrollBar : nullptr;
  // The bar counts from DataLeft. The clamp above keeps the difference from going negative, which
  // the cast to U64 would turn into a huge position.
  if (p) p->SetValue64((U64)(m_pInfo->Cursor - m_pInfo->DataLeft));
}

void CPlotInputHandler::SetOffsetMarker(I64 Time) {
  m_pInfo->OffsetMarker = _Clamp(Time, m_pInfo->DataLeft, m_pInfo->DataRight);
}

void CPlotInputHandler::MoveCursorTo(I64 Time) {
  if (m_pInfo->CursorPinPercent == -1) {
    SetCursor(Time);
  } else if (m_pInfo->ViewportWidth > 0) {
    // With the pin at 30 percent and a viewport of 1000, time 5000 needs the left edge at 4700.
    // The pinned cursor itself moves when the next UpdatePlotInfo recomputes it from the viewport.
    ScrollTo((double)Time - m_pInfo->CursorPinPercent / 100.0 * (double)m_pInfo->ViewportWidth,
             m_pInfo->ViewportBottom);
  }
}

void CPlotInputHandler::MoveCursorToAndRepaint(I64 Time) {
  if (!m_pInfo) return;
  MoveCursorTo(Time);
  UpdatePlotInfo();
  if (m_pPainter) m_pPainter->update();
}

void CPlotInputHandler::EnsureVisible(I64 Time) {
  const PLOT_INFO& i = *m_pInfo;
  // Wide sums: a viewport at the ends of the time range must not overflow.
  const I64 m = (I64)(((__int128)i.ViewportLeft + i.ViewportRight) / 2);
  // Example with a viewport of 0 to 1000 and divisions of 100: the middle is 500 and half the
  // width 500. Time 350 is 150 away, less than 400, so nothing moves. Time 950 is 450 away and
  // puts the left edge at 50, one division short of the right edge. Time 2000 is a full viewport
  // or more away and is centred with the left edge at 1500.
  const I64 h = i.ViewportWidth / 2;
  const __int128 d = (__int128)Time - m;
  const __int128 Abs = d < 0 ? -d : d;
  if (Abs >= i.ViewportWidth) {
    ScrollTo((double)(Time - h), i.ViewportBottom);
  } else if (Abs < h - i.TimePerDiv) {
    return;
  } else if (d < 0) {
    ScrollTo((double)(Time - i.TimePerDiv), i.ViewportBottom);
  } else {
    ScrollTo((double)(Time + i.TimePerDiv - i.ViewportWidth), i.ViewportBottom);
  }
}

void CPlotInputHandler::DumpPlotInfo() const {
  if (!m_pInfo) return;
  const QString Stars(54, QLatin1Char('*'));
  // The stream writes its text when it is destroyed at the end of the method, so the block comes
  // out as one message.
  QDebug d = qDebug().noquote().nospace();
  d << Stars << "\n*                    PLOT INFO \n" << Stars;
  auto Line = [&d](const char* sName, const QString& Value) {
    d << "\n" << QString::fromLatin1(sName).append(QLatin1Char(':')).leftJustified(21) << Value;
  };
  Line("PixelWidth", QString::number(m_pInfo->PixelWidth));
  Line("PixelHeight", QString::number(m_pInfo->PixelHeight));
  Line("ViewportLeft", QString::number(m_pInfo->ViewportLeft));
  Line("ViewportBottom", QString::number(m_pInfo->ViewportBottom));
  Line("ViewportWidth", QString::number(m_pInfo->ViewportWidth));
  Line("ViewportHeight", QString::number(m_pInfo->ViewportHeight));
  Line("ScrollAreaWidth", QString::number(m_pInfo->ScrollAreaWidth));
  Line("DataWidth", QString::number(m_pInfo->DataWidth));
}

void CPlotInputHandler::FullUpdate() {
  if (!m_pInfo) return;
  // First, because both step methods divide by the divisions and viewport sizes computed here.
  UpdatePlotInfo();
  UpdateHorizontalSteps();
  UpdateVerticalSteps();
  if (m_pPainter) m_pPainter->update();
}

void CPlotInputHandler::OnDropDownTimeScaleIdxChanged() {
  if (!m_pControls || !m_pControls->TimeScale) return;
  const bool Slider = m_pControls->TimeScale->currentIndex() == PLOT_SLIDER_ITEM;
  if (m_pControls->TimeScaleSlider) m_pControls->TimeScaleSlider->setVisible(Slider);
  // Starting the slider from the current time per pixel keeps the zoom when the user switches to
  // it.
  if (Slider && m_pInfo) SetZoomSlider(m_pInfo->PixelWidth);
}

//
// Event filter
//

bool CPlotInputHandler::eventFilter(QObject* pWatched, QEvent* pEvent) {
  // While one handler works, the widget changes it causes reach the others and itself as events
  // and signals; the shared flag makes them return at once. The painter, controls and info must
  // all be set before any event is handled.
  if (s_Busy || !m_pPainter || !m_pControls || !m_pInfo) return false;
  s_Busy = true;
  bool Update = false;
  const QEvent::Type Type = pEvent->type();
  if (pWatched == parent()) {
    Update = true;
    switch (Type) {
    case QEvent::MouseButtonPress:
      OnMouseButtonPress(static_cast<QMouseEvent*>(pEvent));
      break;
    case QEvent::MouseButtonRelease:
      OnMouseButtonRelease(static_cast<QMouseEvent*>(pEvent));
      break;
    case QEvent::KeyPress:
      OnKeyPress(static_cast<QKeyEvent*>(pEvent));
      break;
    case QEvent::Wheel:
      OnWheelScrolled(static_cast<QWheelEvent*>(pEvent));
      break;
    case QEvent::ContextMenu:
      OnContextMenu(static_cast<QContextMenuEvent*>(pEvent));
      break;
    case QEvent::HoverMove: {
      const auto* pHover = static_cast<QHoverEvent*>(pEvent);
      // A hover event carries no buttons, so they are taken from the application; OnMouseMove
      // needs them to tell a drag from a plain move.
      QMouseEvent Move(QEvent::MouseMove, pHover->position(), pHover->globalPosition(),
                       Qt::NoButton, QApplication::mouseButtons(), pHover->modifiers());
      OnMouseMove(&Move);
      break;
    }
    // These change no state themselves, but the full update below refreshes the pointer's time and
    // repaints.
    case QEvent::MouseButtonDblClick:
    case QEvent::Enter:
    case QEvent::Leave:
      break;
    default:
      Update = false;
      break;
    }
  } else if (pWatched == m_pPainter) {
    // A new size changes the viewport's width and height, and through them the scroll area.
    Update = Type == QEvent::Resize;
  } else if (qobject_cast<QSplitterHandle*>(pWatched)) {
    if (Type != QEvent::MouseButtonPress) {
      s_Busy = false;
      return false;
    }
    // Records the press position and view offsets, from which OnMouseMove measures a drag that
    // began on a handle.
    OnMouseButtonPress(static_cast<QMouseEvent*>(pEvent));
    Update = true;
  }
  // The methods above mostly move scroll bars or set inputs; this update turns them into viewport
  // edges, cursor columns and a repaint.
  if (Update) FullUpdate();
  s_Busy = false;
  return false;
}

//
// Controls and menu actions
//

void CPlotInputHandler::OnUserInputViaControl() {
  if (s_Busy || !m_pInfo || !m_pControls) return;
  s_Busy = true;
  // Null when the slot is called directly rather than by a signal; then just the full update at
  // the end runs.
  QObject* pSender = sender();
  QComboBox* pScale = m_pControls->TimeScale;
  if (pSender && pSender == pScale) OnDropDownTimeScaleIdxChanged();
  const bool Zoom = pSender && (pSender == pScale || pSender == m_pControls->TimeScaleSlider);
  const bool Fit = pScale && pScale->currentIndex() == PLOT_FIT_WIDTH_ITEM;
  if (Zoom && Fit && pSender == pScale) {
    // The new scale must be in place before ScrollTo converts time 0 into a bar position.
    FullUpdate();
    ScrollTo(0, m_pInfo->ViewportBottom);
  } else if (Zoom && !Fit && m_pPainter) {
    const PLOT_INFO& i = *m_pInfo;
    const I64 Mouse = _TimeAt(QCursor::pos());
    const bool MouseIn = Mouse >= i.ViewportLeft && Mouse <= i.ViewportRight;
    const bool Wheel = CInput::GetInstance()->GetLastInputKind() == INPUT_WHEEL;
    const bool OnPlot = qobject_cast<CPlotPainter*>(QApplication::focusWidget()) != nullptr;
    // The time that keeps its place during a zoom: the pointer's when the wheel is used over the
    // viewport with a plot focused, else the cursor's if it is in view, else the middle.
    I64 Anchor = (i.ViewportLeft + i.ViewportRight) / 2;
    if (Wheel && MouseIn && OnPlot) {
      Anchor = _Clamp(Mouse, i.DataLeft, i.DataRight);
    } else if (i.Cursor >= i.ViewportLeft && i.Cursor <= i.ViewportRight) {
      Anchor = i.Cursor;
    }
    // Measured in pixels with the old scale, since FullUpdate replaces PixelWidth behind the
    // reference. With the left edge at 0 and 10 ps per pixel, an anchor at 2000 is 200 pixels in;
    // at 5 ps per pixel the left edge becomes 2000 - 200 * 5 = 1000, and the anchor stays in
    // column 200.
    const double Dist = i.PixelWidth != 0 ? (double)(Anchor - i.ViewportLeft) / i.PixelWidth : 0;
    FullUpdate();
    ScrollTo((double)Anchor - Dist * i.PixelWidth, i.ViewportBottom);
  }
  // Needed after ScrollTo as well, because the viewport edges are read back from the bars here.
  FullUpdate();
  s_Busy = false;
}

void CPlotInputHandler::OnUserInputViaMenuAction() {
  if (s_Busy || !m_pInfo || !m_pControls) return;
  s_Busy = true;
  OnMenuActionTriggered(qobject_cast<QAction*>(sender()));
  FullUpdate();
  s_Busy = false;
}

void CPlotInputHandler::OnMenuActionTriggered(QAction* pAction) {
  if (!pAction || !m_pInfo || !m_pControls) return;
  PLOT_INFO& i = *m_pInfo;
  const PLOT_CONTROLS& c = *m_pControls;
  if (pAction == c.FitWidthAction) {
    // The order matters: the slider sets the zoom, UpdatePlotInfo derives the new scroll scale,
    // ScrollTo uses it, and the selection is cleared once its left edge has been read.
    SetZoomSlider(GetSelectionPixelWidth());
    UpdatePlotInfo();
    ScrollTo((double)i.SelectionLeft, i.ViewportBottom);
    _ClearSelection();
  } else if (pAction == c.FitHeightAction) {
    _FitHeight();
  } else if (pAction == c.AutoFitHeightAction) {
    i.FixedPixelHeight = !pAction->isChecked();
    i.UseRange = false;
  } else if (pAction == c.GoToCursorAction) {
    // A pinned cursor already stands at its percentage of the viewport, so there is nothing to
    // scroll to.
    if (i.CursorPinPercent == -1)
      ScrollTo((double)(i.Cursor - i.ViewportWidth / 2), i.ViewportBottom);
  } else if (pAction == c.GoToTimeAction) {
    // The target time travels in the action's data; without it the action does nothing.
    if (!pAction->data().isValid()) return;
    MoveCursorTo(_Clamp(pAction->data().toLongLong(), i.DataLeft, i.DataRight));
    if (i.CursorPinPercent == -1)
      ScrollTo((double)(i.Cursor - i.ViewportWidth / 2), i.ViewportBottom);
  } else if (pAction == c.SetOffsetToCodeAction) {
    // Starts editing the offset: the marker appears one division after the cursor and can be
    // clicked or dragged until Return, Enter or Delete ends the edit. Just the plot with the focus
    // becomes the owner, whose OffsetToCode changes.
    i.OffsetEditActive = true;
    i.OffsetEditOwner = _PainterHasFocus();
    i.OffsetMarker = i.Cursor + i.TimePerDiv;
    EnsureVisible(i.OffsetMarker);
    UpdatePlotInfo();
  } else if (pAction == c.SetYAxisRangeAction) {
    if (_PainterHasFocus()) _SetYAxisRange();
  }
}

void CPlotInputHandler::_FitHeight() {
  PLOT_INFO& i = *m_pInfo;
  // Local copies, because the provider narrows the window it receives. A selection takes
  // precedence over the visible range.
  I64 Left = i.SelectionWidth > 0 ? i.SelectionLeft : i.ViewportLeft;
  I64 Right = i.SelectionWidth > 0 ? i.SelectionRight : i.ViewportRight;
  double Bottom = 0;
  double Top = 0;
  if (m_pfDataRange) m_pfDataRange(&Left, &Right, &Bottom, &Top, nullptr);
  const I64 OldLeft = i.ViewportLeft;
  if (m_pControls->AutoFitHeightAction) m_pControls->AutoFitHeightAction->setChecked(false);
  // Values 2 to 12 on 200 pixels give 0.05 per pixel. UpdatePlotInfo then rebuilds the vertical
  // scroll area for this scale before ScrollTo uses it.
  i.PixelHeight = _PerPixel(Top - Bottom, m_pPainter ? m_pPainter->GetPlotRect().height() : 0);
  i.FixedPixelHeight = true;
  UpdatePlotInfo();
  ScrollTo((double)OldLeft, Bottom);
}

// Fixes the value range to the pair and scrolls its bottom to the plot's bottom edge.
void CPlotInputHandler::_SetValueRange(double Bottom, double Top) {
  PLOT_INFO& i = *m_pInfo;
  if (m_pControls->AutoFitHeightAction) m_pControls->AutoFitHeightAction->setChecked(false);
  i.FixedPixelHeight = true;
  // Lets _UpdateScrollArea extend the area beyond the data; without it ScrollTo would stop at the
  // data's lowest value when Bottom lies below it.
  i.UseRange = true;
  i.RangeBottom = Bottom;
  i.RangeTop = Top;
  i.PixelHeight = _PerPixel(Top - Bottom, m_pPainter ? m_pPainter->GetPlotRect().height() : 0);
  UpdatePlotInfo();
  ScrollTo((double)i.ViewportLeft, Bottom);
}

void CPlotInputHandler::_SetYAxisRange() {
  const QString Name = m_pPainter->objectName();
  QPair<double, double> Range(m_pInfo->ViewportBottom, m_pInfo->ViewportTop);
  for (const RANGE_TITLE& t : _aRangeTitle) {
    if (Name != QLatin1String(t.sPainter)) continue;
    CInputDialog Dialog(m_pPainter);
    Dialog.setWindowTitle(
        QStringLiteral("<Name> Plot").replace(QStringLiteral("<Name>"), QLatin1String(t.sName)));
    Dialog.pGroupBox->setTitle(QLatin1String(t.sName));
    Dialog.SetRange(m_pInfo->ViewportBottom, m_pInfo->ViewportTop);
    const std::pair<double, double> r = Dialog.GetRange();
    Range = qMakePair(r.first, r.second);
  }
  // A pair of zeros counts as no range and leaves the view as it is.
  if (Range.first == 0 && Range.second == 0) return;
  _SetValueRange(Range.first, Range.second);
}

//
// Mouse
//

I64 CPlotInputHandler::_TimeAt(const QPoint& GlobalPos) const {
  return m_pPainter ? m_pPainter->XToTime(_ColumnAt(GlobalPos)) : 0;
}

int CPlotInputHandler::_ColumnAt(const QPoint& GlobalPos) const {
  return m_pPainter ? m_pPainter->mapFromGlobal(GlobalPos).x() : 0;
}

bool CPlotInputHandler::_PainterHasFocus() const {
  return m_pPainter && m_pPainter->hasFocus();
}

void CPlotInputHandler::_ClearSelection() {
  PLOT_INFO& i = *m_pInfo;
  // _FitHeight takes a SelectionWidth of 0 as no selection and uses the viewport instead.
  i.SelectionLeft = i.SelectionRight = i.SelectionWidth = 0;
  i.SelectionLeftX = i.SelectionRightX = i.SelectionWidthX = 0;
}

void CPlotInputHandler::OnMouseButtonPress(QMouseEvent* pEvent) {
  PLOT_INFO& i = *m_pInfo;
  const QPoint Global = pEvent->globalPosition().toPoint();
  // A press with the right button down keeps the selection, so a context menu can still act on it.
  if (!(pEvent->buttons() & Qt::RightButton)) {
    DumpPlotInfo();
    _ClearSelection();
    const int x = _ColumnAt(Global);
    // A line out of view sits at INT_MIN: the distances are taken in 64 bits.
    const bool Near = std::abs((I64)x - i.CursorX) <= GRAB_PIXELS ||
                      std::abs((I64)x - i.OffsetMarkerX) <= GRAB_PIXELS;
    if (pEvent->modifiers() == Qt::NoModifier && Near) i.CursorGrabbed = true;
  }
  m_PressPos = Global;
  m_PressButton = (int)pEvent->button();
  // Stored relative to the scroll area, so a drag stays consistent when growing data moves the
  // area's start.
  m_PressOffsetX = i.ViewportLeft - i.ScrollAreaLeft;
  m_PressOffsetY = i.ViewportBottom - i.ScrollAreaBottom;
}

void CPlotInputHandler::OnMouseButtonRelease(QMouseEvent* pEvent) {
  PLOT_INFO& i = *m_pInfo;
  const QPoint Global = pEvent->globalPosition().toPoint();
  i.CursorGrabbed = false;
  // Just the horizontal distance counts, and it must be 0 or 1 pixel.
  const bool Click = std::abs(Global.x() - m_PressPos.x()) < CLICK_PIXELS;
  // While an offset is edited, a click with any button places the marker and leaves the cursor
  // alone.
  if (i.OffsetEditActive && Click) {
    SetOffsetMarker(_TimeAt(Global));
  } else if (i.CursorPinPercent == -1 && m_PressButton == Qt::LeftButton && Click) {
    SetCursor(_TimeAt(Global));
  }
  // The null point tells OnMouseMove that no press is active, so it won't scroll.
  m_PressPos = QPoint(0, 0);
}

void CPlotInputHandler::OnMouseMove(QMouseEvent* pEvent) {
  PLOT_INFO& i = *m_pInfo;
  const Qt::MouseButtons Buttons = pEvent->buttons();
  const QPoint Global = pEvent->globalPosition().toPoint();
  const bool Shift = pEvent->modifiers() & Qt::ShiftModifier;
  const bool Left = Buttons & Qt::LeftButton;
  if (Buttons == Qt::NoButton) return;
  if (Left && i.CursorGrabbed) {
    if (i.OffsetEditActive) {
      SetOffsetMarker(_TimeAt(Global));
    } else {
      SetCursor(_TimeAt(Global));
    }
    return;
  }
  if (Left && !Shift) {
    if (m_PressPos.isNull()) return;
    const double Dx = (double)(m_PressPos.x() - Global.x());
    // The plot follows the pointer: dragging 50 pixels to the left at 10 ps per pixel moves the
    // left edge 500 ps later, within the scroll area.
    const double NewLeft =
        std::min(std::max(Dx * i.PixelWidth + (double)i.ScrollAreaLeft + (double)m_PressOffsetX,
                          (double)i.ScrollAreaLeft),
                 (double)i.ScrollAreaRight);
    double NewBottom = i.ViewportBottom;
    // Only a press inside the painter scrolls in value; a drag begun elsewhere, such as on a
    // splitter handle, keeps the bottom it had at the press. Screen y grows downwards, hence the
    // minus sign before Dy.
    if (m_pPainter->rect().contains(m_pPainter->mapFromGlobal(m_PressPos))) {
      const double Dy = (double)(m_PressPos.y() - Global.y());
      NewBottom = std::min(
          std::max(i.ScrollAreaBottom + m_PressOffsetY - Dy * i.PixelHeight, i.ScrollAreaBottom),
          i.ScrollAreaTop);
    } else {
      NewBottom = i.ScrollAreaBottom + m_PressOffsetY;
    }
    ScrollTo(NewLeft, NewBottom);
    return;
  }
  const bool RightDrag =
      (Buttons & Qt::RightButton) && (Global - m_PressPos).manhattanLength() >= RIGHT_DRAG_PIXELS;
  if (!(Left && Shift) && !RightDrag) return;
  int a = _ColumnAt(m_PressPos);
  int b = _ColumnAt(Global);
  if (a > b) std::swap(a, b);
  // Both columns become 0, so both times are equal and the selection width is 0.
  if (b - a < MIN_SELECTION_PIXELS) a = b = 0;
  i.SelectionLeftX = a;
  i.SelectionRightX = b;
  i.SelectionWidthX = b - a;
  i.SelectionLeft = m_pPainter->XToTime(a);
  i.SelectionRight = m_pPainter->XToTime(b);
  i.SelectionWidth = i.SelectionRight - i.SelectionLeft;
}

void CPlotInputHandler::OnContextMenu(QContextMenuEvent* pEvent) {
  const PLOT_INFO& i = *m_pInfo;
  const I64 t = _TimeAt(pEvent->globalPos());
  const double w = i.PixelWidth;
  // A right drag ends on one of the selection's edges, the left or right one depending on its
  // direction, so a menu request within one pixel's time of either edge is accepted. The filter
  // still passes the event on.
  if (std::fabs((double)(t - i.SelectionRight)) <= w ||
      std::fabs((double)(t - i.SelectionLeft)) <= w) {
    pEvent->accept();
  }
}

//
// Wheel
//

void CPlotInputHandler::OnWheelScrolled(QWheelEvent* pEvent) {
  // Lets the signals caused by the wheel into OnUserInputViaControl, which keeps the anchor in
  // place during a zoom; with the flag set it would return at once.
  s_Busy = false;
  if (!_PainterHasFocus()) return;
  if (pEvent->angleDelta().x() != 0 && pEvent->angleDelta().y() == 0) {
    _ScrollInTime(pEvent);
    return;
  }
  const Qt::KeyboardModifiers Mods = pEvent->modifiers();
  // Modifiers are compared exactly, so combinations such as Ctrl with Shift do nothing.
  if (Mods == Qt::ControlModifier) {
    _ZoomInTime(pEvent);
  } else if (Mods == Qt::ShiftModifier) {
    _ZoomInValue(pEvent);
  } else if (Mods == Qt::AltModifier) {
    _ScrollInTime(pEvent);
  } else if (Mods == Qt::NoModifier) {
    switch ((int)SYSVAR_GetInt(PREF_TIMELINE_WHEEL_MODE)) {
    case WHEEL_SCROLL_TIME:
      _ScrollInTime(pEvent);
      break;
    case WHEEL_ZOOM_TIME:
      _ZoomInTime(pEvent);
      break;
    case WHEEL_SCROLL_VALUE:
      _ScrollInValue(pEvent);
      break;
    case WHEEL_ZOOM_VALUE:
      _ZoomInValue(pEvent);
      break;
    default:
      break;
    }
  }
}

void CPlotInputHandler::_ScrollInTime(QWheelEvent* pEvent) {
  const QPoint d = pEvent->angleDelta();
  // Qt reports a wheel turned with Alt as horizontal on some platforms, so whichever axis moved is
  // used.
  _ResendWheel(pEvent, m_pControls->HorizontalScrollBar, d.y() != 0 ? d.y() : d.x());
}

void CPlotInputHandler::_ZoomInTime(QWheelEvent* pEvent) {
  QComboBox* pScale = m_pControls->TimeScale;
  if (!pScale) return;
  const int Index = pScale->currentIndex();
  const int Delta =
      pEvent->angleDelta().y() != 0 ? pEvent->angleDelta().y() : pEvent->angleDelta().x();
  if (Index == PLOT_FIT_WIDTH_ITEM || Index == PLOT_SLIDER_ITEM) {
    // A larger slider value means more time per pixel, so the sign is turned to make a wheel up
    // zoom in.
    _ResendWheel(pEvent, m_pControls->TimeScaleSlider, -Delta);
  } else if (Delta >= 0 || Index < pScale->count() - 3) {
    AccumulateWheelEvent(pEvent, pScale);
  }
}

void CPlotInputHandler::_ScrollInValue(QWheelEvent* pEvent) {
  PLOT_INFO& i = *m_pInfo;
  // One notch moves a tenth of the visible height. At the ends both edges shift by the same
  // excess, so the height stays the same.
  const double c = (i.ViewportTop - i.ViewportBottom) * 0.1;
  const double Step = pEvent->angleDelta().y() > 0 ? c : -c;
  double Bottom = i.ViewportBottom + Step;
  double Top = i.ViewportTop + Step;
  if (Bottom < i.ScrollAreaBottom) {
    Top += i.ScrollAreaBottom - Bottom;
    Bottom = i.ScrollAreaBottom;
  } else if (Bottom > i.ScrollAreaTop) {
    Top -= Bottom - i.ScrollAreaTop;
    Bottom = i.ScrollAreaTop;
  }
  // Stored before the update, since _UpdateScrollArea reads the pair when UseRange is set;
  // ScrollTo then works with the resulting area.
  i.RangeBottom = Bottom;
  i.RangeTop = Top;
  UpdatePlotInfo();
  UpdateHorizontalSteps();
  UpdateVerticalSteps();
  ScrollTo((double)i.ViewportLeft, Bottom);
}

void CPlotInputHandler::_ZoomInValue(QWheelEvent* pEvent) {
  const QPair<double, double> r = GetVerticalZoomRange(pEvent);
  _SetValueRange(r.first, r.second);
}

//
// Keys
//

I64 CPlotInputHandler::_HalfClockCycle() const {
  const U64 Hz = ITRACE_GetCpuFreq();
  // Half of the 10^12 ps in a second, divided by the frequency: 100 MHz gives 5000 ps. An unknown
  // frequency of 0 gives no shift.
  return Hz != 0 ? (I64)(500000000000ull / Hz) : 0;
}

void CPlotInputHandler::_StepSampleTable(int Delta) {
  CPlotSampleTable* p = PLOTPANE_GetSampleTable(m_pPainter->objectName());
  if (!p) return;
  p->SelectRow(p->GetSelectedRow() + Delta);
}

void CPlotInputHandler::OnKeyPress(QKeyEvent* pEvent) {
  PLOT_INFO& i = *m_pInfo;
  QComboBox* pScale = m_pControls->TimeScale;
  auto* pFocus = qobject_cast<CPlotPainter*>(QApplication::focusWidget());
  const bool Code = pFocus && pFocus->objectName() == QLatin1String("timelinePainter");
  I64 Step = 0;
  switch (pEvent->key()) {
  case Qt::Key_C:
  case Qt::Key_W:
    // Cleared so that the index change reaches OnUserInputViaControl, which does the zooming.
    s_Busy = false;
    if (pScale)
      pScale->setCurrentIndex(pEvent->key() == Qt::Key_C ? PLOT_SLIDER_ITEM : PLOT_FIT_WIDTH_ITEM);
    return;
  case Qt::Key_Escape:
    _ClearSelection();
    return;
  case Qt::Key_Return:
  case Qt::Key_Enter:
  case Qt::Key_Delete:
    if (i.OffsetEditActive && i.OffsetEditOwner) {
      // Delete resets the offset; otherwise the marker's distance from the cursor is added to it.
      // An offset of 200 with the marker at 1500 and the cursor at 1000 becomes 700.
      i.OffsetToCode =
          pEvent->key() == Qt::Key_Delete ? 0 : i.OffsetToCode + i.OffsetMarker - i.Cursor;
    }
    // Runs for plots that don't own the edit too, so they leave the editing state without a change
    // to their offset.
    i.OffsetEditActive = i.OffsetEditOwner = false;
    return;
  case Qt::Key_Home: {
    if (!pFocus || !pFocus->GetPlotInfo()) return;
    const PLOT_INFO* f = pFocus->GetPlotInfo();
    // The start comes from the focused painter's data, not this handler's, so handlers that
    // receive the same key go to the same time. The code pane adds half a clock cycle.
    const I64 t = f->DataLeft + f->DataStartOffset + (Code ? _HalfClockCycle() : 0);
    SetCursor(t);
    EnsureVisible(t);
    return;
  }
  case Qt::Key_End: {
    const I64 t = i.DataRight - (Code ? _HalfClockCycle() : 0);
    SetCursor(t);
    EnsureVisible(t);
    return;
  }
  case Qt::Key_Left:
  case Qt::Key_Right: {
    // A plain arrow key moves a fifth of a division, with Shift a whole one: 200 or 1000 ps at
    // 1000 ps per division.
    Step = (pEvent->modifiers() & Qt::ShiftModifier) ? i.TimePerDiv : i.TimePerDiv / 5;
    if (pEvent->key() == Qt::Key_Left) Step = -Step;
    break;
  }
  case Qt::Key_PageUp:
    Step = -i.ViewportWidth;
    break;
  case Qt::Key_PageDown:
    Step = i.ViewportWidth;
    break;
  case Qt::Key_Up:
  case Qt::Key_Down:
    if (_PainterHasFocus()) _StepSampleTable(pEvent->key() == Qt::Key_Up ? -1 : 1);
    return;
  default:
    return;
  }
  // SetCursor clamps to the data, so EnsureVisible gets the stored cursor rather than the
  // requested time, which may lie outside.
  SetCursor(i.Cursor + Step);
  EnsureVisible(i.Cursor);
}
