// WORDBREAK_: the word-break pattern of the text windows (source editor, disassembly and
// instruction trace). It matches a word boundary, a line feed or a carriage return; the
// windows search it backward and forward from the cursor to find the word under it.
#pragma once

#include <QRegularExpression>
#include <QString>

// The one compiled pattern "(\b)|(\n)|(\r)", case-sensitive, shared by all windows (matching
// with a const QRegularExpression is thread-safe).
const QRegularExpression& WORDBREAK_GetPattern();

// The text between the nearest break at or before Pos and the first break after it: the
// word at Pos, or the run of blanks or punctuation there. Pos is clamped to the text; an
// empty text gives an empty range at 0.
void WORDBREAK_FindWord(const QString& Text, int Pos, int* pStart, int* pEnd);
