// The source editor's mouse: placing the cursor, stream and block selections, word selection
// by double click, the expansion indicators, the context menu request and the wheel.
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

#include "core/strconv.h"
#include "gui/framework/CTimer.h"
#include "gui/windows/source/CSourceEditor.h"

namespace {

// Joins the event's modifiers with the application's current ones, so a key reported by either
// counts.
Qt::KeyboardModifiers _Modifiers(const QMouseEvent* pEvent) {
  return pEvent->modifiers() | QGuiApplication::keyboardModifiers();
}

} // namespace

// Both edges are excluded: with a number margin of 40 and a row height of 16, x from 41 to 55 is
// on the indicator.
bool CSourceEditor::_IsOnIndicator(QPoint Pos) const {
  const int L = GetLineNumberWidth();
  return m_ShowExpIndicators && Pos.x() > L && Pos.x() < L + m_H;
}

void CSourceEditor::_MoveCursorToPoint(QPoint Pos) {
  const int Row = GetRowAtY(Pos.y());
  SetCursorTextPos(QPoint(_ColAtPoint(Row, Pos, true, false), Row), true);
}

// A block takes the column under the mouse. A stream selection takes m_Cursor on source rows, so
// the caller must have moved the cursor to Pos first. On the cursor's instruction row the indent
// is added, as selection columns there include it.
QPoint CSourceEditor::_SelectionPointAt(QPoint Pos, bool Block) const {
  const int Row = GetRowAtY(Pos.y());
  if (Block) return QPoint(_ColAtPoint(Row, Pos, true, false), Row);
  const EDITOR_ROW& r = GetRow(Row);
  if (r.Kind == 1 || Row != m_Cursor.y()) return m_Cursor;
  const int Col = _ColAtPoint(Row, Pos, true, true);
  return QPoint(std::max(Col, 0) + std::max(r.Indent, 0), Row);
}

void CSourceEditor::_StartSelection(QPoint Pos, bool Block) {
  const QPoint a = _SelectionPointAt(Pos, Block);
  m_Selection.Block = Block;
  // Start and end are equal, so a plain click leaves an empty selection that a later drag extends
  // from this anchor.
  m_Selection.StartCol = m_Selection.EndCol = a.x();
  m_Selection.StartRow = m_Selection.EndRow = a.y();
  m_Ui.canvasWidget->update();
  emit TextSelectionChanged();
}

// Keeps the start and moves the end to Pos. A corner with a negative number counts as (0, 0).
void CSourceEditor::_ExtendSelection(QPoint Pos) {
  auto Valid = [](int c, int r) { return c >= 0 && r >= 0 ? QPoint(c, r) : QPoint(0, 0); };
  const QPoint s = Valid(m_Selection.StartCol, m_Selection.StartRow);
  const QPoint e = Valid(m_Selection.EndCol, m_Selection.EndRow);
  const bool Invalid = m_Selection.StartCol < 0 || m_Selection.StartRow < 0 ||
                       m_Selection.EndCol < 0 || m_Selection.EndRow < 0;
  // With no corner set, both become (0, 0) and the selection grows from the top. With start (3, 2)
  // and an unset end they differ, and nothing is extended.
  if ((m_Selection.IsEmpty() || Invalid) && s != e) return;
  const QPoint End = _SelectionPointAt(Pos, m_Selection.Block);
  if (End.x() < 0 || End.y() < 0) return;
  m_Selection.StartCol = s.x();
  m_Selection.StartRow = s.y();
  m_Selection.EndCol = End.x();
  m_Selection.EndRow = End.y();
  m_Ui.canvasWidget->update();
  emit TextSelectionChanged();
}

void CSourceEditor::OnMouseButtonClicked(const QMouseEvent* pEvent) {
  const QPoint Pos = pEvent->position().toPoint();
  const int Row = GetRowAtY(Pos.y());
  if (m_ShowExpIndicators && Row != -1 && _IsOnIndicator(Pos) && IsRowExpandable(Row)) {
    // Toggling leaves the cursor and the selection alone.
    ToggleLineExpansion(Row);
    return;
  }
  if (Row == -1) return;
  // Must come before the selection calls, which read the new cursor. The right button needs it
  // too, so the cursor is on the clicked row when the menu is requested.
  _MoveCursorToPoint(Pos);
  if (pEvent->button() == Qt::LeftButton) {
    const Qt::KeyboardModifiers m = _Modifiers(pEvent);
    if (m & Qt::ShiftModifier) {
      _ExtendSelection(Pos);
    } else if (Pos.x() < GetTextStartX() - m_Pad) {
      // A click left of the text, in the margin, places the cursor and drops the selection.
      ClearSelection();
    } else {
      _StartSelection(Pos, m & Qt::AltModifier);
    }
  } else if (pEvent->button() == Qt::RightButton) {
    emit CustomContextMenuRequested(Pos);
  }
}

void CSourceEditor::OnMouseButtonDoubleClicked(const QMouseEvent* pEvent) {
  const QPoint Pos = pEvent->position().toPoint();
  if (_IsOnIndicator(Pos)) {
    // The second press of a double click counts as a click here, so two quick clicks toggle twice.
    OnMouseButtonClicked(pEvent);
    return;
  }
  if (pEvent->button() != Qt::LeftButton) return;
  const int Row = GetRowAtY(Pos.y());
  if (Row < 0 || Row >= m_Rows.size()) return;
  GetRowIndent(Row);
  const int Col = _ColAtPoint(Row, Pos, false, true);
  // With tabs expanded, an index into the text equals a column, so the word's bounds can go to
  // SelectText unchanged. Word holds the start in x and the length in y; length 0 means no word.
  const QString Text = StrConv::ExpandTabs(m_Rows[Row].Text.toString(), m_TabWidth, 0);
  const QPoint Word = GetWordBounds(Text, Col);
  if (Word.y() == 0) return;
  SelectText(QPoint(Word.x(), Row), Word.y());
  m_Ui.canvasWidget->update();
}

void CSourceEditor::OnMouseMoved(const QMouseEvent* pEvent) {
  const QPoint Pos = pEvent->position().toPoint();
  const bool OnIndicator = _IsOnIndicator(Pos);
  const Qt::CursorShape Shape = OnIndicator ? Qt::ArrowCursor : Qt::IBeamCursor;
  // The shape is set only when it differs, as this runs on every mouse move.
  if (m_Ui.canvasWidget->cursor().shape() != Shape) m_Ui.canvasWidget->setCursor(Shape);
  if (!(pEvent->buttons() & Qt::LeftButton)) return;
  _MoveCursorToPoint(Pos);
  // A drag across the indicators still moves the cursor but does not extend the selection.
  if (!OnIndicator) _ExtendSelection(Pos);
  m_Ui.canvasWidget->update();
}

void CSourceEditor::OnMouseWheelScrolled(const QWheelEvent* pEvent) {
  if (m_pBlinkTimer->isActive()) m_pBlinkTimer->start();
  // The axis with the larger turn picks the scroll bar; a tie goes to the vertical one.
  const bool Horizontal = std::abs(pEvent->angleDelta().x()) > std::abs(pEvent->angleDelta().y());
  QScrollBar* pBar = Horizontal ? m_pHScrollBar : m_pVScrollBar;
  if (pBar) {
    // The scroll bar gets a copy, since sendEvent needs an event it may change and this one is
    // const.
    QWheelEvent Copy(pEvent->position(), pEvent->globalPosition(), pEvent->pixelDelta(),
                     pEvent->angleDelta(), pEvent->buttons(), pEvent->modifiers(), pEvent->phase(),
                     pEvent->inverted());
    QCoreApplication::sendEvent(pBar, &Copy);
  }
  _HideToolTip();
}
