// Symbol value texts: the value in a display format with pointer targets' names, enumerator
// names and character previews; array and structure summaries; type, size and tool tip.
#include <climits>

#include "core/coreif.h"
#include "core/coreplugin.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "elf/elfp_handle.h"
#include "symbols/symdb.h"
#include "values/CSymbol.h"
#include "values/CSymbol_priv.h"
#include "values/symtip.h"

namespace {

enum { FORMAT_DEFAULT = 0, FORMAT_BIN = 2, FORMAT_CHAR = 8, FORMAT_DEC = 10, FORMAT_HEX = 16 };
enum { KIND_CODE_POINTER = 15, KIND_CODE_ENUM = 16 };
enum { MAX_TITLE_LEN = 40 }; // longer expressions give the tool tip the name as title

const char* const UNREADABLE_TEXT = "could not be read";
const char* const OPTIMIZED_OUT_TEXT = "<optimized out>"; // a part the compiler left out

// Show-as-text preferences by base type: scalar, then single pointer or one-dimensional array.
// clang-format off
#define SYM_TEXT_PREF_TABLE(X)                                            \
  X(1, PREF_SHOW_CHAR_TEXT,  PREF_SHOW_CHAR_PTR_TEXT)  /* char */           \
  X(2, PREF_SHOW_CHAR_TEXT,  PREF_SHOW_CHAR_PTR_TEXT)  /* unsigned char */  \
  X(3, PREF_SHOW_SHORT_TEXT, PREF_SHOW_SHORT_PTR_TEXT) /* short */          \
  X(4, PREF_SHOW_SHORT_TEXT, PREF_SHOW_SHORT_PTR_TEXT) /* unsigned short */ \
  X(5, PREF_SHOW_INT_TEXT,   PREF_SHOW_INT_PTR_TEXT)   /* int */            \
  X(6, PREF_SHOW_INT_TEXT,   PREF_SHOW_INT_PTR_TEXT)   /* unsigned int */
// clang-format on
struct TEXT_PREF {
  U32 BaseType;      // base-type code
  SYSVAR_ID Scalar;  // preference for a scalar
  SYSVAR_ID Pointer; // preference for a single pointer or one-dimensional array
};
#define SYM_TEXT_PREF_ROW(Base, Scalar, Pointer) {Base, Scalar, Pointer},
const TEXT_PREF _aTextPref[] = {SYM_TEXT_PREF_TABLE(SYM_TEXT_PREF_ROW)};
#undef SYM_TEXT_PREF_ROW

U32 _AddrDigits() {
  return Core::Info.DefaultAddrSize * 2;
}

bool _IsHiddenName(const QString& s) {
  return s.isEmpty() || s[0] == QLatin1Char('$') || s[0] == QLatin1Char('.') ||
         s[0] == QLatin1Char('?');
}

QString _RawName(ELF_SYM_HANDLE h) {
  const QString s = ELF_GetSymRawName(h);
  return _IsHiddenName(s) ? QString() : s;
}

QString _Quoted(const QByteArray& Preview) {
  return StrConv::AddQuotes(QString::fromUtf8(Preview));
}

} // namespace

int CSymbol::GetValueKindCode() const {
  const QString Last = Type.Declarators.isEmpty() ? QString() : Type.Declarators.last();
  if (Last == QLatin1String("*") || Last == QLatin1String("&") || Last == QLatin1String("[") ||
      Kind == TYPE_KIND_POINTER || Kind == TYPE_KIND_REFERENCE)
    return KIND_CODE_POINTER;
  if (Type.IsEnum()) return KIND_CODE_ENUM;
  return Type.BaseType != 0 && Type.Declarators.isEmpty() ? (int)Type.BaseType : 0;
}

bool CSymbol::ShowAsText() const {
  const QStringList& d = Type.Declarators;
  const bool Scalar = d.isEmpty();
  const bool Single =
      d.size() == 1 && (d.first() == QLatin1String("*") || d.first() == QLatin1String("["));
  if (!Scalar && !Single) return false;
  for (const TEXT_PREF& p : _aTextPref) {
    if (p.BaseType == Type.BaseType) return SYSVAR_GetInt(Scalar ? p.Scalar : p.Pointer) != 0;
  }
  return false;
}

QByteArray CSymbol::_Preview() const {
  return TextPreview.isEmpty() ? ConstBytes : TextPreview;
}

int CSymbol::_NumberCode() const {
  const int Code = GetValueKindCode();
  if (Code != KIND_CODE_ENUM) return Code;
  // Enumerations take the bytes their type has, not one size for all: the integer type of
  // that size, signed when the type or a negative enumerator says so.
  const bool Signed = Type.IsSigned || (!EnumNames.isEmpty() && EnumNames.firstKey() < 0);
  switch (ByteSize) {
  case 1:
    return Signed ? CORE_BT_CHAR : CORE_BT_UCHAR;
  case 2:
    return Signed ? CORE_BT_SHORT : CORE_BT_USHORT;
  case 4:
    return Signed ? CORE_BT_INT : CORE_BT_UINT;
  case 8:
    return Signed ? CORE_BT_LONGLONG : CORE_BT_ULONGLONG;
  default:
    return Code;
  }
}

QString CSymbol::_FormatValue(U64 V, int Format, int Digits, bool Prefix, bool Group) const {
  // Hexadecimal and binary texts of a bit field show its own bits.
  if (BitSize != 0 && BitSize < 64 && (Format == FORMAT_HEX || Format == FORMAT_BIN))
    V &= (1ull << BitSize) - 1;
  // A signed char on a target whose plain char is unsigned: its decimal text from the
  // sign-extended byte, which no one-byte base code would give.
  if ((Format == FORMAT_DEC || Format == FORMAT_DEFAULT) && Type.IsSigned && BitSize == 0 &&
      _NumberCode() == CORE_BT_CHAR) {
    const I64 Signed = (I8)(U8)V;
    return StrConv::ValueToStr(reinterpret_cast<const U8*>(&Signed), FileClass, CORE_BT_LONGLONG,
                               FORMAT_DEC, Digits, Prefix, Group);
  }
  return StrConv::ValueToStr(reinterpret_cast<const U8*>(&V), FileClass, _NumberCode(), Format,
                             Digits, Prefix, Group);
}

QString CSymbol::_FormatAddr(U64 V, bool Prefix, bool Group) const {
  return StrConv::HexToStr(V, _AddrDigits(), Prefix, Group, false);
}

// The lowest byte in single quotes, escaped as the text previews are ('\226', '\n'); zero as
// '\0'.
QString CSymbol::_CharText(U64 V, bool) const {
  const char Byte = (char)(U8)V;
  const QString Text = Byte == 0 ? QStringLiteral("\\0") : _SymEscapedText(QByteArray(1, Byte));
  return QLatin1Char('\'') + Text + QLatin1Char('\'');
}

U64 CSymbol::_DisplayValue(bool* pOk) const {
  const U64 V = GetValueU64(pOk, true);
  // An enumeration of a signed underlying type keeps the sign of its narrower bytes.
  if (!*pOk || !Type.IsEnum() || BitSize != 0 || ByteSize == 0 || ByteSize >= 8) return V;
  const U32 Bits = (U32)ByteSize * 8;
  const U64 Extended = (V >> (Bits - 1)) != 0 ? V | (~0ull << Bits) : V;
  return Type.IsSigned || EnumNames.contains((I64)Extended) ? Extended : V;
}

QString CSymbol::GetValueText(int Format, bool Prefix, bool WithText, bool Group,
                              bool WithNames) const {
  if (!HasValue()) return {};
  if (Kind == TYPE_KIND_ARRAY) {
    return ShowAsText() && !_Preview().isEmpty() ? _Quoted(_Preview()) : QString();
  }
  bool Ok = false;
  U64 V = _DisplayValue(&Ok);
  if (!Ok) return {};
  QString Text;
  if (WithNames && hSym != 0 && ELF_IsFuncPointer(hSym)) {
    // The function is found at the instruction address; the text keeps the address the
    // pointer holds, mode bit (Thumb) included, as it lies in memory.
    const U64 Align = Core::InstAlignment;
    const U64 Code = V == ~0ull ? V : V - V % Align;
    if (Code == ~0ull || Code >= Align) {
      const ELF_SYM_HANDLE Func = ELF_GetFuncAtAddr(Code, false);
      const QString FuncName = Func != 0 ? _RawName(Func) : QString();
      if (!FuncName.isEmpty())
        return FuncName + QLatin1String(" (") + _FormatAddr(V, Prefix, Group) + QLatin1Char(')');
    }
  } else if (WithNames && Kind == TYPE_KIND_POINTER && V != 0) {
    const QSymList At = ELF_FindSymsByAddr(V, true, true, true);
    const QString SymName = At.isEmpty() ? QString() : _RawName(At.first());
    if (!SymName.isEmpty())
      Text = SymName + QLatin1String(" (") + _FormatAddr(V, Prefix, Group) + QLatin1Char(')');
  }
  if (Text.isEmpty()) {
    if (Format == FORMAT_CHAR) {
      Text = !_Preview().isEmpty() ? _Quoted(_Preview()) : _CharText(V, Group);
    } else {
      Text = _FormatValue(V, Format, 0, Prefix, Group);
    }
    const auto It = EnumNames.constFind((I64)V);
    if (It != EnumNames.constEnd())
      return It.value() + QLatin1String(" (") + Text + QLatin1Char(')');
  }
  if (ShowAsText() && WithText && Format != FORMAT_CHAR) {
    // A pointer's own value is an address, never a character: without a preview it shows
    // nothing more.
    if (!_Preview().isEmpty()) {
      Text += QLatin1Char(' ') + _Quoted(_Preview());
    } else if (Kind != TYPE_KIND_POINTER) {
      Text += QLatin1String(" (") + _CharText(V, Group) + QLatin1Char(')');
    }
  }
  return Text;
}

QString CSymbol::GetPlainValueText(int Format) const {
  if (!HasValue()) return {};
  if (Kind == TYPE_KIND_ARRAY) return ShowAsText() ? QString::fromUtf8(_Preview()) : QString();
  bool Ok = false;
  const U64 V = _DisplayValue(&Ok);
  if (!Ok) return {};
  if (hSym != 0 && ELF_IsFuncPointer(hSym)) {
    const ELF_SYM_HANDLE Func =
        V == ~0ull || V >= Core::InstAlignment ? ELF_GetFuncAtAddr(V, false) : 0;
    return Func != 0 ? _RawName(Func) : QString();
  }
  if (Kind == TYPE_KIND_POINTER) {
    if (ShowAsText() && !_Preview().isEmpty()) return QString::fromUtf8(_Preview());
    return _FormatAddr(V, false, false);
  }
  if (Format == FORMAT_CHAR) {
    return !_Preview().isEmpty() ? QString::fromUtf8(_Preview()) : _CharText(V, false);
  }
  return _FormatValue(V, Format, 0, true, false);
}

QString CSymbol::GetSummaryText(CSymbol& S, int Format, int Max) {
  if (S.Kind == TYPE_KIND_ARRAY) {
    if (S.GetChild(0, true).ByteSize > 8) return {};
    QString Text;
    bool First = true;
    for (U32 i = 0; i < S.NumMembers + S.NumBases; ++i) {
      CSymbol& Child = S.GetChild((int)i, true);
      Child.SetData(Child.ReadData());
      QString Item = Child.GetValueText(Format, false, false, false, false);
      if (Item.isEmpty() && Child.IsOptimizedOut()) Item = QLatin1String(OPTIMIZED_OUT_TEXT);
      if (Item.isEmpty()) continue;
      if (!First) Text += QLatin1String(", ");
      First = false;
      if ((I64)i >= Max || !SYMTIP_FitsWidth(Text + Item)) {
        Text += QLatin1String("...");
        break;
      }
      Text += Item;
    }
    return Text.isEmpty() ? Text : QLatin1Char('[') + Text + QLatin1Char(']');
  }
  if (S.Kind == TYPE_KIND_STRUCT) {
    const U32 n = (U32)qMin<I64>(S.NumMembers + S.NumBases, Max < 0 ? 0 : Max);
    S.SetData(S.ReadData());
    QString Text;
    for (U32 i = 0; i < n; ++i) {
      CSymbol& Child = S.GetChild((int)i, true);
      const QString Item = Child.Kind == TYPE_KIND_STRUCT ? QStringLiteral("{struct}")
                                                          : GetSummaryText(Child, Format, 4);
      if (i > 0) Text += QLatin1String(", ");
      if (!SYMTIP_FitsWidth(Text)) {
        Text += QLatin1String("...");
        break;
      }
      const QString Shown = !Item.isEmpty()          ? Item
                            : Child.IsOptimizedOut() ? QLatin1String(OPTIMIZED_OUT_TEXT)
                                                     : QStringLiteral("?");
      Text += Child.GetName() + QLatin1String(" = ") + Shown;
    }
    return Text.isEmpty() ? Text : QLatin1Char('{') + Text + QLatin1Char('}');
  }
  S.SetData(S.ReadData());
  return S.GetValueText(Format, false, false, false, false);
}

QVariant CSymbol::FillToolTip(bool WithScope) {
  SYMTIP Tip;
  const QString Expression = GetExpression();
  Tip.Title = Expression.size() > MAX_TITLE_LEN ? GetName() : Expression;
  const auto Add = [&Tip](const char* sKey, const QString& Text) {
    if (Text.isEmpty()) return;
    Tip.Keys << QLatin1String(sKey);
    Tip.Values << Text;
  };
  if (Kind == TYPE_KIND_ARRAY || Kind == TYPE_KIND_STRUCT || Kind == TYPE_KIND_ENUM) {
    Add("Value", GetSummaryText(*this, FORMAT_DEFAULT, INT_MAX));
  } else {
    Add("Dec", GetSummaryText(*this, FORMAT_DEC, INT_MAX));
    Add("Hex", GetSummaryText(*this, FORMAT_HEX, INT_MAX));
  }
  // A symbol with a place whose bytes could not be read says so instead of showing nothing.
  if (Tip.Keys.isEmpty() && Kind != TYPE_KIND_UNION && HasDataLocation() && !HasValue())
    Add("Value", QLatin1String(UNREADABLE_TEXT));
  if (ShowAsText()) {
    if (Kind == TYPE_KIND_BASE) {
      Add("Character",
          StrConv::RemoveControlChars(GetValueText(FORMAT_CHAR, true, true, true, true)));
    } else if (Kind == TYPE_KIND_POINTER || Kind == TYPE_KIND_ARRAY) {
      QByteArray Preview = TextPreview;
      if (Preview.isEmpty()) {
        CSymbol Scratch(*this);
        Scratch.SetTextData(Scratch.ReadTextData());
        Preview = Scratch.TextPreview;
      }
      if (!Preview.isEmpty()) Add("Text", _Quoted(Preview));
    }
  }
  Add("Location", GetLocationText(true, false));
  Add("Size", GetSizeText(true, true));
  Add("Type", GetTypeName());
  if (WithScope) Add("Scope", GetScopeName());
  SYMTIP_Show(Tip);
  return QVariant(QString());
}

QString CSymbol::GetTypeName() const {
  QString Text = Type.GetTypeName();
  if (BitSize != 0) Text += StrConv::BitRangeToStr((U32)BitOffset, (U32)BitSize);
  return Text;
}

QString CSymbol::GetSizeText(bool WithUnit, bool Group) const {
  if (BitSize != 0)
    return QString::number(BitSize) + (WithUnit ? QLatin1String(" Bit") : QLatin1String(""));
  return StrConv::U64ToStr(ByteSize, Group) +
         (WithUnit ? QLatin1String(" Bytes") : QLatin1String(""));
}

QString CSymbol::GetEnumName(I64 EnumValue) const {
  return EnumNames.value(EnumValue);
}
