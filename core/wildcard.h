// WILDCARD_: Unix-style wildcard patterns as regular expressions, for the searches in which
// "*" must cross "/" (find in files, quick find). "*" matches any run of characters, "?" any
// one character, "[...]" a character set ("[!...]" its complement), "\" makes the next
// character literal; everything else matches itself. The result is unanchored: it finds the
// pattern anywhere in a text. Qt's own conversion stops "*" at "/" and anchors the match.
// Any thread.
#pragma once

#include <QString>

// The regular expression text of a wildcard pattern; an unterminated "[" is a literal.
QString WILDCARD_ToRegExp(const QString& Pattern);
