// CSpinBox: the integer spin box of the settings forms. It shows its value with the system's
// decimal digit-group separator (StrConv::DecBlockSeparator) and takes typed text with or
// without that separator.
//
// GUI thread only.
#pragma once

#include <QSpinBox>

class CSpinBox : public QSpinBox {
  Q_OBJECT
public:
  explicit CSpinBox(QWidget* pParent = nullptr);

protected:
  // The locale's grouped text of the value with every "," replaced by the separator; without
  // a separator the grouping commas are removed.
  QString textFromValue(int Value) const override;
  // The text without the separator as a decimal integer; 0 when it is no number.
  int valueFromText(const QString& Text) const override;
  // The standard validation of a copy of the text without the separator; the text itself is
  // not changed.
  QValidator::State validate(QString& Text, int& Pos) const override;
};
