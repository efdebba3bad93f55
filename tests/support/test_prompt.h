// TEST_Prompt: answers the modal dialogs a test opens (message boxes, input, file and colour
// dialogs) from a queue, acting on the real dialog once it is shown so the code runs as for a
// user: it reads the dialog back, ticks "checkBoxDoNotShowAgain", types into its widgets,
// clicks a button by its standard code or presses Escape. A dialog shown with the queue empty
// is recorded as unexpected and closed with Escape, so no test blocks.
#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QDialog;

// What a shown dialog held when the answerer reached it.
struct PROMPT_SEEN {
  QString sClass;            // the dialog's class name
  QString Title;             // window title
  QString Text;              // "labelMessage", "labelWarnings", else "label" (else empty)
  int TextFormat = 0;        // Qt::TextFormat of that label
  qint64 IconKey = 0;        // cache key of "labelIcon"'s pixmap; 0 when hidden or none
  QList<int> Buttons;        // standard button codes of the first button box, in its order
  QStringList ButtonTexts;   // their texts
  bool CheckVisible = false; // "checkBoxDoNotShowAgain" (else "checkBox") visible
  QString CheckText;         // its text
  bool LineVisible = false;  // "lineBottom" visible
  bool Unexpected = false;   // shown with no answer queued
};

// One answer, carried out in this order: Action, Tick, Typed (+ Key), then Button or Escape.
struct PROMPT_ANSWER {
  std::function<void(QDialog*)> Action; // runs first on the shown dialog (grabs, nested boxes)
  bool Tick = false;                    // tick the do-not-show-again check box
  QString Widget;                       // object name to type into; empty: the focus widget
  QString Typed;                        // typed with key clicks (empty: nothing typed)
  int Key = 0;                          // a key pressed on that widget after typing (0: none)
  int Button = 0;                       // standard button code to click (0: none)
  bool Escape = false;                  // press Escape on the focus widget
};

PROMPT_ANSWER PROMPT_Click(int Button, bool Tick = false);
PROMPT_ANSWER PROMPT_Escape();
// Types Text into the named widget (the focus widget for an empty name), then presses Key.
PROMPT_ANSWER PROMPT_Type(const QString& Text, int Key, const QString& Widget = QString());
// A colour dialog: selects Color and clicks OK.
PROMPT_ANSWER PROMPT_Color(const QColor& Color);
// A file dialog: types the path into its file name field and presses Return.
PROMPT_ANSWER PROMPT_File(const QString& Path);

// Installs itself on the application while it lives; one at a time.
class CPromptAnswerer : public QObject {
  Q_OBJECT
public:
  CPromptAnswerer();
  ~CPromptAnswerer() override;

  void Push(const PROMPT_ANSWER& Answer) { _Queue.append(Answer); }
  int Pending() const { return _Queue.size(); }
  // Every dialog reached, in order.
  QList<PROMPT_SEEN> Seen;
  // The number of dialogs shown with an empty queue.
  int Unexpected() const;
  // The last dialog reached; an empty record when none.
  PROMPT_SEEN Last() const { return Seen.isEmpty() ? PROMPT_SEEN() : Seen.last(); }

  // Reads a dialog the way the answerer does.
  static PROMPT_SEEN Read(QDialog* pDialog);

protected:
  bool eventFilter(QObject* pObject, QEvent* pEvent) override;

private:
  void _Answer(QDialog* pDialog);

  QList<PROMPT_ANSWER> _Queue; // answers not yet used
};
