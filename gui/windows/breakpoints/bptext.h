// BPTEXT_: text helpers shared by the breakpoint, data breakpoint and tracepoint records: strict
// hexadecimal numbers, the items of a user-file line, values that hold commas or end in a
// double quote, and symbol texts cut to a byte limit.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "core/types.h"

// One "key=value" item of a user-file line.
struct BPTEXT_ITEM {
  QString Key;   // text before the first "=", trimmed
  QString Value; // text after it up to a second "=" or the end, trimmed; may still be quoted
  bool HasEqual; // the item holds a "="
};

// Text as an unsigned hexadecimal number of at most MaxBits bits: an optional "0x" or "0X",
// then 1 to 16 hexadecimal digits and nothing else (surrounding blanks allowed). False, and
// *pValue untouched, otherwise.
bool BPTEXT_ParseHex(const QString& Text, U32 MaxBits, U64* pValue);

// Whether the address fits the core's address size (any address while it is not known yet).
bool BPTEXT_FitsCoreAddr(U64 Addr);

// The value text as written: the normal text when the value neither holds a comma nor ends in a
// double quote; else the value in double quotes with inner quotes doubled, so that the reader
// gets it back whole.
QString BPTEXT_EncodeValue(const QString& Value, const QString& Normal);
// The value an encoded text of BPTEXT_EncodeValue stands for, when it is one (*pDecoded set);
// false for every text of the normal form.
bool BPTEXT_DecodeValue(const QString& Text, QString* pDecoded);

// Splits a line at commas, except inside a value written by BPTEXT_EncodeValue; empty parts are
// kept. Every comma of a line without such a value splits.
QStringList BPTEXT_SplitLine(const QString& Line);
// The item of a part: key and value trimmed; text after a second "=" is dropped unless
// KeepAfterSecondEqual.
BPTEXT_ITEM BPTEXT_SplitItem(const QString& Part, bool KeepAfterSecondEqual);

// UTF-8 of the text, cut to at most MaxBytes bytes without splitting a character.
QByteArray BPTEXT_CutUtf8(const QString& Text, int MaxBytes);
