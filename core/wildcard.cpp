// Wildcard conversion.
#include "core/wildcard.h"

#include <QRegularExpression>

namespace {

// The end of the set that opens at Start ("["): the index of its "]", or -1.
qsizetype _SetEnd(const QString& Text, qsizetype Start) {
  qsizetype i = Start + 1;
  if (i < Text.size() && (Text[i] == '!' || Text[i] == '^')) ++i;
  if (i < Text.size() && Text[i] == ']') ++i; // a leading "]" is a member
  for (; i < Text.size(); ++i) {
    if (Text[i] == '\\') {
      ++i;
    } else if (Text[i] == ']') {
      return i;
    }
  }
  return -1;
}

// A character inside a regular-expression set.
QString _SetChar(QChar c) {
  if (c == '\\' || c == '[' || c == ']' || c == '^' || c == '-') {
    return c == '-' ? QStringLiteral("-") : QString('\\') + c;
  }
  return QString(c);
}

} // namespace

QString WILDCARD_ToRegExp(const QString& Wildcard) {
  QString Out;
  for (qsizetype i = 0; i < Wildcard.size(); ++i) {
    const QChar c = Wildcard[i];
    if (c == '\\') {
      if (i + 1 < Wildcard.size()) ++i;
      Out += QRegularExpression::escape(QString(Wildcard[i]));
    } else if (c == '*') {
      Out += QStringLiteral(".*");
    } else if (c == '?') {
      Out += QLatin1Char('.');
    } else if (c == '[' && _SetEnd(Wildcard, i) > 0) {
      const qsizetype End = _SetEnd(Wildcard, i);
      Out += QLatin1Char('[');
      qsizetype j = i + 1;
      if (Wildcard[j] == '!' || Wildcard[j] == '^') {
        Out += QLatin1Char('^');
        ++j;
      }
      for (; j < End; ++j) {
        if (Wildcard[j] == '\\' && j + 1 < End) {
          ++j;
          Out +=
              Wildcard[j].isLetterOrNumber() ? QString(Wildcard[j]) : QString('\\') + Wildcard[j];
        } else {
          Out += _SetChar(Wildcard[j]);
        }
      }
      Out += QLatin1Char(']');
      i = End;
    } else {
      Out += QRegularExpression::escape(QString(c));
    }
  }
  return Out;
}
