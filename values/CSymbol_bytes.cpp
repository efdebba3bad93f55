// Symbol value bytes: reads through the target data cache, stored bytes, character texts,
// the bytes read as numbers, and a typed text turned into the bytes to write.
#include <cstring>

#include "core/cursor.h"
#include "core/log.h"
#include "core/msg.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/CDeviceDataManager.h"
#include "elf/dwarf/dwarf_codes.h"
#include "symbols/symdb.h"
#include "values/CSymbol.h"
#include "values/CSymbol_priv.h"

namespace {

enum : U32 {
  MAX_TEXT_LEN = 100000, // the largest string display limit
};

// The number readers turn a one-byte value of this base type into 0 or 1.
enum { BASE_TYPE_BOOL = 14 };

// Catalogue messages of typed texts.

bool _IsAggregate(U32 Kind) {
  return Kind == TYPE_KIND_ARRAY || Kind == TYPE_KIND_STRUCT || Kind == TYPE_KIND_UNION;
}

// A constant location that gives fewer bytes than the value has: the rest are unavailable.
bool _ShortConstant(const ELF_SYM_LOC& L, U64 Size) {
  const ELF_LOC_PIECE& p = L.aPieces[0];
  // A constant of 2 bytes for a 4-byte value is short. A piece size of 0 gives no length to
  // compare and does not count as short.
  return L.NumPieces == 1 && p.Kind == LOC_CONST && p.Size != 0 && p.Size < Size && Size <= 8;
}

U64 _LoadLE(const QByteArray& b, U32 n) {
  // There is no length check here: callers must first make sure that b holds at least n bytes.
  return CURSOR_Load(reinterpret_cast<const U8*>(b.constData()), n, false);
}

QByteArray _U64Bytes(U64 v) {
  // The constructor copies the 8 bytes, so the result outlives the parameter v. The length is 8
  // whatever the size of the symbol.
  return QByteArray(reinterpret_cast<const char*>(&v), 8);
}

void _LogMsg(MSG_ID Id, bool Error, const QString& a, const QString& b = QString()) {
  char ac[512];
  const QByteArray A = a.toUtf8(), B = b.toUtf8();
  const QString Text =
      QString::fromUtf8(MSG_FormatPlain(Id, ac, sizeof(ac), A.constData(), B.constData()));
  if (Error) {
    LOG_Error(Text);
  } else {
    LOG_Warning(Text);
  }
}

} // namespace

const QByteArray& CSymbol::_Bytes() const {
  // Stored bytes win over the constant's own; the constant serves only while Value is empty.
  return Value.isEmpty() ? ConstBytes : Value;
}

bool CSymbol::_IsFuncSym() const {
  // For a function the number readers take 8 bytes instead of ByteSize, and SetData keeps the
  // length it is given.
  return Kind == DW_TAG_subprogram || (hSym != 0 && ELF_IsFunc(hSym));
}

bool CSymbol::IsConstant() const {
  if (!ConstBytes.isEmpty()) return true;
  return Loc.NumPieces > 0 && Loc.aPieces[0].Kind == LOC_CONST && !ELF_LocIsMixed(Loc);
}

bool CSymbol::HasValue() const {
  if (SymTag != DW_TAG_constant && !IsConstant() && !HasDataLocation()) return false;
  // An array counts as having a value through its preview text, or through constant bytes when
  // there is no preview.
  if (Kind == TYPE_KIND_ARRAY) return !(TextPreview.isEmpty() ? ConstBytes : TextPreview).isEmpty();
  if (Kind == TYPE_KIND_CLASS || Kind == TYPE_KIND_STRUCT || Kind == TYPE_KIND_UNION ||
      Kind == DW_TAG_subprogram)
    return false;
  return ByteSize >= 1 && ByteSize <= 8 && (U64)_Bytes().size() >= ByteSize;
}

QByteArray CSymbol::ReadData() const {
  // Constants are answered from ConstBytes without reading the target. One that is too short gives
  // nothing rather than a partly filled value.
  if (SymTag == DW_TAG_constant || IsConstant())
    return _ShortConstant(Loc, ByteSize) ? QByteArray() : ConstBytes;
  // An array's data is its own address as 8 bytes, given only while no bytes are stored in Value.
  if (Kind == TYPE_KIND_ARRAY) return Value.isEmpty() ? _U64Bytes(GetAddress()) : QByteArray();
  const U32 n = (U32)ByteSize;
  if (n == 0 || n > 8 || Kind == TYPE_KIND_CLASS || Kind == TYPE_KIND_STRUCT) return {};
  const ELF_SYM_LOC L = GetDataLocation();
  if (L.NumPieces == 0 || !ELF_LocIsFrameIndependent(L) || _ShortConstant(L, n)) return {};
  U8 ab[8] = {};
  // A failed read is no value, also without a target: zeros would read as data.
  if (CDeviceDataManager::GetInstance()->ReadSymData(L, n, nullptr, ab) != 0) return {};
  return QByteArray(reinterpret_cast<const char*>(ab), (int)n);
}

QByteArray CSymbol::ReadTextData() const {
  // All ones marks "no address". Kinds that match neither branch below keep it and end with an
  // empty result.
  U64 Addr = ~0ull;
  if (Kind == TYPE_KIND_POINTER) {
    bool Ok = false;
    // For a pointer the text is at the address it holds, so its value must already be stored;
    // arrays and single bytes use their own address.
    Addr = GetValueU64(&Ok, true);
    if (!Ok) return {};
  } else if (Kind == TYPE_KIND_ARRAY || ByteSize == 1) {
    Addr = GetAddress();
  }
  const I64 Limit = SYSVAR_GetInt(PREF_MAX_STRING_LEN);
  // The setting is clamped: -5 becomes 0, which reads nothing, and 250000 becomes 100000.
  const U32 n = (U32)qBound<I64>(0, Limit, MAX_TEXT_LEN);
  if (Addr == ~0ull || n == 0) return {};
  const U32 Flags = CDevice::GetDeferredMemAccFlags(false);
  QByteArray Data(n, 0);
  // Each status starts as 1, so a byte that the read leaves unmarked counts as unreadable.
  QByteArray Status(n, 1);
  const I32 r = CDeviceDataManager::GetInstance()->ReadMem(Addr, nullptr, n, 0, 0, Flags,
                                                           reinterpret_cast<U8*>(Data.data()),
                                                           reinterpret_cast<U8*>(Status.data()));
  if (r < 0) return {};
  // The text ends where memory stops being readable.
  for (U32 i = 0; i < n; ++i) {
    // With statuses 0, 0, 1 the result is the first two bytes. Zero bytes in the data do not end
    // it here.
    if (Status[(int)i] != 0) return Data.left((int)i);
  }
  return Data;
}

QString _SymEscapedText(const QByteArray& Bytes) {
  QString Text = StrConv::BytesToEscapedStr(Bytes);
  // Line breaks and tabs become visible escapes, which keeps the text on one line.
  Text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
  Text.replace(QLatin1Char('\r'), QLatin1String("\\r"));
  Text.replace(QLatin1Char('\t'), QLatin1String("\\t"));
  return Text;
}

// An array whose first byte is zero has no text before it: its bytes are shown escaped, all
// of them but one terminating zero, so that the value does not look empty or unreadable.
QString _SymZeroLedText(const QByteArray& Raw, U64 ByteSize) {
  const bool Whole = (U64)Raw.size() >= ByteSize;
  QByteArray Bytes = Raw.left((int)qMin<U64>((U64)Raw.size(), ByteSize));
  // Only one zero goes: the four bytes 0, 'a', 0, 0 become 0, 'a', 0 and show as \000a\000. Data
  // cut short by the limit keeps its last zero, since that is not the array's end.
  if (Whole && Bytes.endsWith('\0')) Bytes.chop(1);
  QStringList Pieces;
  // Splitting at the zeros means the escaping never meets one; the join puts them back as \000.
  for (const QByteArray& Piece : Bytes.split('\0'))
    Pieces << _SymEscapedText(Piece);
  return Pieces.join(QLatin1String("\\000")) + (Whole ? QString() : QStringLiteral("..."));
}

void CSymbol::SetTextData(const QByteArray& Raw) {
  if (Raw.isEmpty()) {
    TextPreview.clear();
    return;
  }
  if (Kind == TYPE_KIND_ARRAY && Raw[0] == '\0' && ByteSize > 1) {
    TextPreview = _SymZeroLedText(Raw, ByteSize).toUtf8();
    return;
  }
  QString Text = _SymEscapedText(Raw);
  // No zero byte means that the end of the text was not reached, which the dots show.
  if (!Raw.contains('\0')) Text += QLatin1String("...");
  TextPreview = Text.toUtf8();
}

bool CSymbol::SetData(const QByteArray& Bytes) {
  if (_IsAggregate(Kind)) {
    const bool Changed = Bytes != Value;
    // Building from pointer and length forces a copy, so Value does not share the caller's buffer.
    // Aggregates may be longer than 8 bytes.
    Value = QByteArray(Bytes.constData(), Bytes.size());
    return Changed;
  }
  if (Bytes.size() > 8) return false;
  QByteArray b(Bytes.constData(), Bytes.size());
  // Bytes are fitted to the symbol: for a size of 4, the bytes 34 12 are padded to 34 12 00 00 and
  // 8 bytes are cut to the first 4.
  if (!b.isEmpty() && !_IsFuncSym() && (U64)b.size() != ByteSize) {
    b = b.left((int)ByteSize);
    if ((U64)b.size() < ByteSize) b.append(QByteArray((int)(ByteSize - (U64)b.size()), 0));
  }
  const bool Changed = b != Value;
  Value = b;
  // A changed value makes the old text stale. Set the data before the text, or this line clears
  // the new preview.
  if (Changed) TextPreview.clear();
  return Changed;
}

void CSymbol::ClearValues() {
  SetData(QByteArray());
  // SetData leaves the preview alone for aggregates and for unchanged bytes, so it is cleared
  // separately.
  SetTextData(QByteArray());
  for (int i : GetChildIndices())
    FindChild(i)->ClearValues();
  for (auto& Entry : FlatElems)
    Entry.second->ClearValues();
}

U64 CSymbol::GetValueU64(bool* pOk, bool ExtractBitField) const {
  if (Kind == TYPE_KIND_ARRAY) {
    if (pOk) *pOk = true;
    return GetAddress();
  }
  if (pOk) *pOk = false;
  const U32 n = _IsFuncSym() ? 8 : (U32)ByteSize;
  const QByteArray& b = _Bytes();
  // Only sizes 1, 2, 4 and 8 with enough bytes give a number; otherwise the result is 0 and *pOk
  // stays false.
  if ((U32)b.size() < n || (n != 1 && n != 2 && n != 4 && n != 8)) return 0;
  U64 v = _LoadLE(b, n);
  if (n == 1 && Type.BaseType == BASE_TYPE_BOOL && BitSize == 0) v = v != 0;
  if (ExtractBitField && BitSize != 0 && v != 0) {
    // A width of 64 becomes 0 here and skips the mask, as shifting a 64-bit number by 64 is
    // undefined.
    const U32 Width = (U32)(BitSize % 64);
    // For 0xB4 with offset 2 and size 3, the shift gives 0x2D and the mask 5. If the type is
    // signed, the top bit of 5 is set and the result is -3.
    v >>= BitOffset % 64;
    if (Width != 0) {
      v &= (1ull << Width) - 1;
      // A signed field keeps its sign, as the bits of a narrower signed type would.
      if (Type.IsSigned && (v >> (Width - 1)) != 0) v |= ~0ull << Width;
    }
  }
  if (pOk) *pOk = true;
  return v;
}

I64 CSymbol::GetValueI64(bool* pOk) const {
  if (Kind == TYPE_KIND_ARRAY) return (I64)GetAddress();
  // A bit field's value is the field, sign-extended from its own width.
  if (BitSize != 0) return (I64)GetValueU64(pOk, true);
  if (pOk) *pOk = false;
  const U32 n = _IsFuncSym() ? 8 : (U32)ByteSize;
  const QByteArray& b = _Bytes();
  if ((U32)b.size() < n || (n != 1 && n != 2 && n != 4 && n != 8)) return 0;
  U64 v = _LoadLE(b, n);
  if (n == 1 && Type.BaseType == BASE_TYPE_BOOL) v = v != 0;
  // A signed byte 0xFE has its top bit set and becomes -2. Eight-byte values are left out because
  // the shift by 64 would be undefined.
  if (n < 8 && Type.IsSigned && (v >> (8 * n - 1)) != 0) v |= ~0ull << (8 * n);
  if (pOk) *pOk = true;
  return (I64)v;
}

double CSymbol::GetValueDouble(bool* pOk) const {
  if (Kind == TYPE_KIND_ARRAY) return (double)GetAddress();
  const U32 n = (U32)ByteSize;
  const QByteArray& b = _Bytes();
  if (n < 4 || (U32)b.size() < n) {
    if (pOk) *pOk = false;
    return 0;
  }
  if (pOk) *pOk = true;
  if (n >= 8) {
    double d;
    memcpy(&d, b.constData(), 8);
    return d;
  }
  float f;
  // Copying avoids reading a float through a pointer that may not be aligned for it.
  memcpy(&f, b.constData(), 4);
  return f;
}

// An empty result means that there is nothing to write, and the reason has been logged. *pIsText
// is true only when the bytes are characters rather than a converted value.
QByteArray CSymbol::TextToValueBytes(const QString& Text, int Format, bool* pIsText) const {
  if (pIsText) *pIsText = false;
  if (IsComputed()) {
    LOG_Error(QStringLiteral("Cannot update %1: its value is computed, not stored").arg(Name));
    return {};
  }
  bool Ok = false;
  const U64 Current = BitSize != 0 ? GetValueU64(&Ok, false) : 0;
  if (BitSize != 0 && Ok) {
    bool NumOk = false;
    const U64 n = (U64)StrConv::StrToInt(Text, 0, &NumOk);
    if (!NumOk) {
      _LogMsg(MSG_INVALID_INPUT, true, Text, Name);
      return {};
    }
    const U64 Mask = BitSize >= 64 ? ~0ull : (1ull << BitSize) - 1;
    const U32 Shift = (U32)(BitOffset % 64);
    // Only the field's bits change: with 0xFF stored, offset 2, size 3 and 1 typed, 0xFF becomes
    // 0xE3 and then 0xE7. A typed number too large for the field loses its high bits.
    return _U64Bytes((Current & ~(Mask << Shift)) | ((n & Mask) << Shift));
  }
  if (hSym != 0 && ELF_IsFuncPointer(hSym)) return _FuncPointerBytes(Text);
  // Conversion to a value comes first; the input is taken as characters only if that fails and the
  // symbol is shown as text.
  const QByteArray b = StrConv::StrToValue(Text, FileClass, _NumberCode(), Format);
  if (!b.isEmpty()) return b;
  if (ShowAsText()) {
    if (pIsText) *pIsText = true;
    return Text.toLatin1();
  }
  _LogMsg(MSG_INVALID_INPUT, true, Text, Name);
  return {};
}

QByteArray CSymbol::_FuncPointerBytes(const QString& Text) const {
  QSymList Candidates;
  const QByteArray Number = StrConv::StrToValue(Text, FileClass, GetValueKindCode(), 16);
  if (!Number.isEmpty()) {
    U64 Addr = 0;
    // Addr starts at 0, so a number of fewer than 8 bytes leaves the rest zero.
    memcpy(&Addr, Number.constData(), qMin<size_t>(8, (size_t)Number.size()));
    const ELF_SYM_HANDLE Func = ELF_GetFuncAtAddr(Addr, true);
    if (Func != 0) Candidates.append(Func);
  } else {
    Candidates = ELF_FindSymsByName(Text, true, false, false, false, false);
  }
  // A number in no function names nothing the pointer could hold: an unknown symbol too.
  if (Candidates.isEmpty()) {
    _LogMsg(MSG_UPDATE_UNKNOWN_SYMBOL, false, Name, Text);
    return {};
  }
  const ELF_SYM_HANDLE Ptr = ELF_GetSymType(hSym, true);
  const ELF_SYM_HANDLE FuncType = ELF_GetSymType(Ptr, false);
  const QString Params = ELF_GetFuncParamsText(FuncType);
  const QString Ret = ELF_GetSymName(ELF_GetSymTypeHandle(FuncType));
  for (ELF_SYM_HANDLE c : Candidates) {
    if (!ELF_IsFunc(c) || ELF_IsElfSymHandle(c)) continue;
    const ELF_SYM_HANDLE CRet = ELF_GetSymTypeHandle(c);
    // Signatures are compared as parameter text and return type name, and the first match wins.
    // What is written is the function's address, even if the typed number pointed inside it.
    if (ELF_GetFuncParamsText(c) == Params && ELF_GetSymName(CRet) == Ret)
      return _U64Bytes(ELF_GetSymAddr(c, false));
  }
  // A mismatch is only a warning: the first candidate's address is still returned for writing.
  _LogMsg(MSG_TYPE_MISMATCH, false, Name);
  return _U64Bytes(ELF_GetSymAddr(Candidates.first(), false));
}
