// StrConv: the system's QString text and number helpers.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "core/types.h"

namespace StrConv {

// Line-ending styles of DetectLineEnding and ConvertLineEndings.
enum {
  LINE_ENDING_CRLF = 0,
  LINE_ENDING_LF = 1,
  LINE_ENDING_NONE = 2,
  LINE_ENDING_MIXED = 3,
};

// Quoting and wrapping
QString AddQuotes(const QString& Text);
QString RemoveQuotes(const QString& Text);
QString QuoteIfBlanks(const QString& Text);
QString QuoteCsv(const QString& Text);
QString AppendPeriod(const QString& Text);
QString AddParens(const QString& Text);
QString Surround(const QString& Text, const QString& Prefix, const QString& Suffix);

// Conversions. ToUtf8 returns a text of the calling thread's ring of 16 buffers, valid during
// its next 15 conversions.
const char* ToUtf8(const QString& Text, bool NullIfEmpty = false);
QString DecodeText(const QByteArray& Bytes, QString* pCodecName = nullptr);
QByteArray EncodeText(const QString& Text, const char* sCodecName);
QString BytesToHexStr(const QByteArray& Bytes);
QString BytesToEscapedStr(const QByteArray& Bytes);
QString RemoveControlChars(const QString& Text);
QString RemoveNonAscii(const QString& Text);

// Lines and words
I32 DetectLineEnding(const QString& Text);
QString ConvertLineEndings(const QString& Text, I32 Style);
QList<I32> FindLineStarts(const QString& Text);
QString FirstWord(const QString& Text);
QStringList SplitWords(const QString& Text);
QStringList WrapWords(const QString& Text);
I32 IndexOfAny(const QString& Text, const QString& Chars, I32 From);
QString RemoveDelimited(const QString& Text, const QString& Delimiters);
void SortCaseInsensitive(QStringList& List);
void RemoveMatchingLines(QStringList& Lines, const QStringList& Patterns, bool RegExp);
void IndentLines(QStringList& Lines);
void PrependLines(QStringList& Lines, const QStringList& Other);

// Number texts

// Unit tables of the suffix helpers.
enum {
  UNIT_TABLE_METRIC = 1,
  UNIT_TABLE_TIME = 2,
  UNIT_TABLE_FREQ = 3,
  UNIT_TABLE_SIZE = 4,
};

// Block separators, set from the preferences (values 0 None .. 6 Tick).
void SetDecBlockSeparator(I32 PrefValue);
void SetHexBlockSeparator(I32 PrefValue);
void SetBinBlockSeparator(I32 PrefValue);
QChar DecBlockSeparator();
QChar HexBlockSeparator();
QChar BinBlockSeparator();

U64 GetUnitScale(const QString& Text, I32 Table);
void _RemoveUnitSuffix(QString& Text, I32 Table);
void _RemoveIntSuffix(QString& Text);
void NormalizeNumber(QString& Text, I32 Table, bool CommaIsPoint);
bool IsNumberStr(const QString& Text, bool Normalize);

} // namespace StrConv
