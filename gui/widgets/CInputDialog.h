// CInputDialog: the generic input dialog. One form asks for a line of text, a character,
// several lines of text, an unsigned number, an item of a list or a minimum-maximum pair;
// callers set up the visible parts (title, group box caption, label, preset text, items, the
// optional check box), then call one asking operation, which runs the dialog modally.
#pragma once

#include <QString>
#include <QStringList>
#include <utility>

#include "core/types.h"
#include "gui/widgets/CDialog.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// Check modes of the text check.
enum INPUTDLG_CHECK : int {
  INPUTDLG_CHECK_TEXT = 0, // only the character limit
  INPUTDLG_CHECK_UINT = 1, // OK enabled for an unsigned 32-bit number, automatic base
  INPUTDLG_CHECK_REAL = 2, // OK enabled for a real number
};

// The answer of a cancelled GetUInt and of an accepted one whose text is no number.
constexpr U64 INPUTDLG_UINT_CANCELLED = 0x8000000000000001ull;

class CInputDialog : public CDialog {
  Q_OBJECT
public:
  explicit CInputDialog(QWidget* pParent = nullptr);

  // Title from a menu action's text, without "&" and "...".
  void SetTitleFromActionText(const QString& Text);
  void SetShowAtCursor(bool AtCursor) { _ShowAtCursor = AtCursor; }
  // Multi-line mode: the longest answer; 0 none.
  void SetCharLimit(int Limit) { _CharLimit = Limit; }
  void SetRange(double Min, double Max);

  // The asking operations; the cancel values are a null string, the character 0,
  // INPUTDLG_UINT_CANCELLED and {0, 0}.
  QString GetText();
  QChar GetChar();
  QString GetMultiLineText();
  U64 GetUInt();
  QString GetItem();
  std::pair<double, double> GetRange();

  QSize sizeHint() const override;

  // The form's widgets by their object names.
  QGroupBox* pGroupBox = nullptr;         // "groupBox"
  QLabel* pLabel = nullptr;               // "label"
  QLineEdit* pLineEdit = nullptr;         // "lineEdit"
  QFrame* pFrameMinMax = nullptr;         // "frameMinMax"
  QLineEdit* pLineEditMin = nullptr;      // "lineEditMin"
  QLineEdit* pLineEditMax = nullptr;      // "lineEditMax"
  QComboBox* pComboBox = nullptr;         // "comboBox"
  QFrame* pFrameTextEdit = nullptr;       // "frameTextEdit"
  QPlainTextEdit* pTextEdit = nullptr;    // "textEdit"
  QCheckBox* pCheckBox = nullptr;         // "checkBox"
  QDialogButtonBox* pButtonBox = nullptr; // "buttonBox"

signals:
  void TextValueChanged(const QString& Text);

public slots:
  void OnTextValueChanged();
  void OnAcceptButtonClicked();
  void OnRejectButtonClicked();

protected:
  void showEvent(QShowEvent* pEvent) override;

private:
  enum EDITOR { EDITOR_LINE, EDITOR_COMBO, EDITOR_RANGE, EDITOR_TEXT };
  void _BuildForm();
  void _ShowEditor(EDITOR Editor);
  void _AdjustSize();
  QPoint _GetPlacement() const;
  bool _Run(int CheckMode, EDITOR Editor);

  bool _ShowAtCursor = false; // placed at the mouse cursor, not over the active window
  int _CharLimit = 0;         // multi-line limit; 0 none
  int _CheckMode = INPUTDLG_CHECK_TEXT;
};
