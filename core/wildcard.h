// WILDCARD_: Unix-style wildcard patterns as regular expressions, for searches where "*" must
// cross "/" (Qt's own conversion stops "*" at "/" and has no escape character).
#pragma once

#include <QString>

// The unanchored regular-expression pattern of a wildcard: "*" any text ("/" included), "?" one
// character, "[...]" a set ("[!...]" or "[^...]" its complement, "]" first is a member), "\" takes
// the next character literally. Every other character, and a "[" without its "]", is literal.
QString WILDCARD_ToRegExp(const QString& Wildcard);
