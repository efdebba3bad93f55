// The hex editor's keys, mouse, wheel, drops, context menu and scroll bar, and in-place editing
// of items through its edit box.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QToolBar>
#include <QWheelEvent>
#include <cmath>

#include "gui/windows/memory/CEditOverlay.h"
#include "gui/windows/memory/CHexEditor.h"
#include "gui/windows/memory/CHexEditor_priv.h"

//
// Events
//

bool CHexEditor::eventFilter(QObject* pObject, QEvent* pEvent) {
  QWidget* pViewport = Form.pTextEditor->viewport();
  // Events reach the filter while the form is still being built.
  QObject* pAddrEdit = Form.pAddrBox != nullptr ? Form.pAddrBox->lineEdit() : nullptr;
  const QEvent::Type Type = pEvent->type();
  // Drops land on the address box and on the text area's frame only; a drag over any other
  // watched widget, the viewport among them, is consumed without being accepted. A refused
  // drag goes on to the parent widget, so the text area takes it only outside its viewport.
  // The text area's own handling would refuse every move of a drag it accepted.
  if (Type == QEvent::DragEnter || (Type == QEvent::DragMove && pObject != pAddrEdit)) {
    auto* pDrag = static_cast<QDragMoveEvent*>(pEvent);
    const bool OnFrame =
        pObject == Form.pTextEditor && !pViewport->geometry().contains(pDrag->position().toPoint());
    if (pObject == pAddrEdit || OnFrame) {
      OnDragEnter(pDrag);
    } else {
      pDrag->ignore();
    }
    return true;
  }
  if (Type == QEvent::Drop && pObject == pAddrEdit) {
    // The line edit then takes the dropped text.
    Form.pAddrBox->lineEdit()->clear();
    OnDragDrop(static_cast<QDropEvent*>(pEvent));
    return false;
  }
  if (Type == QEvent::Drop && pObject == Form.pTextEditor) {
    OnDragDrop(static_cast<QDropEvent*>(pEvent));
    return true;
  }
  if (pObject == Form.pRefreshBox && (Type == QEvent::FocusIn || Type == QEvent::FocusOut)) {
    RepaintAll();
  } else if (pObject == Form.pToolBar && Type == QEvent::KeyPress) {
    return OnKeyPressed(static_cast<QKeyEvent*>(pEvent));
  } else if (pObject == pViewport) {
    switch (Type) {
    case QEvent::MouseButtonPress:
      OnMouseButtonPressed(static_cast<QMouseEvent*>(pEvent));
      return false;
    case QEvent::MouseButtonRelease:
      OnMouseButtonReleased();
      return false;
    case QEvent::MouseMove:
      OnMouseMoved(static_cast<QMouseEvent*>(pEvent));
      return false;
    case QEvent::Paint:
      // The viewport is ours alone: the text area's empty document paints nothing over it.
      return OnPaint(pViewport, &static_cast<QPaintEvent*>(pEvent)->region());
    case QEvent::Wheel:
      OnMouseWheelScrolled(static_cast<QWheelEvent*>(pEvent));
      break;
    case QEvent::ContextMenu: {
      // Positions are the editor window's, as the extension button gives them.
      const auto* pMenuEvent = static_cast<QContextMenuEvent*>(pEvent);
      OnContextMenuRequested((int)pMenuEvent->reason(), pViewport->mapTo(this, pMenuEvent->pos()));
      break;
    }
    default:
      break;
    }
  } else if (pObject == Form.pTextEditor) {
    switch (Type) {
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
      Form.pAddrBox->setMinimumWidth(
          HEXEDIT_ADDR_BOX_CHARS *
          Form.pAddrBox->fontMetrics().horizontalAdvance(QLatin1Char('0')));
      ResizeTimer.start();
      break;
    case QEvent::Show:
      Relayout();
      break;
    case QEvent::ContextMenu: {
      // The menu key reaches the text area, not its viewport.
      const auto* pMenuEvent = static_cast<QContextMenuEvent*>(pEvent);
      OnContextMenuRequested((int)pMenuEvent->reason(),
                             Form.pTextEditor->mapTo(this, pMenuEvent->pos()));
      return true;
    }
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
  const bool Ctrl = (Mods & Qt::ControlModifier) != 0;
  switch (pEvent->key()) {
  case Qt::Key_V:
  case Qt::Key_C:
    if (!Ctrl) {
      OnKeyOtherPressed(pEvent);
    } else if (pEvent->key() == Qt::Key_V) {
      OnActionPasteTriggered();
    } else {
      OnActionCopyHexTriggered();
    }
    break;
  case Qt::Key_Escape: {
    QWidget* pFocus = focusWidget(); // also when the window is not the active one
    if (qobject_cast<QAbstractButton*>(pFocus) || qobject_cast<QComboBox*>(pFocus)) {
      Form.pTextEditor->setFocus();
    } else {
      ClearSelection();
    }
    break;
  }
  case Qt::Key_Home:
    if (Ctrl) {
      GoToFirstAddress();
    } else {
      MoveCursorToLineStart();
    }
    break;
  case Qt::Key_End:
    if (Ctrl) {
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

void CHexEditor::OnMouseButtonReleased() {
  Selection.Selecting = 0;
  AutoScrollTimer.stop();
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
// Wheel and drops
//

void CHexEditor::OnMouseWheelScrolled(QWheelEvent* pEvent) {
  if (!IsEditorEnabled() || pEvent->angleDelta().y() == 0) return;
  // The hidden scroll bar turns the event into steps as any scroll bar would: the platform's
  // lines per notch, a page with the paging modifier.
  QScrollBar* pHelper = _HexShared().pWheelHelper;
  pHelper->setRange(0, HEXEDIT_WHEEL_RANGE);
  pHelper->setSingleStep(1);
  pHelper->setPageStep(10);
  pHelper->setValue(HEXEDIT_WHEEL_RANGE / 2);
  QWheelEvent Copy(pEvent->position(), pEvent->globalPosition(), pEvent->pixelDelta(),
                   pEvent->angleDelta(), pEvent->buttons(), pEvent->modifiers(), pEvent->phase(),
                   pEvent->inverted(), pEvent->source());
  QApplication::sendEvent(pHelper, &Copy);
  const int Lines = HEXEDIT_WHEEL_RANGE / 2 - pHelper->value();
  if (Lines != 0) ScrollLines(Lines);
}

void CHexEditor::OnDragEnter(QDragMoveEvent* pEvent) {
  if (IsEditorEnabled()) pEvent->acceptProposedAction();
}

void CHexEditor::OnDragDrop(QDropEvent* pEvent) {
  if (!IsEditorEnabled()) return;
  const QMimeData* pData = pEvent->mimeData();
  if (pData == nullptr || !pData->hasText() || pData->text().isEmpty()) return;
  U64 Addr = 0;
  U32 Size = 0;
  if (_ParseAddress(pData->text(), &Addr, &Size) != 0) return;
  MoveView(Addr, true);
  if (Size != 0) SelectRange(Addr, Size);
}

//
// Context menu and scroll bar
//

QMenu* CHexEditor::_BuildContextMenu() {
  auto* pMenu = new QMenu(this);
  pMenu->setObjectName(QStringLiteral("HexEditorMenu"));
  pMenu->addAction(_Action(HEXEDIT_ACT_COPY));
  QMenu* pSpecial = pMenu->addMenu(QStringLiteral("Copy &Special"));
  for (HEXEDIT_ACTION a : {HEXEDIT_ACT_COPY_TEXT, HEXEDIT_ACT_COPY_HEX, HEXEDIT_ACT_COPY_INT_LIST,
                           HEXEDIT_ACT_COPY_BINARY}) {
    pSpecial->addAction(_Action(a));
  }
  pSpecial->setEnabled(_Action(HEXEDIT_ACT_COPY)->isEnabled());
  pMenu->addSeparator();
  if (Callbacks.pfShowSource) pMenu->addAction(_Action(HEXEDIT_ACT_SHOW_SRC));
  if (Callbacks.pfShowDisassembly) pMenu->addAction(_Action(HEXEDIT_ACT_SHOW_DASM));
  pMenu->addAction(_Action(HEXEDIT_ACT_SHOW_DATA));
  pMenu->addSeparator();
  for (HEXEDIT_ACTION a :
       {HEXEDIT_ACT_VIEW1, HEXEDIT_ACT_VIEW2, HEXEDIT_ACT_VIEW4, HEXEDIT_ACT_VIEW8}) {
    pMenu->addAction(_Action(a));
  }
  pMenu->addSeparator();
  // The access widths the address width allows.
  const U32 AddrWidth = _HexShared().AddrWidth;
  const struct {
    HEXEDIT_ACTION Id;
    U32 MinAddrWidth;
  } aAccess[] = {{HEXEDIT_ACT_ACCESS1, 1},
                 {HEXEDIT_ACT_ACCESS2, 2},
                 {HEXEDIT_ACT_ACCESS4, 4},
                 {HEXEDIT_ACT_ACCESS8, 8},
                 {HEXEDIT_ACT_ACCESS_AUTO, 0}};
  for (const auto& a : aAccess) {
    if (AddrWidth >= a.MinAddrWidth) pMenu->addAction(_Action(a.Id));
  }
  _AddMemZoneMenu(pMenu);
  pMenu->addSeparator();
  for (HEXEDIT_ACTION a : {HEXEDIT_ACT_FILL, HEXEDIT_ACT_SAVE, HEXEDIT_ACT_LOAD})
    pMenu->addAction(_Action(a));
  pMenu->addSeparator();
  if (_Action(HEXEDIT_ACT_GO_BACK)->isEnabled()) pMenu->addAction(_Action(HEXEDIT_ACT_GO_BACK));
  pMenu->addAction(_Action(HEXEDIT_ACT_GOTO));
  if (RefreshSupported) pMenu->addAction(_Action(HEXEDIT_ACT_AUTO_REFRESH));
  pMenu->addSeparator();
  pMenu->addAction(_Action(HEXEDIT_ACT_SHOW_TOOLBAR));
  return pMenu;
}

void CHexEditor::OnContextMenuRequested(int Reason, QPoint Pos) {
  UpdateActionStates();
  QMenu* pMenu = _BuildContextMenu();
  if (Reason != QContextMenuEvent::Mouse) {
    Pos = QPoint(Margin + CharWidth * (GetHexColumn(Cursor.Address, Cursor.Digit) + 1) - 1,
                 LineHeight * (GetLineOfAddress(Cursor.Address) + 3) - 1);
  }
  pMenu->exec(mapToGlobal(Pos));
  ContextMenuClosedAt = (U64)QDateTime::currentMSecsSinceEpoch();
  delete pMenu;
}

void CHexEditor::OnToolbarChevronClicked() {
  if (!IsEditorEnabled()) return;
  // The click that closes the menu must not open it again.
  if ((U64)QDateTime::currentMSecsSinceEpoch() - ContextMenuClosedAt <= HEXEDIT_MENU_REOPEN_MS) {
    return;
  }
  OnContextMenuRequested(QContextMenuEvent::Mouse, mapFromGlobal(QCursor::pos()));
}

namespace {

// The address at Position percent of Span, rounded up, in single precision as the scroll bar
// is coarse anyway. Near the end of a 64-bit space the rounding passes the range of U64: Span
// itself is the end then.
U64 _ScrollbarAddress(U64 Span, int Position) {
  const float r = std::ceil((float)Span * ((float)Position / 100.0f));
  if (r >= 18446744073709551616.0f) return Span;
  return r <= 0.0f ? 0 : (U64)r;
}

} // namespace

void CHexEditor::OnScrollbarActionTriggered(int Action) {
  if (!IsEditorEnabled()) return;
  const int Page = (int)GetVisibleLines() - 1;
  switch (Action) {
  case QAbstractSlider::SliderSingleStepAdd:
    ScrollLines(-1);
    break;
  case QAbstractSlider::SliderSingleStepSub:
    ScrollLines(1);
    break;
  case QAbstractSlider::SliderPageStepAdd:
    ScrollLines(-Page);
    break;
  case QAbstractSlider::SliderPageStepSub:
    ScrollLines(Page);
    break;
  case QAbstractSlider::SliderToMinimum:
    GoToFirstAddress();
    break;
  case QAbstractSlider::SliderToMaximum:
    GoToLastAddress();
    break;
  case QAbstractSlider::SliderMove: {
    // A preview: the lines show their addresses; nothing is read until the release.
    const U64 Max = _HexShared().MaxAddr;
    const U64 Visible = GetVisibleBytes();
    _ResetBlock(&Cache);
    Cache.Address =
        _ScrollbarAddress(Visible > Max ? 0 : Max - Visible, Form.pScrollBar->sliderPosition());
    RepaintAll();
    break;
  }
  default:
    break;
  }
}

void CHexEditor::OnScrollbarReleased() {
  const U64 Max = _HexShared().MaxAddr;
  const U64 Beyond = (U64)GetVisibleBytes() - GetBytesPerLine(); // all but the last line
  U64 Start = _ScrollbarAddress(Beyond > Max ? 0 : Max - Beyond, Form.pScrollBar->sliderPosition());
  if (Start > Max) Start = Max + 1;
  MoveView(Start, false);
}

void CHexEditor::OnItemFormatChanged() {
  InvalidateAllLines();
  if (GetVisibleBytes() != Cache.Size) {
    Relayout();
  } else {
    RepaintAll();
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
