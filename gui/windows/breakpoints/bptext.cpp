// Text helpers of the breakpoint records.
#include "gui/windows/breakpoints/bptext.h"

#include "core/coreif.h"

namespace {

const QChar QUOTE = QLatin1Char('"');

// The digit's value, -1 for another character.
int _HexDigit(QChar c) {
  const ushort u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

// Whether the decoded value needs the quoted form.
bool _NeedsEncoding(const QString& Value) {
  return Value.contains(QLatin1Char(',')) || Value.endsWith(QUOTE);
}

} // namespace

bool BPTEXT_ParseHex(const QString& Text, U32 MaxBits, U64* pValue) {
  QString t = Text.trimmed();
  if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) t.remove(0, 2);
  if (t.isEmpty() || t.size() > 16) return false;
  U64 v = 0;
  for (QChar c : t) {
    const int d = _HexDigit(c);
    if (d < 0) return false;
    v = (v << 4) | (U64)d;
  }
  if (MaxBits < 64 && (v >> MaxBits) != 0) return false;
  *pValue = v;
  return true;
}

bool BPTEXT_FitsCoreAddr(U64 Addr) {
  const U32 Size = Core::Info.CodeAddrSize;
  return Size == 0 || Size >= 8 || (Addr >> (8 * Size)) == 0;
}

QString BPTEXT_EncodeValue(const QString& Value, const QString& Normal) {
  if (!_NeedsEncoding(Value)) return Normal;
  QString Inner = Value;
  Inner.replace(QUOTE, QStringLiteral("\"\""));
  return QUOTE + Inner + QUOTE;
}

// An encoded text is a quoted text whose inner quotes all come in pairs, and whose value needs
// the encoding: no text of the normal form is one (its value has no comma and no trailing
// quote, and its quotes are the value's own).
bool BPTEXT_DecodeValue(const QString& Text, QString* pDecoded) {
  if (Text.size() < 2 || !Text.startsWith(QUOTE) || !Text.endsWith(QUOTE)) return false;
  QString Value;
  for (int i = 1; i < Text.size() - 1; i++) {
    if (Text[i] == QUOTE) {
      if (i + 1 >= Text.size() - 1 || Text[i + 1] != QUOTE) return false;
      i++;
    }
    Value += Text[i];
  }
  if (!_NeedsEncoding(Value)) return false;
  *pDecoded = Value;
  return true;
}

// A part whose value opens an encoded text takes the following parts while the joined value
// becomes one; a part that never closes stays alone, as every comma splits without encoding.
QStringList BPTEXT_SplitLine(const QString& Line) {
  const QStringList Parts = Line.split(QLatin1Char(','), Qt::KeepEmptyParts);
  QStringList Result;
  for (int i = 0; i < Parts.size(); i++) {
    const BPTEXT_ITEM First = BPTEXT_SplitItem(Parts[i], true);
    int End = i;
    if (First.Value.startsWith(QUOTE) && First.Value.count(QUOTE) % 2 == 1) {
      QString Joined = Parts[i];
      QString Decoded;
      for (int j = i + 1; j < Parts.size(); j++) {
        Joined += QLatin1Char(',') + Parts[j];
        if (BPTEXT_DecodeValue(BPTEXT_SplitItem(Joined, true).Value, &Decoded)) {
          End = j;
          break;
        }
      }
    }
    QStringList Taken = Parts.mid(i, End - i + 1);
    Result.append(Taken.join(QLatin1Char(',')));
    i = End;
  }
  return Result;
}

BPTEXT_ITEM BPTEXT_SplitItem(const QString& Part, bool KeepAfterSecondEqual) {
  BPTEXT_ITEM Item{QString(), QString(), false};
  const int Eq = Part.indexOf(QLatin1Char('='));
  if (Eq < 0) {
    Item.Key = Part.trimmed();
    return Item;
  }
  Item.HasEqual = true;
  Item.Key = Part.left(Eq).trimmed();
  QString Value = Part.mid(Eq + 1);
  if (!KeepAfterSecondEqual) {
    const int Eq2 = Value.indexOf(QLatin1Char('='));
    if (Eq2 >= 0) Value.truncate(Eq2);
  }
  Item.Value = Value.trimmed();
  return Item;
}

QByteArray BPTEXT_CutUtf8(const QString& Text, int MaxBytes) {
  QByteArray Bytes = Text.toUtf8();
  if (Bytes.size() <= MaxBytes) return Bytes;
  int n = MaxBytes;
  // Back up over continuation bytes to the start of the character that does not fit.
  while (n > 0 && ((U8)Bytes[n] & 0xC0) == 0x80)
    n--;
  Bytes.truncate(n);
  return Bytes;
}
