// The hex editor's keys and mouse on the text area, and in-place editing of items through its
// edit box.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPlainTextEdit>

#include "gui/windows/memory/CEditOverlay.h"
#include "gui/windows/memory/CHexEditor.h"
#include "gui/windows/memory/CHexEditor_priv.h"

//
// Events
//

bool CHexEditor::eventFilter(QObject* pObject, QEvent* pEvent) {
  QWidget* pViewport = Form.pTextEditor->viewport();
  if (pObject == pViewport) {
    switch (pEvent->type()) {
    case QEvent::MouseButtonPress:
      OnMouseButtonPressed(static_cast<QMouseEvent*>(pEvent));
      return false;
    case QEvent::MouseButtonRelease:
      Selection.Selecting = 0;
      AutoScrollTimer.stop();
      return false;
    case QEvent::MouseMove:
      OnMouseMoved(static_cast<QMouseEvent*>(pEvent));
      return false;
    case QEvent::Paint:
      // The viewport is ours alone: the text area's empty document paints nothing over it.
      return OnPaint(pViewport, &static_cast<QPaintEvent*>(pEvent)->region());
    default:
      break;
    }
  } else if (pObject == Form.pTextEditor) {
    switch (pEvent->type()) {
    case QEvent::KeyPress:
      return OnKeyPressed(static_cast<QKeyEvent*>(pEvent));
    case QEvent::KeyRelease: {
      // The page keys move the view at once and read the new range when released.
      const auto* pKey = static_cast<QKeyEvent*>(pEvent);
      if (!pKey->isAutoRepeat() &&
          (pKey->key() == Qt::Key_PageUp || pKey->key() == Qt::Key_PageDown)) {
        Relayout();
      }
      return false;
    }
    case QEvent::Resize:
      HideEditOverlay();
      ResizeTimer.start();
      break;
    case QEvent::Show:
      Relayout();
      break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      RepaintAll();
      break;
    default:
      break;
    }
  }
  return QMainWindow::eventFilter(pObject, pEvent);
}

bool CHexEditor::OnKeyPressed(QKeyEvent* pEvent) {
  LastKey = pEvent->key();
  if (!IsEditorEnabled()) return false;
  const Qt::KeyboardModifiers Mods = pEvent->modifiers();
  switch (pEvent->key()) {
  case Qt::Key_Escape: {
    QWidget* pFocus = QApplication::focusWidget();
    if (qobject_cast<QAbstractButton*>(pFocus) || qobject_cast<QComboBox*>(pFocus)) {
      Form.pTextEditor->setFocus();
    } else {
      ClearSelection();
    }
    break;
  }
  case Qt::Key_Home:
    if (Mods & Qt::ControlModifier) {
      GoToFirstAddress();
    } else {
      MoveCursorToLineStart();
    }
    break;
  case Qt::Key_End:
    if (Mods & Qt::ControlModifier) {
      GoToLastAddress();
    } else {
      MoveCursorToLineEnd();
    }
    break;
  case Qt::Key_PageUp:
    OnKeyPageUpPressed();
    break;
  case Qt::Key_PageDown:
    OnKeyPageDownPressed();
    break;
  case Qt::Key_Shift:
    SelectRange(Cursor.Address, 1);
    break;
  case Qt::Key_Left:
    if (Mods & Qt::AltModifier) {
      OnActionGoBackTriggered();
    } else {
      MoveCursorLeft();
    }
    break;
  case Qt::Key_Up:
    OnKeyUpPressed();
    break;
  case Qt::Key_Right:
    OnKeyRightPressed();
    break;
  case Qt::Key_Down:
    OnKeyDownPressed();
    break;
  default:
    OnKeyOtherPressed(pEvent);
    break;
  }
  // With Shift held the selection follows the cursor.
  if ((Mods & Qt::ShiftModifier) && pEvent->key() != Qt::Key_Shift) {
    ExtendSelectionToCursor(Cursor.Address);
  }
  return false;
}

void CHexEditor::OnKeyOtherPressed(QKeyEvent* pEvent) {
  const QString Text = pEvent->text();
  const bool Backspace = pEvent->key() == Qt::Key_Backspace;
  if (AsciiActive) {
    // Typed characters are queued as one-byte edits; Backspace writes a 0 byte and goes back.
    if (Text.isEmpty() && !Backspace) return;
    const QChar c = Backspace ? QChar(0) : Text[0];
    if ((!c.isPrint() && !Backspace) || c.unicode() > 0xFF) return;
    QueueEdit(Cursor.Address, QByteArray(1, (char)c.unicode()));
    if (LastKey == Qt::Key_Backspace) {
      MoveCursorLeft();
    } else {
      OnKeyRightPressed();
    }
    EditUpdateTimer.start(HEXEDIT_EDIT_DELAY_MS);
    return;
  }
  if (CEditOverlay::IsHexDigit(Text)) {
    OpenEditOverlay(Cursor.Address, Cursor.Digit, Text);
  } else if (Backspace || pEvent->key() == Qt::Key_Delete) {
    OpenEditOverlay(Cursor.Address, Cursor.Digit, QString());
  }
}

void CHexEditor::OnMouseButtonPressed(QMouseEvent* pEvent) {
  if (!IsEditorEnabled() || pEvent->button() != Qt::LeftButton) return;
  const QPoint Pos = pEvent->position().toPoint();
  SetCursorFromPoint(Pos);
  Selection.PressPos = Pos;
  const int Column = CharWidth > 0 && Pos.x() >= Margin ? (Pos.x() - Margin) / CharWidth : -1;
  AsciiActive = Column >= GetHexAreaWidth() + (int)(2 * _HexShared().AddrWidth) + 4;
  RepaintAll();
}

void CHexEditor::OnMouseMoved(QMouseEvent* pEvent) {
  if (!IsEditorEnabled() || !(pEvent->buttons() & Qt::LeftButton)) return;
  const QPoint Pos = pEvent->position().toPoint();
  SetCursorFromPoint(Pos);
  if (Selection.Selecting) {
    SetSelectionEnd(Pos);
    NormalizeSelection();
    RepaintAll();
    return;
  }
  if ((Pos - Selection.PressPos).manhattanLength() <= (int)HEXEDIT_DRAG_DISTANCE) return;
  Selection.Selecting = 1;
  const QPoint& Press = Selection.PressPos;
  const QPoint Cell(CharWidth > 0 && Press.x() >= Margin ? (Press.x() - Margin) / CharWidth : -1,
                    LineHeight > 0 ? Press.y() / LineHeight : -1);
  SetSelectionCells(&Cell, &Cell);
  NormalizeSelection();
  AutoScrollTimer.start();
}

void CHexEditor::OnAutoScrollSelectionTimerTimeout() {
  if (!Selection.Selecting) return;
  const QPoint Pos = Form.pTextEditor->viewport()->mapFromGlobal(QCursor::pos());
  if (Pos.y() > height()) {
    SetSelectionEnd(Pos);
    ScrollLines(-1);
  } else if (Pos.y() < 0) {
    SetSelectionEnd(Pos);
    ScrollLines(1);
  }
}

//
// In-place editing
//

void CHexEditor::OpenEditOverlay(U64 Addr, U8 Digit, const QString& Typed) {
  const int s = BytesPerItem;
  if (s == 0 || LineHeight <= 0 || CharWidth <= 0) return;
  // 1
  const U64 a = AlignToItem(Addr);
  int t = Digit + 2 * GetByteDisplayIndex(Addr);
  // 2
  bool Valid = false;
  const U64 Value = GetItemValue(a, s, &Valid);
  QString Original, Text;
  if (Valid) {
    Original = QStringLiteral("%1").arg(Value, 2 * s, 16, QLatin1Char('0')).toUpper();
    Text = Original;
    if (t < Text.size() && !Typed.isEmpty()) Text[t] = Typed[0].toUpper();
  } else {
    Text = Typed.left(1).toUpper();
  }
  // 3
  if (!Typed.isEmpty() || t == 2 * s - 1) ++t;
  // 4: the box covers the item's digits.
  const int Width = 2 * (CharWidth * s + pEditOverlay->textMargins().left() + 2) + 1;
  const int x = CharWidth * GetHexColumn(a + GetByteDisplayIndex(a), 0) + Margin;
  const int y = LineHeight * GetLineOfAddress(a);
  pEditOverlay->setGeometry(x, y, Width, LineHeight + 4);
  // 5
  pEditOverlay->show();
  pEditOverlay->Busy = true;
  pEditOverlay->SetDigitCount(2 * s);
  pEditOverlay->setText(Text);
  pEditOverlay->OriginalText = Original;
  pEditOverlay->setFocus();
  // 6: the typed digit was the item's last: the text is complete.
  if (t == 2 * s) {
    t = 2 * s - 1;
    pEditOverlay->Overflow = true;
    pEditOverlay->SavedText = pEditOverlay->text();
  }
  // 7
  pEditOverlay->setCursorPosition(t);
  pEditOverlay->Busy = false;
}

void CHexEditor::HideEditOverlay() {
  if (!pEditOverlay->isVisible()) return;
  const bool HadFocus = pEditOverlay->hasFocus();
  pEditOverlay->Abandon();
  if (HadFocus) Form.pTextEditor->setFocus();
}

void CHexEditor::OnItemEditingFinished() {
  // 1
  RepaintAll();
  const int s = BytesPerItem;
  if (LineHeight <= 0 || CharWidth <= 0 || s == 0) return;
  const U64 Max = _HexShared().MaxAddr;
  // 2
  AddrBoxReady = 0;
  const QString Carry = pEditOverlay->GetEditText();
  const int c = pEditOverlay->cursorPosition();
  const int Row = pEditOverlay->y() / LineHeight;
  const int Col = pEditOverlay->x() >= Margin ? (pEditOverlay->x() - Margin) / CharWidth : -1;
  // 3
  const U64 a = AlignToItem(GetAddressAtCell(Row, Col));
  U64 k = GetAddressAtCell(Row, Col + c);
  const U8 d = GetDigitAtColumn(Col + c);
  // 4: the next item's first shown byte.
  const U64 u = a + s < a || a + s > Max ? Max : a + s;
  const U64 Shown = u + GetByteDisplayIndex(u);
  const U64 Next = Shown < u || Shown > Max ? Max : Shown;
  // 5
  const bool Carried = pEditOverlay->Overflow && !Carry.isEmpty();
  if (Carried) k = Next;
  SetCursor(k, d);
  Form.pTextEditor->setFocus();
  // 6: digits not typed keep the item's original ones; the bytes go in the order shown.
  if (pEditOverlay->Committed || pEditOverlay->Overflow) {
    QString Digits = pEditOverlay->GetDigits().left(2 * s);
    Digits = Digits.leftJustified(2 * s, QLatin1Char(' '));
    for (int i = 0; i < 2 * s; ++i) {
      if (CEditOverlay::IsHexDigit(QString(Digits[i]))) continue;
      const QString& Orig = pEditOverlay->OriginalText;
      Digits[i] = i < Orig.size() ? Orig[i] : QLatin1Char('0');
    }
    const U64 v = Digits.toULongLong(nullptr, 16);
    QByteArray Bytes(s, '\0');
    for (int j = 0; j < s; ++j)
      Bytes[BigEndian ? s - 1 - j : j] = (char)(v >> (8 * j));
    QueueEdit(a, Bytes);
  }
  // 7
  if (Carried) OpenEditOverlay(Next, 0, Carry.right(1));
  // 8
  AddrBoxReady = 1;
  RepaintAll();
}
