// The tests' answerer of modal dialogs.
#include "tests/support/test_prompt.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Builds answers as plain records and plays them back on real dialogs. An application-wide event
// filter notices a top-level dialog being shown and starts a zero-delay timer; when that fires,
// the dialog is read into Seen and the front answer of the queue is carried out on it. Answers are
// matched to dialogs by order alone, so each must be pushed before its dialog is reached.
PROMPT_ANSWER PROMPT_Click(int Button, bool Tick) {
  PROMPT_ANSWER Answer;
  Answer.Button = Button;
  Answer.Tick = Tick;
  return Answer;
}

PROMPT_ANSWER PROMPT_Escape() {
  PROMPT_ANSWER Answer;
  Answer.Escape = true;
  return Answer;
}

PROMPT_ANSWER PROMPT_Type(const QString& Text, int Key, const QString& Widget) {
  PROMPT_ANSWER Answer;
  Answer.Typed = Text;
  Answer.Key = Key;
  Answer.Widget = Widget;
  return Answer;
}

PROMPT_ANSWER PROMPT_Color(const QColor& Color) {
  PROMPT_ANSWER Answer;
  Answer.Action = [Color](QDialog* pDialog) {
    // On a dialog of another class this does nothing, but the OK click below still follows.
    if (auto* pColorDialog = qobject_cast<QColorDialog*>(pDialog)) {
      pColorDialog->setCurrentColor(Color);
    }
  };
  Answer.Button = QDialogButtonBox::Ok;
  return Answer;
}

PROMPT_ANSWER PROMPT_File(const QString& Path) {
  // Set rather than typed: the completer's popup would take the typed Return.
  PROMPT_ANSWER Answer;
  Answer.Action = [Path](QDialog* pDialog) {
    if (auto* pEdit = pDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
      pEdit->setText(Path);
    }
  };
  // Typed stays empty, so this answer only presses Return on the field that Action has filled.
  Answer.Widget = QStringLiteral("fileNameEdit");
  Answer.Key = Qt::Key_Return;
  return Answer;
}

CPromptAnswerer::CPromptAnswerer() {
  qApp->installEventFilter(this);
}

CPromptAnswerer::~CPromptAnswerer() {
  qApp->removeEventFilter(this);
}

int CPromptAnswerer::Unexpected() const {
  int Count = 0;
  for (const PROMPT_SEEN& Seen : this->Seen)
    Count += Seen.Unexpected ? 1 : 0;
  return Count;
}

bool CPromptAnswerer::eventFilter(QObject* pObject, QEvent* pEvent) {
  if (pEvent->type() == QEvent::Show) {
    auto* pDialog = qobject_cast<QDialog*>(pObject);
    // A QDialog embedded in another widget gets Show events too; only one that is a window of its
    // own counts as a prompt.
    if (pDialog != nullptr && pDialog->isWindow()) {
      // The dialog can be destroyed before the timer fires; the QPointer then turns null and the
      // answer stays in the queue for the next dialog.
      QPointer<QDialog> Guard(pDialog);
      // Once the dialog's own event loop runs.
      QTimer::singleShot(0, this, [this, Guard]() {
        if (Guard != nullptr) _Answer(Guard);
      });
    }
  }
  // The event is only observed: the base class returns false, so the dialog still receives its
  // Show.
  return QObject::eventFilter(pObject, pEvent);
}

PROMPT_SEEN CPromptAnswerer::Read(QDialog* pDialog) {
  PROMPT_SEEN Seen;
  Seen.sClass = QString::fromLatin1(pDialog->metaObject()->className());
  Seen.Title = pDialog->windowTitle();
  auto* pLabel = pDialog->findChild<QLabel*>(QStringLiteral("labelMessage"));
  if (pLabel == nullptr) pLabel = pDialog->findChild<QLabel*>(QStringLiteral("labelWarnings"));
  if (pLabel == nullptr) pLabel = pDialog->findChild<QLabel*>(QStringLiteral("label"));
  if (pLabel != nullptr) {
    Seen.Text = pLabel->text();
    Seen.TextFormat = pLabel->textFormat();
  }
  auto* pIcon = pDialog->findChild<QLabel*>(QStringLiteral("labelIcon"));
  // A hidden icon label leaves IconKey at 0, even if it holds a pixmap.
  if (pIcon != nullptr && pIcon->isVisible()) Seen.IconKey = pIcon->pixmap().cacheKey();
  if (auto* pBox = pDialog->findChild<QDialogButtonBox*>()) {
    for (QAbstractButton* pButton : pBox->buttons()) {
      // A button added without a standard code is recorded as 0 (NoButton), so Buttons and
      // ButtonTexts keep matching indexes.
      Seen.Buttons.append(pBox->standardButton(pButton));
      Seen.ButtonTexts.append(pButton->text());
    }
  }
  auto* pCheck = pDialog->findChild<QCheckBox*>(QStringLiteral("checkBoxDoNotShowAgain"));
  if (pCheck == nullptr) pCheck = pDialog->findChild<QCheckBox*>(QStringLiteral("checkBox"));
  if (pCheck != nullptr) {
    Seen.CheckVisible = pCheck->isVisible();
    Seen.CheckText = pCheck->text();
  }
  auto* pLine = pDialog->findChild<QWidget*>(QStringLiteral("lineBottom"));
  Seen.LineVisible = pLine != nullptr && pLine->isVisible();
  return Seen;
}

void CPromptAnswerer::_Answer(QDialog* pDialog) {
  // Recorded before anything acts on the dialog, so the record shows it as it opened and outlives
  // it.
  Seen.append(Read(pDialog));
  if (_Queue.isEmpty()) {
    Seen.last().Unexpected = true;
    QTest::keyClick(pDialog, Qt::Key_Escape);
    if (pDialog->isVisible()) pDialog->reject();
    return;
  }
  // Taken off the queue before it is carried out: Action may open a nested dialog, whose own pass
  // through here must find the next answer, not this one again.
  const PROMPT_ANSWER Answer = _Queue.takeFirst();
  QPointer<QDialog> Guard(pDialog);
  if (Answer.Action) Answer.Action(pDialog);
  // Action may have closed and deleted the dialog, so pDialog must not be used until the guard has
  // been checked. The same holds after the key clicks below.
  if (Guard == nullptr) return;
  if (Answer.Tick) {
    auto* pCheck = pDialog->findChild<QCheckBox*>(QStringLiteral("checkBoxDoNotShowAgain"));
    if (pCheck != nullptr) pCheck->setChecked(true);
  }
  if (!Answer.Typed.isEmpty() || Answer.Key != 0) {
    QWidget* pTarget = Answer.Widget.isEmpty() ? pDialog->focusWidget()
                                               : pDialog->findChild<QWidget*>(Answer.Widget);
    if (pTarget == nullptr) pTarget = pDialog;
    if (!Answer.Typed.isEmpty()) QTest::keyClicks(pTarget, Answer.Typed);
    if (Answer.Key != 0 && Guard != nullptr) {
      QTest::keyClick(pTarget, static_cast<Qt::Key>(Answer.Key));
    }
  }
  if (Guard == nullptr) return;
  if (Answer.Button != 0) {
    auto* pBox = pDialog->findChild<QDialogButtonBox*>();
    QPushButton* pButton =
        pBox ? pBox->button(QDialogButtonBox::StandardButton(Answer.Button)) : nullptr;
    // If the dialog has no button box, or the box has no button of that code, nothing is clicked
    // and the dialog stays open.
    if (pButton != nullptr) QTest::mouseClick(pButton, Qt::LeftButton);
  }
  if (Answer.Escape && Guard != nullptr) {
    QWidget* pTarget = pDialog->focusWidget() ? pDialog->focusWidget() : pDialog;
    QTest::keyClick(pTarget, Qt::Key_Escape);
  }
}
