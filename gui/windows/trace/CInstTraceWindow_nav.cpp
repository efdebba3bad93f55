// The trace window's cursor and selection: selecting lines, keys, mouse presses and drags,
// expanding and collapsing rows, making a line visible and the commands that go to the top or
// bottom of a function or a trace block.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "core/sysvar.h"
#include "gui/framework/CTimer.h"
#include "gui/framework/CToolTip.h"
#include "gui/windows/disassembly/CDisassemblyWindow.h"
#include "gui/windows/trace/CInstTraceWindow.h"

//
// Selecting
//

void CInstTraceWindow::SelectItem(TRIPLE Item, bool KeepAnchor) {
  m_Cursor = Item;
  if (!KeepAnchor) {
    m_Anchor = Item;
    m_BlockSelection = (QGuiApplication::keyboardModifiers() & Qt::AltModifier) ? 1 : 0;
  }
  m_PageY = -1;
  const I32 Count = GetRowInstCount(Item.Row);
  if (Item.Row >= 0 && Item.Row < GetRowCount()) {
    if (Item.Inst >= 0 && Item.Inst < Count) {
      emit InstSelected(GetInstAddr(GetRowInstIdx(Item.Row) + Item.Inst));
      emit BacktraceSelected(GetItemInstIdx(Item));
    } else if (Item.Inst == -1) {
      const TRACE_ROW* pRow = _GetRow(Item.Row);
      emit InstSelected(~0ULL);
      emit FuncSelected(pRow ? pRow->Func : 0);
    }
  }
  if (_NeedsRepaint()) _UpdateCanvas();
  UpdateActions();
}

void CInstTraceWindow::SelectItemText(TRIPLE Item, int Len) {
  if (Item.IsNull() || Item.Row < 0 || Item.Row >= GetRowCount()) return;
  Len = std::max(Len, 0);
  _EnsureVisible(Item, _HalfViewLines(), Len);
  TRIPLE Start = Item;
  if (Item.Inst >= 0) {
    Repaint();
    Start.Col += m_TimestampWidth; // the line's text begins with the timestamp column
    SelectItem(Start, false);
    _EnsureVisible(Start, _HalfViewLines(), Len);
  } else {
    SelectItem(Start, false);
  }
  m_Cursor.Col = m_Anchor.Col + Len;
  Repaint();
}

void CInstTraceWindow::SelectAll() {
  const I32 Rows = GetRowCount();
  if (Rows == 0) return;
  m_Anchor = {Rows - 1, -1, 0};
  TRIPLE End{0, _IsRowExpanded(0) ? 0 : -1, 0};
  End.Col = (I32)GetItemText(End).size();
  SelectItem(End, true);
}

bool CInstTraceWindow::IsEscapeKeyOpActive() {
  return m_Cursor != m_Anchor;
}

void CInstTraceWindow::CancelOperation() {
  UnselectAll();
}

// The display index of a line; a header stands for its row's oldest instruction.
I64 CInstTraceWindow::_CursorInstIdx(TRIPLE Item) {
  if (Item.Inst == -1) return GetRowInstIdx(Item.Row) + std::max(GetRowInstCount(Item.Row) - 1, 0);
  return GetItemInstIdx(Item);
}

// A null cursor stands on the bottom line.
TRIPLE CInstTraceWindow::_CursorOrBottom() const {
  return m_Cursor.IsNull() ? TRIPLE{0, 0, 0} : m_Cursor;
}

// The bottom line of a row: line 0, or the header of a collapsed row.
TRIPLE CInstTraceWindow::_RowBottomLine(I32 Row) {
  return {Row, _IsRowExpanded(Row) ? 0 : -1, 0};
}

// The top line of a row: its oldest line, or the header of a collapsed row.
TRIPLE CInstTraceWindow::_RowTopLine(I32 Row) {
  return {Row, _IsRowExpanded(Row) ? GetRowInstCount(Row) - 1 : -1, 0};
}

// The line the Up key moves to; null above the topmost header.
TRIPLE CInstTraceWindow::_NextLineUp(TRIPLE Item) {
  TRIPLE Next = Item;
  if (Item.Inst == -1) {
    if (Item.Row + 1 >= GetRowCount()) return TRIPLE();
    Next = _RowBottomLine(Item.Row + 1);
    Next.Col = Item.Col;
  } else if (Item.Inst + 1 < GetRowInstCount(Item.Row)) {
    Next.Inst = Item.Inst + 1;
  } else {
    Next.Inst = -1;
  }
  return Next;
}

//
// Making visible, going to an instruction
//

void CInstTraceWindow::_EnsureVisible(TRIPLE Item, int Margin, int Length) {
  const QRect r = GetLineRect(Item);
  if (!r.isValid()) return;
  const QRect View = GetViewRect();
  const int Top = View.top() + 2 + m_HeaderHeight + 3; // below the pinned-header strip
  const int V = m_pVScroll->value();
  if (r.bottom() > View.bottom()) {
    m_pVScroll->setValue(V + (View.bottom() - Margin * m_LineHeight) - r.bottom());
  } else if (r.top() < Top && Item.Row != m_PinnedRow) {
    const int Want =
        Item.Inst == -1 ? (Margin + 1) * m_LineHeight : (int)((Margin + 0.8) * m_LineHeight);
    m_pVScroll->setValue(V + (View.top() + Want) - r.top());
  }
  const int x = m_CharWidth * Item.Col - m_pHScroll->value();
  if (x < 0 || x + (Length + 2) * m_CharWidth > View.width())
    m_pHScroll->setValue(m_CharWidth * (Item.Col + Length / 2) - View.width() / 2);
}

int CInstTraceWindow::_HalfViewLines() const {
  return m_LineHeight > 0 ? GetViewRect().height() / m_LineHeight / 2 : 0;
}

void CInstTraceWindow::_GotoInst(I64 Index) {
  I32 Row = _FindRow(Index, true);
  if (Row < 0) return;
  // The stepping search lands near the row; a short scan finds the one that holds the index.
  const I32 Span = (m_LineHeight > 0 ? GetViewRect().height() / m_LineHeight : 0) + 10;
  const I32 From = std::max(Row - 5, 0);
  Row = -1;
  for (I32 r = From; r < std::min(From + Span, GetRowCount()) && Row < 0; r++) {
    const I64 First = GetRowInstIdx(r);
    if (Index >= First && Index < First + GetRowInstCount(r)) Row = r;
  }
  if (Row < 0) return;
  _ExpandRow(Row, false);
  const TRIPLE Item{Row, (I32)(Index - GetRowInstIdx(Row)), 0};
  SelectItem(Item, false);
  _EnsureVisible(Item, _HalfViewLines(), 0);
}

void CInstTraceWindow::OnBacktraceSelectionChanged(I64 InstIdx) {
  if (InstIdx < 0) {
    Repaint();
    return;
  }
  if (!m_Cursor.IsNull() && m_Cursor.Inst >= 0 && GetItemInstIdx(m_Cursor) == InstIdx) return;
  _GotoInst(InstIdx);
}

//
// Expanding and collapsing
//

void CInstTraceWindow::_Relayout(I32 Row) {
  const I64 b = _FindBlockOfRow(Row);
  _UpdateBlockLayout(_BlockAt(b));
  _UpdateBlockPositions();
  _UpdateContentSize();
}

void CInstTraceWindow::_ExpandRow(I32 Row, bool Keep) {
  m_CollapseNewRows = 0;
  TRACE_ROW* pRow = const_cast<TRACE_ROW*>(_GetRow(Row));
  if (!pRow || pRow->Expanded) return;
  const I32 Old = _GetRowHeight(Row);
  pRow->Expanded = 1;
  _Relayout(Row);
  if (Keep) m_pVScroll->setValue(m_pVScroll->value() + _GetRowHeight(Row) - Old);
  Repaint();
}

void CInstTraceWindow::_CollapseRow(I32 Row) {
  TRACE_ROW* pRow = const_cast<TRACE_ROW*>(_GetRow(Row));
  if (!pRow || !pRow->Expanded) return;
  const I32 Old = _GetRowHeight(Row);
  pRow->Expanded = 0;
  _Relayout(Row);
  m_pVScroll->setValue(m_pVScroll->value() - (Old - _GetRowHeight(Row)));
  _EnsureVisible({Row, -1, 0}, 0, 0);
  Repaint();
}

void CInstTraceWindow::ExpandAll() {
  _SetAllExpanded(true);
  m_CollapseNewRows = 0;
  _EnsureVisible(m_Cursor, 0, 0);
  Repaint();
}

void CInstTraceWindow::CollapseAll() {
  if (!m_Cursor.IsNull()) m_Cursor.Inst = -1;
  m_Anchor = m_Cursor;
  _SetAllExpanded(false);
  m_CollapseNewRows = 1;
  _EnsureVisible(m_Cursor, 0, 0);
  Repaint();
}

//
// Navigation commands
//

void CInstTraceWindow::OnActionGotoFuncTopTriggered() {
  if (GetRowCount() == 0) return;
  TRIPLE Cur = _CursorOrBottom();
  _ExpandRow(Cur.Row, true);
  if (Cur.Inst == GetRowInstCount(Cur.Row) - 1 && Cur.Row + 1 < GetRowCount()) {
    Cur.Row++;
    _ExpandRow(Cur.Row, true);
  }
  const TRIPLE Item{Cur.Row, GetRowInstCount(Cur.Row) - 1, 0};
  SelectItem(Item, false);
  _EnsureVisible(Item, 1, 0);
}

void CInstTraceWindow::OnActionGotoFuncBottomTriggered() {
  if (GetRowCount() == 0) return;
  TRIPLE Cur = _CursorOrBottom();
  _ExpandRow(Cur.Row, true);
  if (Cur.Inst == 0 && Cur.Row > 0) {
    Cur.Row--;
    _ExpandRow(Cur.Row, true);
  }
  const TRIPLE Item{Cur.Row, 0, 0};
  SelectItem(Item, false);
  _EnsureVisible(Item, 1, 0);
}

void CInstTraceWindow::OnActionGotoBlockTopTriggered() {
  if (GetRowCount() == 0) return;
  const I64 Index = std::min(_CursorInstIdx(_CursorOrBottom()) + 1, GetTotalInstCount() - 1);
  I64 b = _FindBlockOfInst(Index);
  if (b < 0) return;
  while (b + 1 < m_Blocks.NumItems && _BlockAt(b)->Type == TRACE_BLOCK_CONTINUATION)
    b++;
  const TRACE_BLOCK* pBlock = _BlockAt(b);
  const TRIPLE Item = _RowTopLine(pBlock->FirstRow + (I32)pBlock->Rows.NumItems - 1);
  SelectItem(Item, false);
  _EnsureVisible(Item, _HalfViewLines(), 0);
}

void CInstTraceWindow::OnActionGotoBlockBottomTriggered() {
  if (GetRowCount() == 0) return;
  const I64 Index = std::max<I64>(GetItemInstIdx(_CursorOrBottom()) - 1, 0);
  I64 b = _FindBlockOfInst(Index);
  if (b < 0) return;
  while (b > 0 && _BlockAt(b - 1)->Type == TRACE_BLOCK_CONTINUATION)
    b--;
  const TRIPLE Item = _RowBottomLine(_BlockAt(b)->FirstRow);
  SelectItem(Item, false);
  _EnsureVisible(Item, _HalfViewLines(), 0);
}

//
// Scrolling
//

// The vertical bar's steps move the view by a line down and a header up; its ends are swapped,
// since the value counts upward from the bottom.
void CInstTraceWindow::OnScrollBarActionTriggered(int Action) {
  if (sender() == m_pVScroll) _VScrollAction(Action);
}

void CInstTraceWindow::_VScrollAction(int Action) {
  const int V = m_pVScroll->value();
  int To = V;
  switch (Action) {
  case QAbstractSlider::SliderSingleStepAdd:
    To = V - m_LineHeight;
    break;
  case QAbstractSlider::SliderSingleStepSub:
    To = V + m_HeaderHeight + 3;
    break;
  case QAbstractSlider::SliderPageStepAdd:
    To = V - m_pVScroll->pageStep();
    break;
  case QAbstractSlider::SliderPageStepSub:
    To = V + m_pVScroll->pageStep();
    break;
  case QAbstractSlider::SliderToMinimum:
    To = m_pVScroll->maximum();
    break;
  case QAbstractSlider::SliderToMaximum:
    To = m_pVScroll->minimum();
    break;
  default:
    return;
  }
  m_pVScroll->setSliderPosition(std::clamp(To, m_pVScroll->minimum(), m_pVScroll->maximum()));
}

void CInstTraceWindow::ScrollBy(int dx, int dy) {
  m_pHScroll->setValue(m_pHScroll->value() + dx);
  m_pVScroll->setValue(m_pVScroll->value() + dy);
}

//
// Keys
//

bool CInstTraceWindow::_OnKey(QKeyEvent* pEvent) {
  const bool Ctrl = pEvent->modifiers() & Qt::ControlModifier;
  const bool Shift = pEvent->modifiers() & Qt::ShiftModifier;
  if (GetRowCount() == 0) return false;
  if (m_Cursor.IsNull()) m_Cursor = m_Anchor = TRIPLE{0, 0, 0};
  m_BlockSelection = (pEvent->modifiers() & Qt::AltModifier) ? 1 : 0;
  m_BlinkOn = 1;
  m_pBlinkTimer->start();
  TRIPLE To = m_Cursor;
  I64 PageAim = -1;
  const int Len = (int)GetItemText(m_Cursor).size();
  switch (pEvent->key()) {
  case Qt::Key_Up:
    if (Ctrl) {
      _VScrollAction(QAbstractSlider::SliderSingleStepSub);
      m_pVScroll->setValue(m_pVScroll->sliderPosition());
      return true;
    }
    To = _NextLineUp(m_Cursor);
    break;
  case Qt::Key_Down:
    if (Ctrl) {
      _VScrollAction(QAbstractSlider::SliderSingleStepAdd);
      m_pVScroll->setValue(m_pVScroll->sliderPosition());
      return true;
    }
    To = _NextLineDown(m_Cursor);
    break;
  case Qt::Key_Left:
    if (Ctrl) {
      m_pHScroll->triggerAction(QAbstractSlider::SliderSingleStepSub);
      return true;
    }
    if (m_Cursor.Col > 0) {
      To.Col = std::min(m_Cursor.Col, Len) - 1;
    } else if (!(To = _NextLineUp(m_Cursor)).IsNull()) {
      To.Col = (int)GetItemText(To).size();
    }
    break;
  case Qt::Key_Right:
    if (Ctrl) {
      m_pHScroll->triggerAction(QAbstractSlider::SliderSingleStepAdd);
      return true;
    }
    if (m_Cursor.Col < Len) {
      To.Col = m_Cursor.Col + 1;
    } else if (!(To = _NextLineDown(m_Cursor)).IsNull()) {
      To.Col = 0;
    }
    break;
  case Qt::Key_Home:
    if (Ctrl) {
      To = _RowTopLine(GetRowCount() - 1);
      m_pVScroll->setValue(m_pVScroll->maximum());
      m_pHScroll->setValue(0);
    } else {
      To.Col = 0;
    }
    break;
  case Qt::Key_End:
    if (Ctrl) {
      To = _RowBottomLine(0);
      m_pVScroll->setValue(0);
      m_pHScroll->setValue(0);
    } else {
      To.Col = Len;
    }
    break;
  case Qt::Key_PageUp:
  case Qt::Key_PageDown:
    To = _PageTarget(pEvent->key() == Qt::Key_PageUp, Ctrl, &PageAim);
    break;
  case Qt::Key_Plus:
    if (_IsRowExpanded(m_Cursor.Row)) return true;
    _ExpandRow(m_Cursor.Row, true);
    To = _RowTopLine(m_Cursor.Row);
    break;
  case Qt::Key_Minus:
    if (!_IsRowExpanded(m_Cursor.Row)) return true;
    _CollapseRow(m_Cursor.Row);
    To = {m_Cursor.Row, -1, 0};
    break;
  case Qt::Key_A:
    if (!Ctrl) return false;
    SelectAll();
    return true;
  default:
    return false;
  }
  if (To.IsNull()) return true;
  SelectItem(To, Shift);
  m_PageY = PageAim; // kept for the next page move only
  _EnsureVisible(To, 0, 0);
  return true;
}

// PageUp and PageDown: the view moves a page and the cursor the same distance on screen, aiming
// from the previous page move's aim when there was one (*pAim gets the new aim); with Ctrl the
// cursor goes to the topmost or lowest line that is wholly visible.
TRIPLE CInstTraceWindow::_PageTarget(bool Up, bool Ctrl, I64* pAim) {
  const QRect View = GetViewRect();
  if (Ctrl) {
    const int y = Up ? View.top() + 2 : View.bottom() - 1;
    TRIPLE t = _HitTest(QPoint(0, y), true);
    const QRect r = GetLineRect(t);
    if (Up && r.isValid() && r.top() < View.top()) t = _NextLineDown(t);
    if (!Up && r.isValid() && r.bottom() > View.bottom()) t = _NextLineUp(t);
    if (!t.IsNull()) t.Col = m_Cursor.Col;
    return t;
  }
  // The aim of the previous page move, else the centre of the cursor's line (content y).
  I64 From = m_PageY;
  if (From < 0) {
    const QRect r = GetLineRect(m_Cursor);
    if (!r.isValid()) return TRIPLE();
    From = (I64)View.bottom() + 1 + m_pVScroll->value() - r.center().y();
  }
  const int Step = m_pVScroll->pageStep();
  m_pVScroll->setValue(m_pVScroll->value() + (Up ? Step : -Step));
  const I64 Bottom = m_pVScroll->value();
  const I64 Aim =
      std::clamp<I64>(From + (Up ? Step : -Step), Bottom + 1, Bottom + View.bottom() - View.top());
  TRIPLE t = _HitTest(QPoint(0, (int)(View.bottom() + 1 + Bottom - Aim)), true);
  if (!t.IsNull()) t.Col = m_Cursor.Col;
  *pAim = Aim;
  return t;
}

//
// Mouse
//

TRIPLE CInstTraceWindow::_HitTest(QPoint Pos, bool Clamp) {
  const I32 Rows = GetRowCount();
  if (Rows == 0) return TRIPLE();
  const QRect View = GetViewRect();
  const I32 Col = std::max((Pos.x() + m_pHScroll->value() - 2) / std::max(m_CharWidth, 1), 0);
  if (m_PinnedRow >= 0 && Pos.y() >= View.top() + 2 &&
      Pos.y() < View.top() + 2 + m_HeaderHeight + 3)
    return {m_PinnedRow, -1, Col};
  const I64 y = (I64)View.bottom() + 1 + m_pVScroll->value() - Pos.y(); // upward from the bottom
  if (y < 0) return {0, _IsRowExpanded(0) ? 0 : -1, Col};
  const I32 Row = _FindRow(y, false);
  if (Row < 0) return TRIPLE();
  if (!_IsRowExpanded(Row)) return {Row, -1, Col};
  const I32 Line = (I32)((y - _GetRowYPos(Row) - 2) / std::max(m_LineHeight, 1));
  const I32 Count = GetRowInstCount(Row);
  if (Line < 0) return {Row, 0, Col};
  if (Line >= Count) return {Row, Clamp ? -1 : Count - 1, Col};
  return {Row, Line, Col};
}

// The expand-box area: the leftmost pixels of a header line (or of the pinned header strip) as
// wide as the header is high.
bool CInstTraceWindow::_IsOnExpandBox(QPoint Pos, TRIPLE Hit) {
  if (Hit.IsNull() || Hit.Inst != -1) return false;
  const QRect Header = GetLineRect({Hit.Row, -1, 0});
  const int x = Pos.x() + m_pHScroll->value() - Header.left();
  return x >= 0 && x < m_HeaderHeight + 3;
}

// The word of the instruction text under the mouse and where, in that text's own coordinates,
// the disassembly window's tool tip is to be asked for; false off an instruction line.
bool CInstTraceWindow::_GetInstTip(QPoint Pos, TRIPLE Hit, QString* pWord, QPoint* pTipPos) {
  if (Hit.IsNull() || Hit.Inst < 0 || Hit.Inst >= GetRowInstCount(Hit.Row)) return false;
  const QRect r = GetLineRect({Hit.Row, Hit.Inst, 0});
  if (!r.isValid() || Pos.y() < r.top() || Pos.y() > r.bottom()) return false;
  const U64 Addr = GetInstAddr(GetRowInstIdx(Hit.Row) + Hit.Inst);
  const QString Inst = GetInstLineText(Addr);
  // The instruction text follows the point icon and the timestamp column.
  const QString Line = GetItemText({Hit.Row, Hit.Inst, 0});
  const int Start = std::max((int)(Line.size() - GetAddrLineText(Addr).size()), 0);
  const int Col = Hit.Col - Start;
  if (Inst.isEmpty() || Col < 0 || Col >= Inst.size()) return false;
  *pWord = _WordAt(Inst, Col);
  *pTipPos = QPoint(Pos.x() + m_pHScroll->value() - 2 - Start * m_CharWidth, Pos.y() - r.top());
  return !pWord->isEmpty();
}

// Without a button held: the mouse shape, and the tool tip of the instruction under it.
void CInstTraceWindow::_OnMouseHover(QPoint Pos, TRIPLE Hit) {
  m_pCanvas->setCursor(_IsOnExpandBox(Pos, Hit) ? Qt::ArrowCursor : Qt::IBeamCursor);
  QString Word;
  QPoint TipPos;
  const bool Shown =
      _GetInstTip(Pos, Hit, &Word, &TipPos) &&
      CDisassemblyWindow::GetInstance(parentWidget())
          ->ShowWordToolTip(TipPos, Word, SYSVAR_GetInt(PREF_SHOW_ENCODINGS_ITRACE) != 0, 500);
  if (!Shown && CToolTip::GetInstance()->isVisible()) CToolTip::GetInstance()->Hide();
}

// A notch away from the user shows older instructions: the vertical value, which counts upward
// from the content's bottom, grows. (Handing the wheel to the bar would scroll the other way.)
// A fine wheel's part of a notch seldom comes to whole pixels: the motion short of a pixel is
// carried to the next event, so that the parts add up to the whole notch whatever the line
// height; at either end of the bar nothing is carried.
bool CInstTraceWindow::_OnWheel(QWheelEvent* pEvent, QObject* pFrom) {
  const QPoint Delta = pEvent->angleDelta();
  if (Delta.x() != 0 && Delta.y() == 0) {
    if (pFrom == m_pHScroll) return false;
    QApplication::sendEvent(m_pHScroll, pEvent);
    return true;
  }
  if (pFrom == m_pVScroll || Delta.y() == 0) return false;
  const int Motion = Delta.y() * QApplication::wheelScrollLines() * m_LineHeight + m_WheelRest;
  const int Pixels = Motion / 120;
  const int Want = m_pVScroll->value() + Pixels;
  m_pVScroll->setValue(Want);
  m_WheelRest = m_pVScroll->value() == Want ? Motion - Pixels * 120 : 0;
  return true;
}

bool CInstTraceWindow::_OnMouse(QMouseEvent* pEvent) {
  const QPoint Pos = pEvent->position().toPoint();
  const TRIPLE Hit = _HitTest(Pos, true);
  if (pEvent->type() == QEvent::MouseMove) {
    if (pEvent->buttons() & Qt::LeftButton) {
      if (!Hit.IsNull()) SelectItem(Hit, true);
    } else {
      _OnMouseHover(Pos, Hit);
    }
    return false;
  }
  if (pEvent->type() == QEvent::MouseButtonRelease) {
    UpdateActions();
    return false;
  }
  if (Hit.IsNull()) return false;
  if (Hit.Inst == -1) {
    if (pEvent->type() == QEvent::MouseButtonDblClick || _IsOnExpandBox(Pos, Hit)) {
      if (_IsRowExpanded(Hit.Row))
        _CollapseRow(Hit.Row);
      else
        _ExpandRow(Hit.Row, true);
    }
  }
  const bool Left = pEvent->buttons() & Qt::LeftButton;
  const bool Right = pEvent->buttons() & Qt::RightButton;
  if (Left || (Right && m_Cursor == m_Anchor)) SelectItem(Hit, false);
  return false;
}

bool CInstTraceWindow::eventFilter(QObject* pWatched, QEvent* pEvent) {
  switch (pEvent->type()) {
  case QEvent::KeyPress:
    if ((pWatched == this || pWatched == m_pCanvas) && _OnKey(static_cast<QKeyEvent*>(pEvent)))
      return true;
    break;
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonDblClick:
  case QEvent::MouseButtonRelease:
  case QEvent::MouseMove:
    if (pWatched == m_pCanvas) _OnMouse(static_cast<QMouseEvent*>(pEvent));
    break;
  case QEvent::Wheel:
    if ((pWatched == m_pCanvas || pWatched == m_pVScroll || pWatched == m_pHScroll) &&
        _OnWheel(static_cast<QWheelEvent*>(pEvent), pWatched))
      return true;
    break;
  default:
    break;
  }
  return CWindow::eventFilter(pWatched, pEvent);
}
