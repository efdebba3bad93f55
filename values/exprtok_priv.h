// Internals of the expression tokenizer that white-box tests check one by one.
#pragma once

#include <QString>
#include <QStringList>

#include "core/types.h"

// Reads the token at *pPos and advances it: EXPRTOK_TOKEN, EXPRTOK_END or EXPRTOK_FAIL.
I32 _NextToken(const QString& Text, I32* pPos, QString* pToken);
// "(" word [dims] stars ")" before a value becomes: type text, "$".
void _ResolveCasts(QStringList& Tokens);
// "*", "&", "+", "-" at the start or after an operator become "`", "@", "#", "'".
void _ResolveAmbiguousOperators(QStringList& Tokens);
// name "." ext "::" becomes the one token name.ext before "::".
void _ResolveFileScopes(QStringList& Tokens);
