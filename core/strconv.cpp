// StrConv text helpers: quoting, UTF-8 views, file text decoding and encoding, line endings,
// byte escaping, words and line lists. The number helpers live in strconv_number.cpp.
#include "core/strconv.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/print.h"

namespace StrConv {

namespace {

constexpr I32 UTF8_RING_SIZE = 16;   // texts of ToUtf8 alive at once per thread
constexpr I32 WRAP_LINE_LEN = 46;    // longest line of WrapWords
constexpr I32 MAX_ENDINGS_SEEN = 10; // line feeds DetectLineEnding looks at

// Ring of ToUtf8 results. One per thread, so threads never share a slot.
struct UTF8_RING {
  QByteArray aBuf[UTF8_RING_SIZE]; // converted texts; a slot keeps its capacity for reuse
  I32 Index = UTF8_RING_SIZE - 1;  // slot of the latest conversion
};

thread_local UTF8_RING _Utf8Ring;

bool _IsEnclosed(const QString& Text) {
  return Text.size() >= 2 && Text.startsWith(QLatin1Char('"')) && Text.endsWith(QLatin1Char('"'));
}

// A CSV field left as it is: empty, already quoted, or a number without a comma (which would
// split the field).
bool _IsBareCsv(const QString& Text) {
  if (Text.isEmpty() || _IsEnclosed(Text)) return true;
  // The comma first: the number test is the costly one.
  return !Text.contains(QLatin1Char(',')) && IsNumberStr(Text, true);
}

bool _IsPlainByte(U8 c) {
  return (c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\n' || c == '\r';
}

// UTF-16 and UTF-32 texts need their byte-order mark: without it they cannot be told apart
// from 8-bit text when read back.
bool _NeedsBom(QStringConverter::Encoding Enc) {
  switch (Enc) {
  case QStringConverter::Utf16:
  case QStringConverter::Utf16LE:
  case QStringConverter::Utf16BE:
  case QStringConverter::Utf32:
  case QStringConverter::Utf32LE:
  case QStringConverter::Utf32BE:
    return true;
  default:
    return false;
  }
}

QStringConverter::Encoding _EncodingOrSystem(const char* sCodecName) {
  if (sCodecName == nullptr || *sCodecName == 0) {
    return QStringConverter::System;
  }
  return QStringConverter::encodingForName(sCodecName).value_or(QStringConverter::System);
}

// Line-feed kind at Pos: CR+LF or LF.
I32 _LineFeedKind(const QString& Text, I32 Pos) {
  return Text.at(Pos - 1) == QLatin1Char('\r') ? LINE_ENDING_CRLF : LINE_ENDING_LF;
}

} // namespace

// --- Quoting and wrapping ---

QString AddQuotes(const QString& Text) {
  return QLatin1Char('"') + Text + QLatin1Char('"');
}

QString RemoveQuotes(const QString& Text) {
  QString Result = Text;
  if (Result.startsWith(QLatin1Char('"'))) {
    Result.remove(0, 1);
  }
  if (Result.endsWith(QLatin1Char('"'))) {
    Result.chop(1);
  }
  return Result;
}

QString QuoteIfBlanks(const QString& Text) {
  if (!Text.contains(QLatin1Char(' ')) || _IsEnclosed(Text)) {
    return Text;
  }
  return AddQuotes(Text);
}

QString QuoteCsv(const QString& Text) {
  if (_IsBareCsv(Text)) return Text;
  if (!Text.contains(QLatin1Char('"'))) return AddQuotes(Text);
  QString Inner = Text;
  Inner.replace(QLatin1String("\""), QLatin1String("\"\""));
  return AddQuotes(Inner);
}

void AppendQuoteCsv(QString& Out, const QString& Text) {
  if (_IsBareCsv(Text)) {
    Out += Text;
    return;
  }
  Out += QLatin1Char('"');
  if (!Text.contains(QLatin1Char('"'))) {
    Out += Text;
  } else {
    for (const QChar c : Text) {
      Out += c;
      if (c == QLatin1Char('"')) Out += c;
    }
  }
  Out += QLatin1Char('"');
}

QString AppendPeriod(const QString& Text) {
  return Text.endsWith(QLatin1Char('.')) ? Text : Text + QLatin1Char('.');
}

QString AddParens(const QString& Text) {
  return Text.isEmpty() ? QString() : QLatin1Char('(') + Text + QLatin1Char(')');
}

QString Surround(const QString& Text, const QString& Prefix, const QString& Suffix) {
  return Prefix + Text + Suffix;
}

// --- Conversions ---

const char* ToUtf8(const QString& Text, bool NullIfEmpty) {
  if (Text.isEmpty()) {
    return NullIfEmpty ? nullptr : "";
  }
  const QByteArray Utf8 = Text.toUtf8();
  _Utf8Ring.Index = (_Utf8Ring.Index + 1) % UTF8_RING_SIZE;
  QByteArray& Slot = _Utf8Ring.aBuf[_Utf8Ring.Index];
  Slot.resize(Utf8.size()); // keeps the slot's storage when the text fits
  memcpy(Slot.data(), Utf8.constData(), Utf8.size());
  return Slot.constData();
}

QString DecodeText(const QByteArray& Bytes, QString* pCodecName) {
  QStringDecoder Decoder(QStringConverter::System, QStringConverter::Flag::Stateless);
  QString Text = Decoder.decode(Bytes);
  if (Decoder.hasError()) {
    const QStringConverter::Encoding Enc =
        QStringConverter::encodingForData(Bytes).value_or(QStringConverter::Latin1);
    Decoder = QStringDecoder(Enc, QStringConverter::Flag::Stateless);
    Text = Decoder.decode(Bytes);
  }
  if (pCodecName != nullptr) {
    *pCodecName = QString::fromLatin1(Decoder.name());
  }
  return Text;
}

QByteArray EncodeText(const QString& Text, const char* sCodecName) {
  const QStringConverter::Encoding Enc = _EncodingOrSystem(sCodecName);
  QStringConverter::Flags Flags = QStringConverter::Flag::Stateless;
  if (_NeedsBom(Enc)) {
    Flags |= QStringConverter::Flag::WriteBom;
  }
  QStringEncoder Encoder(Enc, Flags);
  if (!Encoder.isValid()) {
    return QByteArray();
  }
  return Encoder.encode(Text);
}

QString BytesToHexStr(const QByteArray& Bytes) {
  return QString::fromLatin1(Bytes.toHex(' ').toUpper());
}

QString BytesToEscapedStr(const QByteArray& Bytes) {
  QString Result;
  for (const char c : Bytes) {
    const U8 Byte = static_cast<U8>(c);
    if (Byte == 0) {
      break;
    }
    if (_IsPlainByte(Byte)) {
      Result += QLatin1Char(c);
      continue;
    }
    char acEscape[8];
    PRINT_Format(acEscape, sizeof(acEscape), "\\%.3o", Byte);
    Result += QLatin1String(acEscape);
  }
  return Result;
}

qsizetype KeepPlainBytes(const char* pIn, qsizetype Length, char* pOut) {
  qsizetype n = 0;
  for (qsizetype i = 0; i < Length; i++) {
    if (!_IsPlainByte(static_cast<U8>(pIn[i]))) continue;
    if (pOut != nullptr) pOut[n] = pIn[i];
    n++;
  }
  return n;
}

QString RemoveControlChars(const QString& Text) {
  const QByteArray Latin1 = Text.toLatin1(); // characters outside Latin-1 become '?'
  QByteArray Kept(Latin1.size(), Qt::Uninitialized);
  Kept.truncate(KeepPlainBytes(Latin1.constData(), Latin1.size(), Kept.data()));
  return QString::fromLatin1(Kept);
}

QString RemoveNonAscii(const QString& Text) {
  QString Result;
  Result.reserve(Text.size());
  for (const QChar c : Text) {
    if (c.unicode() < 128) {
      Result += c;
    }
  }
  return Result;
}

// --- Lines and words ---

// All line feeds seen of one kind decide the style, however few there are.
I32 DetectLineEnding(const QString& Text) {
  I32 Style = LINE_ENDING_NONE;
  I32 Pos = 0;
  for (I32 Seen = 0; Seen < MAX_ENDINGS_SEEN; ++Seen) {
    Pos = Text.indexOf(QLatin1Char('\n'), Pos + 1);
    if (Pos < 0) {
      break;
    }
    const I32 Kind = _LineFeedKind(Text, Pos);
    if (Style != LINE_ENDING_NONE && Style != Kind) {
      return LINE_ENDING_MIXED;
    }
    Style = Kind;
  }
  return Style;
}

QString ConvertLineEndings(const QString& Text, I32 Style) {
  if (Style < LINE_ENDING_CRLF || Style > LINE_ENDING_NONE) {
    return Text;
  }
  // A text without CR already has LF endings only.
  if (Style != LINE_ENDING_CRLF && !Text.contains(QLatin1Char('\r'))) return Text;
  const QString Ending = Style == LINE_ENDING_CRLF ? QStringLiteral("\r\n") : QStringLiteral("\n");
  QString Result;
  Result.reserve(Text.size() + Text.size() / 16);
  const I32 Len = Text.size();
  for (I32 i = 0; i < Len; ++i) {
    const QChar c = Text.at(i);
    if (c == QLatin1Char('\r') && i + 1 < Len && Text.at(i + 1) == QLatin1Char('\n')) {
      continue; // the line feed that follows writes the ending
    }
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      Result += Ending;
    } else {
      Result += c;
    }
  }
  return Result;
}

QList<I32> FindLineStarts(const QString& Text) {
  QList<I32> Starts;
  if (Text.isEmpty()) {
    return Starts;
  }
  Starts.append(-1);
  for (I32 Pos = Text.indexOf(QLatin1Char('\n')); Pos >= 0;
       Pos = Text.indexOf(QLatin1Char('\n'), Pos + 1)) {
    Starts.append(Pos);
  }
  return Starts;
}

// Columns a character at column Col takes.
static int _CharColumns(QChar c, int Col, int TabWidth) {
  if (c != QLatin1Char('\t')) {
    return 1;
  }
  return TabWidth > 0 ? TabWidth - Col % TabWidth : 0;
}

QString ExpandTabs(const QString& Text, int TabWidth, int StartCol) {
  if (!Text.contains(QLatin1Char('\t'))) {
    return Text;
  }
  QString Out;
  Out.reserve(Text.size() + 8 * TabWidth);
  int Col = StartCol;
  for (QChar c : Text) {
    const int n = _CharColumns(c, Col, TabWidth);
    if (c == QLatin1Char('\t')) {
      Out.append(QString(n, QLatin1Char(' ')));
    } else {
      Out.append(c);
    }
    Col += n;
  }
  return Out;
}

int IndexToColumn(QStringView Line, int Index, int TabWidth) {
  const int n = (int)std::min<qsizetype>(std::max(Index, 0), Line.size());
  int Col = 0;
  for (int i = 0; i < n; i++) {
    Col += _CharColumns(Line[i], Col, TabWidth);
  }
  return Col;
}

int ColumnToIndex(QStringView Line, int Column, int TabWidth) {
  if (Column < 1) {
    return 0;
  }
  int i = 0;
  int Col = 0;
  while (i < Line.size()) {
    Col += _CharColumns(Line[i], Col, TabWidth);
    i++;
    if (Col >= Column) {
      break;
    }
  }
  return i;
}

static bool _IsWordChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
         u == '#';
}

void FindWordBounds(const QString& Text, int Pos, int& Start, int& Len) {
  const int Size = (int)Text.size();
  int s = Pos;
  while (s > 0 && s < Size && _IsWordChar(Text[s - 1])) {
    s--;
  }
  int e = Pos;
  while (e >= 0 && e < Size && _IsWordChar(Text[e])) {
    e++;
  }
  Start = s;
  Len = std::max(e - s, 0);
}

// Only the line of Pos is searched, so a line without marks never names a later line's file.
void FindQuotedName(const QString& Text, int Pos, int& Start, int& Len) {
  Start = -1;
  Len = 0;
  if (Text.isEmpty() || Pos < 0) {
    return;
  }
  const int At = (int)std::min<qsizetype>(Pos, Text.size() - 1);
  // A line feed at Pos ends the line that holds Pos.
  const int b = At > 0 ? (int)Text.lastIndexOf(QLatin1Char('\n'), At - 1) : -1;
  qsizetype e = Text.indexOf(QLatin1Char('\n'), b + 1);
  if (e < 0) {
    e = Text.size();
  }
  const QStringView Line = QStringView(Text).mid(b + 1, e - b - 1);
  qsizetype c = -1;
  for (qsizetype i = 0; i < Line.size() && c < 0; i++) {
    if (Line[i] == QLatin1Char('"') || Line[i] == QLatin1Char('<')) {
      c = i;
    }
  }
  if (c < 0) {
    return;
  }
  for (qsizetype d = c + 1; d < Line.size(); d++) {
    if (Line[d] == QLatin1Char('"') || Line[d] == QLatin1Char('>')) {
      Start = (int)(b + 1 + c + 1);
      Len = (int)(d - c - 1);
      return;
    }
  }
}

QString FirstWord(const QString& Text) {
  I32 Start = 0;
  while (Start < Text.size() && Text.at(Start).isSpace()) {
    ++Start;
  }
  I32 End = Text.indexOf(QLatin1Char(' '), Start);
  if (End < 0) {
    End = Text.size();
  }
  return Text.mid(Start, End - Start);
}

QStringList SplitWords(const QString& Text) {
  return Text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Greedy fill; an empty text gives one empty line.
QStringList WrapWords(const QString& Text) {
  QStringList Lines;
  QString Line;
  for (const QString& Word : SplitWords(Text)) {
    if (Line.isEmpty()) {
      Line = Word;
    } else if (Line.size() + 1 + Word.size() <= WRAP_LINE_LEN) {
      Line += QLatin1Char(' ') + Word;
    } else {
      Lines.append(Line);
      Line = Word;
    }
  }
  Lines.append(Line);
  return Lines;
}

I32 IndexOfAny(const QString& Text, const QString& Chars, I32 From) {
  for (I32 i = std::max(From, 0); i < Text.size(); ++i) {
    if (Chars.contains(Text.at(i))) {
      return i;
    }
  }
  return -1;
}

QString RemoveDelimited(const QString& Text, const QString& Delimiters) {
  QString Result = Text;
  for (;;) {
    const I32 First = IndexOfAny(Result, Delimiters, 0);
    const I32 Next = First < 0 ? -1 : IndexOfAny(Result, Delimiters, First + 1);
    if (Next < 0) {
      return Result;
    }
    Result.remove(First, Next - First + 1);
  }
}

// Stable sort of the reversed list: among texts equal ignoring case the later one comes first.
void SortCaseInsensitive(QStringList& List) {
  struct KEYED {
    QString Key;  // lower-case form, compared by UTF-16 code units
    QString Text; // the original text
  };
  std::vector<KEYED> Items;
  Items.reserve(List.size());
  for (auto It = List.crbegin(); It != List.crend(); ++It) {
    Items.push_back({It->toLower(), *It});
  }
  std::stable_sort(Items.begin(), Items.end(),
                   [](const KEYED& a, const KEYED& b) { return a.Key < b.Key; });
  List.clear();
  for (const KEYED& Item : Items) {
    List.append(Item.Text);
  }
}

void RemoveMatchingLines(QStringList& Lines, const QStringList& Patterns, bool RegExp) {
  QList<QRegularExpression> Exprs;
  if (RegExp) {
    for (const QString& Pattern : Patterns) {
      Exprs.append(QRegularExpression(Pattern));
    }
  }
  auto Matches = [&](const QString& Line) {
    const QString Trimmed = Line.trimmed();
    if (RegExp) {
      return std::any_of(Exprs.cbegin(), Exprs.cend(), [&](const QRegularExpression& Expr) {
        return Expr.match(Trimmed).hasMatch();
      });
    }
    return std::any_of(Patterns.cbegin(), Patterns.cend(), [&](const QString& Pattern) {
      return Trimmed.contains(Pattern, Qt::CaseSensitive);
    });
  };
  Lines.removeIf(Matches);
}

void IndentLines(QStringList& Lines) {
  for (QString& Line : Lines) {
    if (!Line.isEmpty()) {
      Line = QStringLiteral("  ") + Line.trimmed();
    }
  }
}

void PrependLines(QStringList& Lines, const QStringList& Other) {
  Lines = Other + Lines;
}

} // namespace StrConv
