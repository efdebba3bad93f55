// Source locations: equality, hash, file numbers, the location descriptor, and the services
// of the upper layers that the core reaches through SRCIF_SERVICES.

#include "core/srcloc.h"

#include <QStringList>

#include "core/log.h"
#include "core/msg.h"
#include "core/util.h"
#include "core/yfile.h"

namespace {

SRCIF_SERVICES _Services = {}; // installed by the upper layers; null entries not available

// The catalogue message of each status, by status value.
const MSG_ID _STATUS_MSGS[] = {
    MSG_INVALID_SRC_LOC,     // SRCLOC_STATUS_OK (not used)
    MSG_INVALID_SRC_LOC,     // SRCLOC_STATUS_NO_DESCRIPTOR
    MSG_INVALID_SOURCE_FILE, // SRCLOC_STATUS_BAD_FILE
    MSG_INVALID_LINE,        // SRCLOC_STATUS_BAD_LINE
    MSG_ADDR_NO_LINE_INFO,   // SRCLOC_STATUS_NO_ADDR_LINE
    MSG_SYMBOL_NO_LINE_INFO, // SRCLOC_STATUS_NO_SYM_LINE
};
static_assert(sizeof(_STATUS_MSGS) / sizeof(_STATUS_MSGS[0]) == SRCLOC_STATUS_NO_SYM_LINE + 1,
              "one message per status");

//
// Descriptor
//

// The value of a hexadecimal digit; 99 for any other character.
U32 _DigitValue(QChar c) {
  ushort u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return 99;
}

// An unsigned 32-bit number by C rules: "0x" hexadecimal, a leading 0 octal, else decimal.
// No sign, no white space; overflow is no number.
bool _ParseCNumber(const QString& Text, U32* pValue) {
  U32 Base = 10;
  qsizetype i = 0;
  if (Text.startsWith("0x", Qt::CaseInsensitive)) {
    Base = 16;
    i = 2;
  } else if (Text.startsWith('0') && Text.size() > 1) {
    Base = 8;
    i = 1;
  }
  if (i >= Text.size()) return false;
  U64 v = 0;
  for (; i < Text.size(); i++) {
    U32 Digit = _DigitValue(Text[i]);
    if (Digit >= Base) return false;
    v = v * Base + Digit;
    if (v > 0xFFFFFFFFu) return false;
  }
  *pValue = (U32)v;
  return true;
}

bool _IsDriveLetter(const QString& Part) {
  return Part.size() == 1 && Part[0].unicode() < 128 && Part[0].isLetter();
}

// The parts of a descriptor between single colons; "::" stays inside a part.
QStringList _SplitDescriptor(const QString& Text) {
  QStringList Parts = {QString()};
  for (qsizetype i = 0; i < Text.size(); i++) {
    if (Text[i] != ':') {
      Parts.last() += Text[i];
    } else if (i + 1 < Text.size() && Text[i + 1] == ':') {
      Parts.last() += "::";
      i++;
    } else {
      Parts.append(QString());
    }
  }
  return Parts;
}

// A number is taken as the file number itself; a path or file name is looked up by the
// symbol database when it is installed, else hashed.
U32 _FileNoOfPart(const QString& File) {
  U32 FileNo;
  if (_ParseCNumber(File, &FileNo)) return FileNo;
  if (_Services.pfFindFileNo) return _Services.pfFindFileNo(File);
  return CSrcLoc::CalcFileNo(File);
}

U32 _ParseColumn(const QStringList& Parts, int Index, const QString& Text) {
  U32 Column = 0;
  if (Index < Parts.size() && !_ParseCNumber(Parts[Index], &Column)) {
    LOG_Warning("invalid column number in source location descriptor: " + Text);
    Column = 0;
  }
  return Column;
}

// descriptor: file ':' line [':' column] — the file may begin with a drive letter and ':'.
// Sets *pStatus on a bad line or file; leaves it alone when the text is no descriptor.
CSrcLoc _ParseSrcLocDescriptor(const QString& Text, U32* pStatus) {
  QStringList Parts = _SplitDescriptor(Text.trimmed());
  QString File = Parts[0];
  int LineIndex = 1;
  U32 Line;
  if (Parts.size() > 1 && _IsDriveLetter(Parts[0]) && !_ParseCNumber(Parts[1], &Line)) {
    File += ":" + Parts[1];
    LineIndex = 2;
  }
  if (LineIndex >= Parts.size()) return CSrcLoc();
  if (!_ParseCNumber(Parts[LineIndex], &Line)) {
    *pStatus = SRCLOC_STATUS_BAD_LINE;
    return CSrcLoc();
  }
  U32 Column = _ParseColumn(Parts, LineIndex + 1, Text);
  U32 FileNo = _FileNoOfPart(File);
  if (FileNo == SRCLOC_NO_FILE) {
    *pStatus = SRCLOC_STATUS_BAD_FILE;
    return CSrcLoc();
  }
  return CSrcLoc(FileNo, Line, Column);
}

//
// Environment variables
//

bool _IsEnvNameChar(QChar c) {
  ushort u = c.unicode();
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// The name of a reference $(NAME), %NAME% or $NAME at Pos; *pEnd is behind the reference.
QString _EnvRefAt(const QString& Text, qsizetype Pos, qsizetype* pEnd) {
  QString Close;
  qsizetype i = Pos + 1;
  if (Text.mid(Pos, 2) == "$(") {
    Close = ")";
    i = Pos + 2;
  } else if (Text[Pos] == '%') {
    Close = "%";
  } else if (Text[Pos] != '$' || (i < Text.size() && Text[i].isDigit()))
    return QString();
  qsizetype Start = i;
  while (i < Text.size() && _IsEnvNameChar(Text[i]))
    i++;
  if (i == Start || (!Close.isEmpty() && Text.mid(i, 1) != Close)) return QString();
  *pEnd = i + Close.size();
  return Text.mid(Start, i - Start);
}

// References of set, non-empty variables replaced by their values; others stay.
QString _ExpandEnvVars(const QString& Text) {
  QString Out;
  for (qsizetype i = 0; i < Text.size();) {
    qsizetype End = i;
    QString Name = _EnvRefAt(Text, i, &End);
    QString Value = Name.isEmpty() ? QString() : qEnvironmentVariable(Name.toUtf8().constData());
    if (Value.isEmpty()) {
      Out += Text[i++];
    } else {
      Out += Value;
      i = End;
    }
  }
  return Out;
}

//
// Text offsets
//

// Where line Line (from 1) of the text starts; -1 when the text has fewer lines.
qsizetype _LineStart(const QString& Text, U32 Line) {
  if (Line == 0) return -1;
  qsizetype Start = 0;
  for (U32 i = 1; i < Line; i++) {
    const qsizetype Lf = Text.indexOf('\n', Start);
    if (Lf < 0) return -1;
    Start = Lf + 1;
  }
  return Start;
}

// The start of the location's line plus the column minus one; column 0 (the whole line) counts
// as column 1. Limited to the last character; -1 when the text has fewer lines.
I32 _TextOffset(const CSrcLoc& Loc, const QString& Text) {
  const qsizetype Start = _LineStart(Text, Loc.Line);
  if (Start < 0) return -1;
  I64 Offset = (I64)Start + (Loc.Column ? Loc.Column : 1) - 1;
  return (I32)qMin(Offset, (I64)Text.size() - 1);
}

// The location of a text read as a hexadecimal address; *pStatus 4 for an address without
// a location, left alone for a text that is no such number.
CSrcLoc _SrcLocFromAddrText(const QString& Text, U32* pStatus) {
  bool IsNumber = false;
  const U64 Addr = Text.toULongLong(&IsNumber, 16);
  if (!IsNumber) return CSrcLoc();
  const CSrcLoc Loc = _Services.pfAddrSrcLoc ? _Services.pfAddrSrcLoc(Addr) : CSrcLoc();
  if (!Loc.IsValid()) *pStatus = SRCLOC_STATUS_NO_ADDR_LINE;
  return Loc;
}

// The location of the symbol the text evaluates to; *pStatus 5 when it gives none.
CSrcLoc _SrcLocFromSymbol(const QString& Text, U32* pStatus) {
  const CSrcLoc Loc = _Services.pfSymbolSrcLoc ? _Services.pfSymbolSrcLoc(Text) : CSrcLoc();
  if (!Loc.IsValid()) *pStatus = SRCLOC_STATUS_NO_SYM_LINE;
  return Loc;
}

} // namespace

bool CSrcLoc::IsValid() const {
  return Line != 0 && FileNo != 0 && FileNo != SRCLOC_NO_FILE;
}

CSrcLoc CSrcLoc::FromText(const QString& Text, U32 Flags) {
  U32 Status = SRCLOC_STATUS_OK;
  CSrcLoc Loc = _ParseSrcLocDescriptor(Text, &Status);
  if (Loc.IsValid()) return Loc;
  if (Status != SRCLOC_STATUS_OK) return CSrcLoc(0, 0, 0, Status);
  U32 AddrStatus = SRCLOC_STATUS_OK, SymStatus = SRCLOC_STATUS_OK;
  const CSrcLoc AddrLoc = _SrcLocFromAddrText(Text, &AddrStatus);
  // A symbol wins over an address, so a function named like a hexadecimal number is found.
  if (Flags != 0) {
    const CSrcLoc SymLoc = _SrcLocFromSymbol(Text, &SymStatus);
    if (SymLoc.IsValid()) return SymLoc;
  }
  if (AddrLoc.IsValid()) return AddrLoc;
  Status = Flags != 0 ? SymStatus : AddrStatus;
  return CSrcLoc(0, 0, 0, Status ? Status : (U32)SRCLOC_STATUS_NO_DESCRIPTOR);
}

U32 CSrcLoc::CalcFileNo(const QString& Path) {
  QByteArray Utf8 = YFile::CleanPath(Path).toLower().toUtf8();
  return (U32)UTIL_HashStr(Utf8.constData());
}

QString CSrcLoc::GetFilePath() const {
  return _Services.pfGetFilePath ? _Services.pfGetFilePath(FileNo) : QString();
}

QString CSrcLoc::ToString() const {
  const QString Path = GetFilePath();
  if (Path.isEmpty()) return QString();
  const QString Name = YFile::GetFileName(Path);
  const bool Unique =
      _Services.pfCountFilesWithName != nullptr && _Services.pfCountFilesWithName(Name) == 1;
  QString Text = (Unique ? Name : Path) + QLatin1Char(':') + QString::number(Line);
  if (Column != 0) Text += QLatin1Char(':') + QString::number(Column);
  return Text;
}

QString CSrcLoc::AppendLineCol(const QString& Text) const {
  QString Out = Text + QLatin1Char(':') + QString::number(Line);
  if (Column != 0) Out += QLatin1Char(':') + QString::number(Column);
  return Out;
}

QString CSrcLoc::ToShortString() const {
  if (!IsValid()) return QString();
  const QString Path = GetFilePath();
  const qsizetype Sep = qMax(Path.lastIndexOf(QLatin1Char('/')), Path.lastIndexOf('\\'));
  return AppendLineCol(Path.mid(Sep + 1));
}

QString CSrcLoc::ToLongString() const {
  return IsValid() ? AppendLineCol(GetFilePath()) : QString();
}

QString CSrcLoc::ToNumString() const {
  return QStringLiteral("%1: %2: %3").arg(FileNo).arg(Line).arg(Column);
}

QString CSrcLoc::GetStatusText() const {
  if (Status < SRCLOC_STATUS_NO_DESCRIPTOR || Status > SRCLOC_STATUS_NO_SYM_LINE) return QString();
  char acBuf[256];
  return QString::fromUtf8(MSG_FormatPlain(_STATUS_MSGS[Status], acBuf, sizeof(acBuf)));
}

QString CSrcLoc::GetDocument(bool Register) const {
  return _Services.pfGetDocument ? _Services.pfGetDocument(FileNo, Register) : QString();
}

QString CSrcLoc::GetTextLine() const {
  const QString Text = GetDocument(true);
  const qsizetype Start = _LineStart(Text, Line);
  if (Start < 0) return QString();
  const qsizetype End = Text.indexOf(QLatin1Char('\n'), Start);
  return Text.mid(Start, End < 0 ? -1 : End - Start);
}

I32 CSrcLoc::GetTextOffset() const {
  return _TextOffset(*this, SRCIF_GetFileText(FileNo));
}

bool operator==(const CSrcLoc& a, const CSrcLoc& b) {
  return a.FileNo == b.FileNo && a.Line == b.Line;
}

size_t qHash(const CSrcLoc& Loc, size_t) noexcept {
  return (U32)((23u * 31u + Loc.FileNo) * 31u + Loc.Line);
}

void SRCIF_SetServices(const SRCIF_SERVICES* pServices) {
  _Services = pServices ? *pServices : SRCIF_SERVICES{};
}

QString SRCIF_ExpandPath(const QString& Path) {
  return _Services.pfExpandPath ? _Services.pfExpandPath(Path) : _ExpandEnvVars(Path);
}

QString SRCIF_GetFileText(U32 FileNo) {
  return _Services.pfGetDocument ? _Services.pfGetDocument(FileNo, false) : QString();
}
