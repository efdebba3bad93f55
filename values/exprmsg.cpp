// EXPRMSG: the failure texts of the expression engine.
#include "values/exprmsg.h"

namespace {

#define EXPRMSG_TEXT(Id, Text) Text,
const char* const _asTexts[] = {EXPRMSG_LIST(EXPRMSG_TEXT)};
#undef EXPRMSG_TEXT
static_assert(sizeof(_asTexts) / sizeof(_asTexts[0]) == EXPRMSG_COUNT, "one text per message");

// Internal operator tokens and how the user writes them; the prefix operators come first.
enum { NUM_PREFIX_SPELLINGS = 4 };
const char* const _aasSpellings[][2] = {
    {"`", "*"}, {"@", "&"}, {"#", "+"}, {"'", "-"}, {"$", "(cast)"}, {"[]", "[ ]"},
};

} // namespace

QString EXPRMSG_Text(EXPRMSG_ID Id, const QStringList& Args) {
  if (Id < 0 || Id >= EXPRMSG_COUNT) return QString();
  // One pass, so that "%" in an argument (the user's text) is never taken as a marker.
  const QString Format = QString::fromLatin1(_asTexts[Id]);
  QString Text;
  for (int i = 0; i < Format.size(); ++i) {
    const int n = i + 1 < Format.size() ? Format[i + 1].digitValue() : -1;
    if (Format[i] == QLatin1Char('%') && n >= 1 && n <= Args.size()) {
      Text += Args[n - 1];
      ++i;
    } else {
      Text += Format[i];
    }
  }
  return Text;
}

QString EXPRMSG_OperatorText(const QString& Token) {
  for (const auto& Pair : _aasSpellings) {
    if (Token == QLatin1String(Pair[0])) return QString::fromLatin1(Pair[1]);
  }
  return Token;
}

QString EXPRMSG_UserText(const QString& Text) {
  QString User = Text;
  for (int i = 0; i < NUM_PREFIX_SPELLINGS; ++i)
    User.replace(QLatin1Char(_aasSpellings[i][0][0]), QLatin1Char(_aasSpellings[i][1][0]));
  return User;
}

QString EXPRMSG_Quote(const QString& Text) {
  return QLatin1Char('"') + Text + QLatin1Char('"');
}
