// FINDEXPR_: the regular expression of a search text as the find tools' options give it, one
// rule for every search box (the quick find popup, the find dialog).
#pragma once

#include <QRegularExpression>
#include <QString>

struct FINDEXPR_OPTIONS {
  bool MatchCase = false;
  bool MatchWord = false;    // plain text only
  bool UseWildcards = false; // wins over UseRegexp, both over MatchWord
  bool UseRegexp = false;
  bool Minimal = false; // quantifiers match as little as they can
};

// The pattern: a Unix wildcard ("*" crossing "/", unanchored), a regular expression as written,
// or the escaped text, wrapped in "\b(...)\b" for whole words when not empty.
QString FINDEXPR_Pattern(const QString& Text, const FINDEXPR_OPTIONS& Options);
// The expression of that pattern: case-insensitive unless MatchCase, minimal when Minimal. It
// may be invalid (a regular expression as written); the caller reports that.
QRegularExpression FINDEXPR_Build(const QString& Text, const FINDEXPR_OPTIONS& Options);
