// Unix-style wildcards to regular expressions.
#include "core/wildcard.h"

#include <QRegularExpression>

namespace {

// The set that starts at Pattern[i] == '[' as regular expression text; the index after its
// closing ']' in *pNext, or 0 when the set is not closed.
QString _CharSet(const QString& Pattern, int i, int* pNext) {
  int j = i + 1;
  QString Set = QStringLiteral("[");
  if (j < Pattern.size() && (Pattern[j] == QLatin1Char('!') || Pattern[j] == QLatin1Char('^'))) {
    Set += QLatin1Char('^');
    j++;
  }
  if (j < Pattern.size() && Pattern[j] == QLatin1Char(']')) { // a leading ']' is a member
    Set += QStringLiteral("\\]");
    j++;
  }
  for (; j < Pattern.size(); j++) {
    const QChar c = Pattern[j];
    if (c == QLatin1Char(']')) {
      *pNext = j + 1;
      return Set + QLatin1Char(']');
    }
    if (c == QLatin1Char('\\') || c == QLatin1Char('[')) Set += QLatin1Char('\\');
    Set += c;
  }
  *pNext = 0;
  return QString();
}

} // namespace

QString WILDCARD_ToRegExp(const QString& Pattern) {
  QString Re;
  for (int i = 0; i < Pattern.size(); i++) {
    const QChar c = Pattern[i];
    if (c == QLatin1Char('*')) {
      Re += QStringLiteral(".*");
    } else if (c == QLatin1Char('?')) {
      Re += QLatin1Char('.');
    } else if (c == QLatin1Char('\\') && i + 1 < Pattern.size()) {
      Re += QRegularExpression::escape(Pattern.mid(++i, 1));
    } else if (c == QLatin1Char('[')) {
      int Next = 0;
      const QString Set = _CharSet(Pattern, i, &Next);
      if (Next == 0) {
        Re += QStringLiteral("\\[");
      } else {
        Re += Set;
        i = Next - 1;
      }
    } else {
      Re += QRegularExpression::escape(QString(c));
    }
  }
  return Re;
}
