// CEditOverlay: the small line edit a hex editor places exactly over the item being edited.
// It holds the item's hex digits under an input mask and tells its editor through Closed when
// the edit ends: by Return or Enter (to be written), by a digit typed past the last one (written,
// the carried digit goes on in the next item), by losing the focus (written when the text was
// completed by typing), or by Escape, Up or Down (abandoned).
#pragma once

#include <QLineEdit>
#include <QString>

class CEditOverlay : public QLineEdit {
  Q_OBJECT

public:
  explicit CEditOverlay(QWidget* pParent);
  ~CEditOverlay() override;

  // Text is one hexadecimal digit.
  static bool IsHexDigit(const QString& Text);

  // An input mask of n required hex digits; clears the flags and the carry text.
  void SetDigitCount(int n);
  // The carry text: the text as it stood after a digit was typed beyond the end.
  QString GetEditText() const { return EditText; }
  // The text with a blank for each digit not yet typed.
  QString GetDigits() const;
  // Hides the box without telling the editor: the edit is abandoned.
  void Abandon();

  bool Committed = false; // Return or Enter was pressed: the text is to be written
  bool Overflow = false;  // the last digit was typed; the text is written when the box closes
  bool Busy = false;      // the box moves its own cursor, or has closed and is not shown again
  QString SavedText;      // the complete text at the moment the last digit was typed
  QString EditText;       // the carry text
  QString OriginalText;   // the item's digits when the box opened; empty without a value

signals:
  void Closed();

public slots:
  void OnEditingFinished();
  void OnCursorPosChanged(int Old, int New);
  void OnTextChanged(const QString& Text);
  bool OnKeyPressed(QKeyEvent* pEvent);

protected:
  bool eventFilter(QObject* pObject, QEvent* pEvent) override;
  void showEvent(QShowEvent* pEvent) override;
};
