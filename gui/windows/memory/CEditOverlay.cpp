// The in-place edit box of the hex editor.
#include "gui/windows/memory/CEditOverlay.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include "gui/widgets/drawing.h"

// Runs one in-place edit of a fixed number of hex digits, from being shown to the single Closed
// signal that ends it. Key presses and focus losses pass through the box's own event filter first,
// while the cursor and text signals detect that the last digit was typed. The outcome is left in
// Committed, Overflow, SavedText and EditText, which must be set before OnEditingFinished emits
// Closed. Busy mutes the handlers during the box's own cursor moves and from closing until the
// next show.
bool CEditOverlay::IsHexDigit(const QString& Text) {
  if (Text.size() != 1) return false;
  const QChar c = Text[0];
  return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
         (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
         (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

CEditOverlay::CEditOverlay(QWidget* pParent) : QLineEdit(pParent) {
  SetStyleSheetWhenShown(
      this, QStringLiteral("QLineEdit {border: 1px solid dark gray; border-radius: 0px;}"));
  hide();
  // The box filters its own events, so OnKeyPressed sees a key before QLineEdit does and swallows
  // it by returning true.
  installEventFilter(this);
  connect(this, &QLineEdit::cursorPositionChanged, this, &CEditOverlay::OnCursorPosChanged);
  connect(this, &QLineEdit::textEdited, this, &CEditOverlay::OnTextChanged);
}

CEditOverlay::~CEditOverlay() {
  // Closing with the editor tells it nothing.
  Busy = true;
}

void CEditOverlay::SetDigitCount(int n) {
  setInputMask(QString(n, QLatin1Char('H')));
  setMaxLength(n);
  Committed = false;
  Overflow = false;
  EditText.clear();
}

QString CEditOverlay::GetDigits() const {
  return displayText();
}

void CEditOverlay::Abandon() {
  Busy = true;
  Committed = false;
  Overflow = false;
  EditText.clear();
  hide();
}

void CEditOverlay::showEvent(QShowEvent* pEvent) {
  Busy = false;
  QLineEdit::showEvent(pEvent);
}

bool CEditOverlay::eventFilter(QObject* pObject, QEvent* pEvent) {
  if (pObject == this && pEvent->type() == QEvent::KeyPress) {
    return OnKeyPressed(static_cast<QKeyEvent*>(pEvent));
  }
  if (pObject == this && pEvent->type() == QEvent::FocusOut) {
    // Another window or a pop-up taking the focus does not end the edit.
    const Qt::FocusReason Reason = static_cast<QFocusEvent*>(pEvent)->reason();
    if (Reason != Qt::ActiveWindowFocusReason && Reason != Qt::PopupFocusReason && isVisible()) {
      OnEditingFinished();
    }
  }
  return QLineEdit::eventFilter(pObject, pEvent);
}

bool CEditOverlay::OnKeyPressed(QKeyEvent* pEvent) {
  if (Busy) return false;
  switch (pEvent->key()) {
  case Qt::Key_Escape:
  case Qt::Key_Up:
  case Qt::Key_Down:
    // With both flags and the carry text cleared before Closed goes out, its receiver finds
    // nothing marked for writing.
    Committed = false;
    Overflow = false;
    EditText.clear();
    OnEditingFinished();
    return true;
  case Qt::Key_Return:
  case Qt::Key_Enter:
    Committed = true;
    EditText.clear();
    OnEditingFinished();
    return true;
  case Qt::Key_Backspace:
    if (Overflow) {
      // The cursor stands on the last digit: Backspace removes that digit.
      Busy = true;
      // Busy keeps OnCursorPosChanged from taking this step to the end for a typed last digit and
      // pulling the cursor back.
      setCursorPosition(maxLength());
      Busy = false;
    }
    Overflow = false;
    return false;
  case Qt::Key_Delete:
    Overflow = false;
    return false;
  default:
    break;
  }
  if (!IsHexDigit(pEvent->text())) return false;
  // With two digits and "AB" complete, the cursor waits at position 1; typing C closes the box
  // with "ABC" as carry text.
  if (Overflow && cursorPosition() == maxLength() - 1) {
    // A digit past the complete text: the text stays and the digit carries on.
    EditText = SavedText + pEvent->text().left(1);
    Committed = false;
    OnEditingFinished();
    return true;
  }
  return false;
}

void CEditOverlay::OnCursorPosChanged(int Old, int New) {
  if (Busy) return;
  const int n = maxLength();
  if (Old == n - 1 && New == n) {
    SavedText = text();
    Overflow = true;
    Busy = true;
    // Stepping back keeps the cursor on the last digit; the move signals again, which Busy makes
    // this slot ignore.
    setCursorPosition(n - 1);
    Busy = false;
  } else if (New > Old) {
    Overflow = false;
  }
}

void CEditOverlay::OnTextChanged(const QString& Text) {
  if (Busy || cursorPosition() != maxLength() || !Overflow) return;
  // setText() does not emit textEdited, so restoring the complete text does not enter this slot
  // again.
  if (!SavedText.isEmpty()) setText(SavedText);
  Committed = false;
  EditText = Text;
  OnEditingFinished();
}

void CEditOverlay::OnEditingFinished() {
  if (Busy) return;
  // Set before hide(), which can take the focus away, so that the resulting focus event cannot
  // emit Closed a second time. It stays set until showEvent.
  Busy = true;
  hide();
  emit Closed();
}
