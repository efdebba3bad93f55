// The source editor's keys: the view mode that moves the cursor and the selection, the edit
// mode that applies text-modifying keys to the file's hidden edit buffer, and the cursor and
// selection setters the owner calls.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

#include "core/strconv.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "gui/framework/CTimer.h"
#include "gui/widgets/CInput.h"
#include "gui/widgets/CMessageBox.h"
#include "gui/windows/source/CSourceEditor.h"

namespace {

// Values of PREF_RESTRICT_SRC_EDIT.
enum { RESTRICT_EDIT_NONE = 0, RESTRICT_EDIT_WHILE_CONNECTED = 1, RESTRICT_EDIT_ALWAYS = 2 };

// A missing device counts as not connected, so editing stays open until a device object exists and
// reports a connection.
bool _IsTargetConnected() {
  const CDevice* pDevice = CDevice::GetIfCreated();
  return pDevice && pDevice->IsConnected();
}

bool _Shift(const QKeyEvent* p) {
  return p->modifiers() & Qt::ShiftModifier;
}
bool _Ctrl(const QKeyEvent* p) {
  return p->modifiers() & Qt::ControlModifier;
}
bool _Alt(const QKeyEvent* p) {
  return p->modifiers() & Qt::AltModifier;
}

const QRegularExpression& _WordStop() {
  static const QRegularExpression s_Re(QStringLiteral("(\\b)|(\\n)|(\\r)"));
  return s_Re;
}

// Where the stop expression matches at k: a word boundary ("\\w" as the expression reads
// it), a line feed or a carriage return.
bool _IsWordStop(const QString& Text, int k) {
  // An index outside the text counts as a non-word character, so either end of the text is a stop
  // when a word character touches it. In "foo bar" the stops are 0, 3, 4 and 7.
  auto Word = [&](int i) {
    if (i < 0 || i >= Text.size()) return false;
    const QChar c = Text[i];
    return c.isLetterOrNumber() || c.isMark() || c.category() == QChar::Punctuation_Connector;
  };
  // k may equal the text's size, where there is no character to read, but it must not be negative.
  if (k < Text.size() && (Text[k] == QLatin1Char('\n') || Text[k] == QLatin1Char('\r')))
    return true;
  return Word(k - 1) != Word(k);
}

} // namespace

//
// Cursor and selection setters
//

void CSourceEditor::SetCursorTextPos(QPoint TextPos, bool Clamp) {
  int Col = TextPos.x();
  // The wanted column is stored before clamping, so a short row does not lose it. Going down from
  // column 20 onto a row 5 wide puts the cursor at 5 but keeps 20, and the next wide row gets the
  // cursor back at 20.
  if (Col != m_Cursor.x()) m_PreferredCol = Col;
  if (Clamp) Col = std::min(Col, GetRowWidth(TextPos.y()));
  Col = std::max(Col, 0);
  m_Cursor = QPoint(Col, TextPos.y());
  EnsureTextColVisible(Col, -1);
  m_Ui.canvasWidget->update();
  emit CursorPositionChanged(m_Cursor);
}

// The location is resolved to a row of the current layout first, since expanded lines push the
// rows below them down.
void CSourceEditor::SetCursorToSrcLoc(const CSrcLoc& Loc) {
  SetCursorTextPos(GetRowOfSrcLoc(Loc), true);
}

void CSourceEditor::SetCursorToPC() {
  const CDevice* pDevice = CDevice::GetIfCreated();
  const bool Valid = pDevice && pDevice->GetExecState().StatusPC == 0;
  const QPoint Pos = Valid ? GetRowOfAddr(pDevice->GetCurrentPC()) : QPoint(0, 0);
  // Row position (0, 0) stands for "no row found" as well as "no valid PC"; both fall back to the
  // stored source location m_PcLoc.
  if (Pos != QPoint(0, 0)) {
    SetCursorTextPos(QPoint(0, Pos.y()), true);
  } else {
    SetCursorToSrcLoc(m_PcLoc);
  }
}

// Selects Length columns in one row and leaves the cursor at their end. TextPos.x() counts from
// the start of the row's own text, without the indent of an instruction row. A start past the
// row's width gives an empty selection at its end, and a row outside the list changes nothing.
void CSourceEditor::SelectText(QPoint TextPos, int Length) {
  const int Row = TextPos.y();
  if (Row < 0 || Row >= m_Rows.size()) return;
  const int w = GetRowWidth(Row);
  int Start = TextPos.x();
  if (Start > w) {
    Start = w;
    Length = 0;
  } else {
    Length = std::min(Length, w - Start);
  }
  // Selection columns of instruction rows include the indent, so it is added after the length was
  // cut to the width.
  if (m_Rows[Row].Kind != 1) Start += GetRowIndent(Row);
  m_Selection.StartCol = Start;
  m_Selection.StartRow = Row;
  m_Selection.EndCol = Start + Length;
  m_Selection.EndRow = Row;
  m_Ui.canvasWidget->update();
  emit TextSelectionChanged();
  const int Col = std::min(Start + Length, w);
  if (Col != m_Cursor.x()) m_PreferredCol = Col;
  m_Cursor = QPoint(Col, Row);
  EnsureTextColVisible(Col, -1);
}

void CSourceEditor::ClearSelection() {
  m_Selection = EDITOR_SELECTION();
  UpdateChangedRows(); // nothing when there was no selection
}

// Gives the cursor's row while it is within the visible rows, otherwise the row of m_PcLoc, so
// that an action does not hit a row scrolled out of view.
int CSourceEditor::GetActionRow() const {
  const int v = m_Cursor.y() - _FirstRow();
  if (m_Cursor.y() >= 0 && v >= 0 && v < GetVisibleRowCount()) return m_Cursor.y();
  return GetRowOfSrcLoc(m_PcLoc).y();
}

void CSourceEditor::OnActionSelectAllTriggered() {
  m_Selection = EDITOR_SELECTION();
  if (!m_Rows.isEmpty()) {
    const int Last = (int)m_Rows.size() - 1;
    // The cursor stays where it is; only the selection spans the rows, from (0, 0) to the end of
    // the last one.
    m_Selection.StartCol = m_Selection.StartRow = 0;
    m_Selection.EndCol = GetRowWidth(Last);
    m_Selection.EndRow = Last;
  }
  m_Ui.canvasWidget->update();
  emit TextSelectionChanged();
}

void CSourceEditor::OnActionCopyTriggered() {
  QApplication::clipboard()->setText(GetSelectedText());
}

// Goes through OnKeyPressed, so a synthetic key meets the same edit restrictions as a typed one.
void CSourceEditor::SendKey(int Key, int Modifiers) {
  QKeyEvent Event(QEvent::KeyPress, Key, Qt::KeyboardModifiers(Modifiers), QString(), false, 1);
  OnKeyPressed(&Event);
}

//
// Key dispatch
//

bool CSourceEditor::OnKeyPressed(QKeyEvent* pEvent) {
  // Starting the running timer again begins a new interval, so the caret does not change phase
  // right after a key. A stopped timer is left stopped.
  if (m_pBlinkTimer->isActive()) m_pBlinkTimer->start();
  CInput::GetInstance();
  if (!CInput::IsTextModifyingKey(pEvent)) return OnKeyPressedViewMode(pEvent);
  const I64 Restrict = SYSVAR_GetInt(PREF_RESTRICT_SRC_EDIT);
  if (Restrict == RESTRICT_EDIT_ALWAYS) return false;
  if (Restrict == RESTRICT_EDIT_WHILE_CONNECTED && _IsTargetConnected()) return false;
  // An instruction row has no text in the edit buffer: the key is not ours.
  if (GetRow(m_Cursor.y()).Kind != 1) return false;
  // A refused edit still returns true: the user has answered the question, so the key counts as
  // handled. The restrictions above return false instead and leave the key to the caller.
  if (YFile::IsSourceFile(m_Path) && !_MayEditDocument()) return true;
  return OnKeyPressedEditMode(pEvent);
}

bool CSourceEditor::_MayEditDocument() {
  if (!_IsTargetConnected()) return true;
  // Consent is remembered per file number, so the question is not repeated for that file. A
  // refusal is not stored, and the next modifying key asks again.
  if (m_EditPermissions.value(m_FileNo, false)) return true;
  if (AskEditDocument() == 1) {
    m_EditPermissions.insert(m_FileNo, true);
    return true;
  }
  m_Ui.canvasWidget->setFocus();
  return false;
}

//
// View mode
//

bool CSourceEditor::OnKeyPressedViewMode(const QKeyEvent* pEvent) {
  switch (pEvent->key()) {
  case Qt::Key_PageUp:
  case Qt::Key_PageDown:
    OnPageKeyPressedViewMode(pEvent);
    return true;
  case Qt::Key_Left:
  case Qt::Key_Up:
  case Qt::Key_Right:
  case Qt::Key_Down:
    OnArrowKeyPressedViewMode(pEvent);
    return true;
  case Qt::Key_A:
    if (_Ctrl(pEvent)) OnActionSelectAllTriggered();
    // The key counts as handled even without Ctrl, although nothing happens then.
    return true;
  case Qt::Key_Home:
  case Qt::Key_End:
    OnHomeEndKeyPressedViewMode(pEvent);
    return true;
  default:
    return false;
  }
}

bool CSourceEditor::_IsBlockMove(const QKeyEvent* pEvent) const {
  return _Shift(pEvent) && (_Alt(pEvent) || m_Selection.Block);
}

// Runs before the cursor moves, because the cursor's old position becomes the anchor of a new
// Shift selection. Without Shift the selection is dropped. With Shift and an existing selection
// the anchor stays, so repeated moves extend it. _EndViewMove must follow once the cursor has its
// new place.
void CSourceEditor::_BeginViewMove(const QKeyEvent* pEvent) {
  if (m_Cursor.y() < 0) SetCursorToPC();
  if (!_Shift(pEvent)) {
    m_Selection = EDITOR_SELECTION();
    return;
  }
  if (m_Selection.IsEmpty()) {
    m_Selection.StartCol = m_Selection.EndCol = m_Cursor.x();
    m_Selection.StartRow = m_Selection.EndRow = m_Cursor.y();
    if (_Alt(pEvent)) m_Selection.Block = true;
    emit TextSelectionChanged();
  }
}

// Second half of a view move: takes the moved cursor as the selection's end. The end may lie
// before the start; the order is kept, since it tells which side the next move shifts.
void CSourceEditor::_EndViewMove(const QKeyEvent* pEvent) {
  if (!_Shift(pEvent)) return;
  if (m_Selection.StartCol < 0 || m_Selection.StartRow < 0)
    m_Selection.StartCol = m_Selection.StartRow = 0;
  m_Selection.EndCol = m_Cursor.x();
  m_Selection.EndRow = m_Cursor.y();
  if (_Alt(pEvent)) m_Selection.Block = true;
  m_Ui.canvasWidget->update();
  emit TextSelectionChanged();
}

// Limits the column at 0 but not at the row's width, because block selections may reach past the
// end of the text. Callers that need the width limit apply it themselves.
void CSourceEditor::_MoveCursor(int Col, int Row) {
  if (Col != m_Cursor.x()) m_PreferredCol = Col;
  m_Cursor = QPoint(std::max(Col, 0), Row);
  EnsureTextColVisible(m_Cursor.x(), -1);
  m_Ui.canvasWidget->update();
  emit CursorPositionChanged(m_Cursor);
}

void CSourceEditor::OnArrowKeyPressedViewMode(const QKeyEvent* pEvent) {
  _BeginViewMove(pEvent);
  const bool Block = _IsBlockMove(pEvent);
  const int Col = m_Cursor.x(), Row = m_Cursor.y(), Last = (int)m_Rows.size() - 1;
  const int Width = GetRowWidth(Row);
  bool Ensure = true;
  switch (pEvent->key()) {
  case Qt::Key_Left:
    if (_Ctrl(pEvent)) {
      _WordLeft();
    } else if (Col == 0 && Row > 0 && !Block) {
      // Left at column 0 wraps to the end of the row above. A block move does not wrap, since that
      // would turn the rectangle's side to another row's width.
      _MoveCursor(GetRowWidth(Row - 1), Row - 1);
    } else {
      // The limit to Width matters after a block move has left the cursor past the text: from
      // column 12 on a row 5 wide, a plain Left lands on 5, not 11.
      _MoveCursor(Block ? std::max(Col - 1, 0) : std::min(std::max(Col - 1, 0), Width), Row);
    }
    break;
  case Qt::Key_Right:
    if (_Ctrl(pEvent)) {
      _WordRight();
    } else if (!Block && Col >= Width && Row < Last) {
      _MoveCursor(0, Row + 1);
    } else {
      _MoveCursor(Block ? Col + 1 : std::min(Col + 1, Width), Row);
    }
    break;
  case Qt::Key_Up:
  case Qt::Key_Down: {
    const bool Up = pEvent->key() == Qt::Key_Up;
    if (_Ctrl(pEvent)) {
      if (m_pVScrollBar) _SetScrollValue(m_pVScrollBar, _FirstRow() + (Up ? -1 : 1));
      // Ctrl+Up and Ctrl+Down scroll without moving the cursor. Bringing the cursor into view
      // afterwards could undo the scrolling.
      Ensure = false;
    } else if (Up ? Row > 0 : Row < Last) {
      const int Preferred = m_PreferredCol;
      // Outside a block move the column is cut to the new row's width; a block keeps it so that
      // its side stays straight.
      SetCursorTextPos(QPoint(Preferred, Row + (Up ? -1 : 1)), !Block);
      m_PreferredCol = Preferred;
    }
    break;
  }
  default:
    break;
  }
  if (Ensure) EnsureCursorVisible();
  _EndViewMove(pEvent);
}

void CSourceEditor::OnHomeEndKeyPressedViewMode(const QKeyEvent* pEvent) {
  _BeginViewMove(pEvent);
  // With no rows Last is 0 rather than -1, so the cursor row cannot become negative here.
  const int Last = std::max((int)m_Rows.size() - 1, 0);
  const bool Home = pEvent->key() == Qt::Key_Home;
  if (_Ctrl(pEvent)) {
    _MoveCursor(Home ? 0 : GetRowWidth(Last), Home ? 0 : Last);
  } else {
    _MoveCursor(Home ? 0 : GetRowWidth(m_Cursor.y()), m_Cursor.y());
  }
  EnsureCursorVisible();
  _EndViewMove(pEvent);
}

void CSourceEditor::OnPageKeyPressedViewMode(const QKeyEvent* pEvent) {
  _BeginViewMove(pEvent);
  const int Last = std::max((int)m_Rows.size() - 1, 0);
  const int Step = m_pVScrollBar ? m_pVScrollBar->pageStep() : 0;
  const bool Up = pEvent->key() == Qt::Key_PageUp;
  int Row, Col = m_Cursor.x();
  if (_Ctrl(pEvent)) {
    // Ctrl moves within the visible rows: with first row 100 and 40 visible rows, Page Down goes
    // to row 138, or to the last row if that comes earlier.
    Row = Up ? _FirstRow() : std::min(_FirstRow() + GetVisibleRowCount() - 2, Last);
  } else {
    Up ? PageUp() : PageDown();
    Row = Up ? std::max(m_Cursor.y() - Step, 0) : std::min(m_Cursor.y() + Step, Last);
    // Paging aims for the wanted column, not the current one, so passing a short row does not pull
    // the cursor to the left for good.
    Col = m_PreferredCol;
  }
  Row = std::max(Row, 0);
  const int Preferred = m_PreferredCol;
  _MoveCursor(std::min(Col, GetRowWidth(Row)), Row);
  // _MoveCursor stores the cut column as the wanted one; without Ctrl the earlier value is put
  // back.
  if (!_Ctrl(pEvent)) m_PreferredCol = Preferred;
  _EndViewMove(pEvent);
}

int CSourceEditor::_SourceRowOfOffset(int Offset) const {
  const int Line = (int)QStringView(m_Text)
                       .left(std::clamp(Offset, 0, (int)m_Text.size()))
                       .count(QLatin1Char('\n')) +
                   1;
  return GetRowOfSrcLoc(CSrcLoc(m_FileNo, (U32)Line)).y();
}

// Turns an offset in m_Text into a row and a column. An offset on the line break is limited to the
// row's text length, and tabs are widened into columns.
void CSourceEditor::_MoveCursorToOffset(int Offset) {
  const int Row = _SourceRowOfOffset(Offset);
  const EDITOR_ROW& r = GetRow(Row);
  const int Index = std::clamp(Offset - r.TextStart, 0, r.TextLen);
  _MoveCursor(std::min(StrConv::IndexToColumn(r.Text, Index, m_TabWidth), GetRowWidth(Row)), Row);
}

void CSourceEditor::_WordRight() {
  const int Row = m_Cursor.y(), Last = (int)m_Rows.size() - 1;
  const EDITOR_ROW& r = GetRow(Row);
  if (r.TextStart < 0) return;
  const int Index = StrConv::ColumnToIndex(r.Text, m_Cursor.x(), m_TabWidth);
  // Only source rows map to a position in m_Text. From an instruction row, or from a line's end,
  // the move goes to the start of the next row.
  const int Pos = r.Kind == 1 ? r.TextStart + Index : -1;
  if (r.Kind != 1 || Pos >= m_Text.size() || m_Text[Pos] == QLatin1Char('\n') ||
      m_Text[Pos] == QLatin1Char('\r')) {
    if (Row < Last) _MoveCursor(0, Row + 1);
    return;
  }
  // Searching starts one past the cursor, or a cursor already on a stop would never leave it. In
  // "foo bar" the moves from 0 go to 3, then 4, then 7.
  const QRegularExpressionMatch m = _WordStop().match(m_Text, Pos + 1);
  if (m.hasMatch()) {
    _MoveCursorToOffset((int)m.capturedStart());
  } else {
    _MoveCursor(GetRowWidth(Last), Last);
  }
}

void CSourceEditor::_WordLeft() {
  const int Row = m_Cursor.y();
  const EDITOR_ROW& r = GetRow(Row);
  if (r.TextStart < 0) return;
  if (m_Cursor.x() == 0 || r.Kind != 1) {
    if (Row > 0) _MoveCursor(GetRowWidth(Row - 1), Row - 1);
    return;
  }
  // The minus 1 skips a stop the cursor already stands on. From column 7 of "foo bar" the search
  // starts at 6 and ends at 4, the start of "bar"; the next move ends at 3.
  const int From = r.TextStart + StrConv::ColumnToIndex(r.Text, m_Cursor.x(), m_TabWidth) - 1;
  // The last stop at or before From, tested per position: a regular expression match per
  // position would check the whole text each time.
  for (int k = std::min(From, (int)m_Text.size()); k >= 0; k--) {
    if (_IsWordStop(m_Text, k)) {
      _MoveCursorToOffset(k);
      return;
    }
  }
  _MoveCursor(0, 0);
}

//
// Edit mode
//

int CSourceEditor::_BufferPos(QPlainTextEdit* pEdit, QPoint TextPos) const {
  // An instruction row has no line of its own in the buffer, so its source row is used. Lines
  // count from 1 and buffer blocks from 0.
  const EDITOR_ROW& r = GetRow(GetParentRow(TextPos.y()));
  const QTextBlock b = pEdit->document()->findBlockByNumber(std::max(r.Line - 1, 0));
  // Qt counts the final paragraph separator as a character, so the last valid cursor position is
  // one less than the count.
  if (!b.isValid()) return pEdit->document()->characterCount() - 1;
  const QString Text = b.text();
  const int Index = StrConv::ColumnToIndex(Text, std::max(TextPos.x(), 0), m_TabWidth);
  return b.position() + std::clamp(Index, 0, (int)Text.size());
}

// The reverse of _BufferPos: Block counts from 0 and Index is in characters, while the result is a
// row and a tab-expanded column. It reads the rows, so these must already be built from the
// buffer's text.
QPoint CSourceEditor::_BufferPosToTextPos(int Block, int Index) const {
  const int Row = GetRowOfSrcLoc(CSrcLoc(m_FileNo, (U32)(Block + 1))).y();
  const EDITOR_ROW& r = GetRow(Row);
  const int Col = StrConv::IndexToColumn(r.Text, std::clamp(Index, 0, r.TextLen), m_TabWidth);
  return QPoint(Col, Row);
}

void CSourceEditor::_SyncCursorToTextEdit(QPlainTextEdit* pEdit) {
  QTextCursor c(pEdit->document());
  if (!m_Selection.IsEmpty()) {
    // The first call sets anchor and position together, the second moves only the position. A
    // selection made backwards therefore stays backwards in the buffer.
    c.setPosition(_BufferPos(pEdit, QPoint(m_Selection.StartCol, m_Selection.StartRow)));
    c.setPosition(_BufferPos(pEdit, QPoint(m_Selection.EndCol, m_Selection.EndRow)),
                  QTextCursor::KeepAnchor);
  } else {
    c.setPosition(_BufferPos(pEdit, m_Cursor));
  }
  pEdit->setTextCursor(c);
}

void CSourceEditor::_SyncCursorFromTextEdit(QPlainTextEdit* pEdit) {
  const QTextCursor c = pEdit->textCursor();
  const QTextDocument* pDoc = pEdit->document();
  auto ToTextPos = [&](int Pos) {
    const QTextBlock b = pDoc->findBlock(Pos);
    return _BufferPosToTextPos(b.blockNumber(), Pos - b.position());
  };
  const QPoint Cursor = ToTextPos(c.position());
  m_Cursor = QPoint(std::min(Cursor.x(), GetRowWidth(Cursor.y())), Cursor.y());
  m_PreferredCol = m_Cursor.x();
  const QPoint Anchor = ToTextPos(c.anchor());
  m_Selection.StartCol = Anchor.x();
  m_Selection.StartRow = Anchor.y();
  m_Selection.EndCol = m_Cursor.x();
  m_Selection.EndRow = m_Cursor.y();
  // An empty block selection is kept, so typing in a column can go on over the same rows; an empty
  // stream selection is reset.
  if (m_Selection.IsEmpty() && !m_Selection.Block) m_Selection = EDITOR_SELECTION();
}

// The hidden buffer does the editing: cursor and selection go into it, the key is sent to it, and
// its whole text is then loaded back as the document. Only after that can the buffer's cursor be
// turned into rows, as those must match the new text.
bool CSourceEditor::OnKeyPressedEditMode(const QKeyEvent* pEvent) {
  _EnsureTextEdit();
  const EDIT_BUFFER* pBuffer = _FindBuffer(m_FileNo, m_Path);
  if (!pBuffer) return false;
  QPlainTextEdit* pEdit = pBuffer->pEdit;
  const int OldLines = m_LineCount;
  // Scroll positions are read before the document is set again and restored after it, so the view
  // does not jump while typing.
  const int HValue = m_pHScrollBar ? m_pHScrollBar->value() : 0;
  const int VValue = m_pVScrollBar ? m_pVScrollBar->value() : 0;
  _SyncCursorToTextEdit(pEdit);
  QKeyEvent Copy(pEvent->type(), pEvent->key(), pEvent->modifiers(), pEvent->text(),
                 pEvent->isAutoRepeat(), pEvent->count());
  if (m_Selection.Block && !m_Selection.IsEmpty()) {
    _EditBlock(pEdit, &Copy);
  } else {
    QCoreApplication::sendEvent(pEdit, &Copy);
  }
  // The block flag is carried over SetDocument by hand, because _SyncCursorFromTextEdit reads it
  // to decide whether an empty selection survives.
  const bool Block = m_Selection.Block;
  SetDocument(pEdit->toPlainText(), m_Path);
  m_Selection.Block = Block;
  _SyncCursorFromTextEdit(pEdit);
  _SetScrollValue(m_pHScrollBar, HValue);
  _SetScrollValue(m_pVScrollBar, VValue);
  _HideToolTip();
  EnsureCursorVisible();
  EDIT_EVENT Event;
  const int Delta = m_LineCount - OldLines;
  if (Delta != 0) {
    Event.Type = Delta > 0 ? 1 : 2;
    Event.LineDelta = Delta;
    // Taking the change off the new cursor row gives the row before the edit: Enter on row 10
    // leaves the cursor on 11 with Delta 1, and joining row 10 to the one above leaves it on 9
    // with Delta -1; both give 10.
    Event.Line = m_Cursor.y() - Delta;
  }
  emit DocumentEdited(Event);
  if (pEdit->document()) emit DocumentStateChanged(m_FileNo, HasUnsavedChanges(m_FileNo));
  return true;
}

// Applies the key to the selected columns of one row after another by selecting that piece in the
// buffer and sending the key to it. Columns are converted per row, since tabs make the same column
// a different index.
void CSourceEditor::_EditBlock(QPlainTextEdit* pEdit, QKeyEvent* pEvent) {
  QTextDocument* pDoc = pEdit->document();
  QTextCursor Outer = pEdit->textCursor();
  // Groups the edits of all the rows, so that one undo takes them back together.
  Outer.beginEditBlock();
  const int StartRow = std::max(m_Selection.StartRow, 0);
  const int EndRow = std::max(m_Selection.EndRow, 0);
  const bool Downward = StartRow < EndRow;
  const QRect n = m_Selection.Normalized();
  // The normalized rectangle of a block ends one row below its last row, hence the minus 1.
  const int Left = n.left(), Right = n.right(), Top = n.top(), Last = n.bottom() - 1;
  int FirstLine = -1, LastLine = -1, EndIndex = 0;
  for (int Row = Top; Row <= Last && Row < m_Rows.size(); Row++) {
    const EDITOR_ROW& r = m_Rows[Row];
    if (r.Kind != 1) continue; // instruction rows have no buffer line
    const QTextBlock b = pDoc->findBlockByNumber(r.Line - 1);
    if (!b.isValid()) continue;
    const QString Text = b.text();
    // A row shorter than the block gets an empty piece at its end: with text 5 long and columns 8
    // to 12, both indices become 5 and a typed character is appended.
    const int a = std::min(StrConv::ColumnToIndex(Text, Left, m_TabWidth), (int)Text.size());
    const int z = std::min(StrConv::ColumnToIndex(Text, Right, m_TabWidth), (int)Text.size());
    QTextCursor c(pDoc);
    c.setPosition(b.position() + a);
    c.setPosition(b.position() + std::max(a, z), QTextCursor::KeepAnchor);
    pEdit->setTextCursor(c);
    QCoreApplication::sendEvent(pEdit, pEvent);
    if (FirstLine < 0) FirstLine = r.Line - 1;
    LastLine = r.Line - 1;
    EndIndex = pEdit->textCursor().positionInBlock();
  }
  Outer.endEditBlock();
  // No row had a buffer line, so nothing was edited and the buffer's cursor stays as it was.
  if (FirstLine < 0) return;
  // Leave the buffer's selection over the same lines, so the rows turn back into a block.
  auto PosIn = [&](int Line) {
    const QTextBlock b = pDoc->findBlockByNumber(Line);
    // A block's length includes its separator, so the last position within the line is one less.
    // The limit is for lines shorter than the last edited one.
    return b.position() + std::min(EndIndex, b.length() - 1);
  };
  QTextCursor c(pDoc);
  // Anchor and position follow the direction in which the block was made, so a later Shift move
  // extends the same side.
  c.setPosition(PosIn(Downward ? FirstLine : LastLine));
  c.setPosition(PosIn(Downward ? LastLine : FirstLine), QTextCursor::KeepAnchor);
  pEdit->setTextCursor(c);
}
