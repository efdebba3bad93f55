// StrConv: the system's QString text and number helpers.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTime>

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
// Appends QuoteCsv(Text) to Out without a string of its own.
void AppendQuoteCsv(QString& Out, const QString& Text);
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
// The bytes RemoveControlChars keeps of 8-bit text (printable ASCII, tab, line feed, carriage
// return), copied to pOut in order; returns how many. A null pOut only counts them.
qsizetype KeepPlainBytes(const char* pIn, qsizetype Length, char* pOut);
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

// Tab columns. A tab advances to the next multiple of TabWidth; a width of 0 makes tabs take
// no column. ExpandTabs counts columns from StartCol and returns a text without tab unchanged;
// IndexToColumn gives the column after the first Index characters; ColumnToIndex the index
// at which Column is reached (0 below 1, the line's length beyond it).
QString ExpandTabs(const QString& Text, int TabWidth, int StartCol);
int IndexToColumn(QStringView Line, int Index, int TabWidth);
int ColumnToIndex(QStringView Line, int Column, int TabWidth);

// The word around Pos: back over word characters ('A'-'Z', 'a'-'z', '0'-'9', '_', '#') before
// Pos, forwards over those from Pos. Len 0 when Pos is no character of the text.
void FindWordBounds(const QString& Text, int Pos, int& Start, int& Len);
// The name between the first opening '"' or '<' of the line that holds Pos and the next
// closing '"' or '>' of that line. Start -1 and Len 0 when the line has no such pair.
void FindQuotedName(const QString& Text, int Pos, int& Start, int& Len);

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

// Display formats of ValueToStr, DoubleToStr and FloatToStr; 0 picks one by the base type.
enum {
  NUM_FORMAT_DEFAULT = 0,
  NUM_FORMAT_BIN = 2,
  NUM_FORMAT_CHAR = 8,
  NUM_FORMAT_DEC = 10,
  NUM_FORMAT_HEX = 16,
};

// Unit suffixes
const char* _GetUnitSuffix(U64 Scale, I32 Table);
U64 GetUnitScale(const QString& Text, I32 Table);
void _RemoveUnitSuffix(QString& Text, I32 Table);
void _RemoveIntSuffix(QString& Text);
void NormalizeNumber(QString& Text, I32 Table, bool CommaIsPoint);

// Decimal texts. A null separator means the decimal block separator; grouping applies from
// a magnitude of 1000. Where U+2008 is not allowed it becomes a blank.
QString I32ToStr(I32 Value, bool Group = false, bool AllowHalfSpace = true, QChar Separator = {});
QString U32ToStr(U32 Value, bool Group = false, QChar Separator = {});
QString I64ToStr(I64 Value, bool Group = false, QChar Separator = {});
QString U64ToStr(U64 Value, bool Group = false, QChar Separator = {});
void _ApplyGroupSeparator(QString& Text, bool Grouped, bool AllowHalfSpace, QChar Separator);
QString DoubleToGroupedStr(double Value, QChar Separator = {});

// Hexadecimal and base-2 texts. _HexToCStr returns the calling thread's buffer, valid until
// its next call.
const char* _HexToCStr(U64 Value, U32 Digits, bool Prefix);
QString HexToStr(U64 Value, U32 Digits, bool Prefix, bool Group, bool AllowHalfSpace);
QString HexMaskToStr(U64 Value, U64 Mask, bool Prefix, bool Group);
QString BinToStr(U64 Value, I32 Digits, bool Prefix, I32 GroupSize);
QString BitRangeToStr(U32 LowBit, U32 Width);
QString AddrRangeToStr(U64 Start, U64 End, U32 Digits);

// Scaled texts
QString ScaledValueToStr(U64 Value, I32 Precision, bool Signed, bool Blank, I32 Table);
QString FreqToStr(U64 Hertz);
QString DurationToStr(I64 Nanoseconds, I32 Precision);
QString PercentToStr(float Percent, U32 Decimals);
QString TimeToStr(U64 Value, bool Unit, bool Nanoseconds, bool Grouped);
QString DateToStr(const QDate& Date);
QString TimeOfDayToStr(const QTime& Time);

// Values of C base types (codes of CORE_BASE_TYPE); sizes and signedness come from the core
// support plug-in, so without one the texts and byte arrays are empty.
QString ValueToStr(const U8* pBytes, U32 Context, I32 BaseType, I32 Format, I32 Digits, bool Prefix,
                   bool Group);
QByteArray StrToValue(const QString& Text, U32 Context, I32 BaseType, I32 Base);
QString DoubleToStr(double Value, I32 Format, U32 Digits, bool Prefix, bool Group);
QString FloatToStr(float Value, I32 Format, U32 Digits, bool Prefix, bool Group);
QString CharToStr(U8 c);
I64 CharLiteralToInt(const QString& Text, bool* pOk);

// Parsing
I64 StrToInt(const QString& Text, I32 Base, bool* pOk);
double StrToDouble(const QString& Text, I32 Table, bool* pOk);
I64 StrToDuration(const QString& Text);
bool StrToBool(const QString& Text, bool* pOk);
bool ParseAddrRange(const QString& Text, U64* pStart, U64* pEnd);
I32 DetectNumberBase(const QString& Text);
QString RemoveLeadingZeros(const QString& Text);
bool IsFloatStr(const QString& Text);
bool IsNumberStr(const QString& Text, bool Normalize);
bool IsIntStr(const QString& Text, bool Normalize);

} // namespace StrConv
