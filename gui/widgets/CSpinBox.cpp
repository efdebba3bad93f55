/*
 * Puts the digit-group separator into shown values and strips it from typed text before the
 * standard parsing and validation see it.
 */
#include "gui/widgets/CSpinBox.h"

#include "core/strconv.h"

namespace {

// The text with every separator character removed.
QString _WithoutSeparator(const QString& Text) {
  const QChar Separator = StrConv::DecBlockSeparator();
  if (Separator.isNull()) return Text;
  QString Out = Text;
  return Out.remove(Separator);
}

} // namespace

CSpinBox::CSpinBox(QWidget* pParent) : QSpinBox(pParent) {}

QString CSpinBox::textFromValue(int Value) const {
  QString Text = locale().toString(Value);
  const QChar Separator = StrConv::DecBlockSeparator();
  if (Separator.isNull()) return Text.remove(QLatin1Char(','));
  // With "." as separator and a locale that groups by commas, 1234567 goes from "1,234,567" to
  // "1.234.567".
  return Text.replace(QLatin1Char(','), Separator);
}

int CSpinBox::valueFromText(const QString& Text) const {
  bool Ok = false;
  const int Value = _WithoutSeparator(Text).trimmed().toInt(&Ok, 10);
  return Ok ? Value : 0;
}

QValidator::State CSpinBox::validate(QString& Text, int& Pos) const {
  QString Copy = _WithoutSeparator(Text);
  int CopyPos = Pos;
  return QSpinBox::validate(Copy, CopyPos);
}
