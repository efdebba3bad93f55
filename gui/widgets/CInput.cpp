// The program-wide input state and the text-modifying key test.
#include "gui/widgets/CInput.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "gui/widgets/winhelpers.h"

namespace {

// The probe editor's text: words on three lines, so that every editing key has work to do.
const char* const _PROBE_TEXT = "w1 w2 w3 \n w4 w5 \n w6";

// A text editor that is never shown; key presses are tried on it.
QPlainTextEdit* _ProbeEditor() {
  static QPlainTextEdit* s_pProbe = new QPlainTextEdit();
  return s_pProbe;
}

// A key bound by the platform to one of the text-editing standard keys.
bool _IsEditStandardKey(const QString& Text) {
  for (QKeySequence::StandardKey Key : CInput::GetEditStandardKeys()) {
    for (const QKeySequence& Sequence : QKeySequence::keyBindings(Key)) {
      if (Sequence.toString(QKeySequence::PortableText) == Text) return true;
    }
  }
  return false;
}

// Whether the key changes the probe editor's text.
bool _ModifiesProbe(const QKeyEvent* pEvent) {
  QPlainTextEdit* pProbe = _ProbeEditor();
  pProbe->setPlainText(QString::fromLatin1(_PROBE_TEXT));
  pProbe->document()->setModified(false);
  QTextCursor Cursor = pProbe->textCursor();
  Cursor.movePosition(QTextCursor::Start);
  Cursor.movePosition(QTextCursor::Right);
  pProbe->setTextCursor(Cursor);
  QKeyEvent Copy(pEvent->type(), pEvent->key(), pEvent->modifiers(), pEvent->text(),
                 pEvent->isAutoRepeat(), (ushort)pEvent->count());
  QCoreApplication::sendEvent(pProbe, &Copy);
  return pProbe->document()->isModified();
}

} // namespace

CInput* CInput::GetInstance() {
  static CInput* s_pInput = nullptr;
  if (!s_pInput) {
    s_pInput = new CInput();
    if (QCoreApplication* pApp = QCoreApplication::instance()) pApp->installEventFilter(s_pInput);
  }
  return s_pInput;
}

bool CInput::eventFilter(QObject*, QEvent* pEvent) {
  switch (pEvent->type()) {
  case QEvent::Wheel:
    _LastInputKind = INPUT_WHEEL;
    break;
  case QEvent::KeyPress:
  case QEvent::KeyRelease:
    _LastInputKind = INPUT_KEY;
    break;
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonRelease:
    _LastInputKind = INPUT_MOUSE_BUTTON;
    break;
  default:
    break;
  }
  return false;
}

bool CInput::IsCtrlPressed(const QKeyEvent* pEvent) {
  return pEvent && (pEvent->modifiers() & Qt::ControlModifier);
}

bool CInput::IsShiftPressed(const QKeyEvent* pEvent) {
  return pEvent && (pEvent->modifiers() & Qt::ShiftModifier);
}

bool CInput::IsAltPressed(const QKeyEvent* pEvent) {
  return pEvent && (pEvent->modifiers() & Qt::AltModifier);
}

QList<QKeySequence::StandardKey> CInput::GetEditStandardKeys() {
  return {QKeySequence::Redo,
          QKeySequence::Undo,
          QKeySequence::Cut,
          QKeySequence::Paste,
          QKeySequence::Delete,
          QKeySequence::AddTab,
          QKeySequence::Replace,
          QKeySequence::DeleteStartOfWord,
          QKeySequence::DeleteEndOfWord,
          QKeySequence::DeleteEndOfLine,
          QKeySequence::InsertParagraphSeparator,
          QKeySequence::InsertLineSeparator};
}

bool CInput::IsTextModifyingKey(const QKeyEvent* pEvent) {
  if (!pEvent) return false;
  if (_IsEditStandardKey(KeyEventToText(pEvent->key(), pEvent->modifiers()))) return true;
  const bool Ctrl = IsCtrlPressed(pEvent), Alt = IsAltPressed(pEvent);
  if (Ctrl != Alt) return false; // Control or Alt alone: a command, never text (AltGr is both)
  return _ModifiesProbe(pEvent);
}
