// C type descriptors: parse of type texts, sizes from the core plug-in, the type cache.
#include "values/CTypeDesc.h"

#include <QHash>
#include <QRegularExpression>

#include "core/coreif.h"
#include "core/log.h"
#include "elf/elfp.h"
#include "values/CTypeDesc_priv.h"
#include "values/exprtok.h"
#include "values/gencache.h"

namespace {

// Alias rows: pattern and replacement, applied in this order, at most one per text.
// clang-format off
const char* const _aAliases[][2] = {
  {"unsigned long long int", "unsigned long long"},
  {"long long unsigned int", "unsigned long long"},
  {"long ulong",             "unsigned long long"},
  {"ullong",                 "unsigned long long"},
  {"unsigned long int",      "unsigned long"},
  {"long unsigned int",      "unsigned long"},
  {"long uint",              "unsigned long"},
  {"ulong",                  "unsigned long"},
  {"uint",                   "unsigned int"},
  {"unsigned short int",     "unsigned short"},
  {"short unsigned int",     "unsigned short"},
  {"ushort",                 "unsigned short"},
  {"uchar",                  "unsigned char"},
  {"signed long long int",   "long long"},
  {"long long int",          "long long"},
  {"signed long long",       "long long"},
  {"long long signed int",   "long long"},
  {"signed llong",           "long long"},
  {"llong",                  "long long"},
  {"long int",               "long"},
  {"signed long int",        "long"},
  {"signed long",            "long"},
  {"long signed int",        "long"},
  {"signed int",             "int"},
  {"signed short",           "short"},
  {"short int",              "short"},
  {"short signed int",       "short"},
  {"signed short int",       "short"},
  {"signed char",            "char"},
};
// clang-format on
const int NUM_ALIASES = (int)(sizeof(_aAliases) / sizeof(_aAliases[0]));
static_assert(sizeof(_aAliases) / sizeof(_aAliases[0]) == 29, "29 alias rows");

// Base-type texts by code 0 to 14 (CORE_BASE_TYPE).
const char* const _asBaseTypeNames[] = {
    "void",         "char",        "unsigned char", "short",     "unsigned short",     "int",
    "unsigned int", "long",        "unsigned long", "long long", "unsigned long long", "float",
    "double",       "long double", "bool"};
static_assert(sizeof(_asBaseTypeNames) / sizeof(_asBaseTypeNames[0]) == CORE_BT_BOOL + 1,
              "codes 0 to 14");

// Endings of a base text and their codes, tested in this order, the first hit deciding.
// "double" comes before "long double", so code 13 arises only from a code.
const struct {
  const char* sEnding;
  U32 Code;
} _aEndings[] = {{"bool", CORE_BT_BOOL},
                 {"_Bool", CORE_BT_BOOL},
                 {"unsigned char", CORE_BT_UCHAR},
                 {"char", CORE_BT_CHAR},
                 {"unsigned short", CORE_BT_USHORT},
                 {"short", CORE_BT_SHORT},
                 {"unsigned long long", CORE_BT_ULONGLONG},
                 {"long long", CORE_BT_LONGLONG},
                 {"unsigned int", CORE_BT_UINT},
                 {"unsigned long", CORE_BT_ULONG},
                 {"int", CORE_BT_INT},
                 {"long", CORE_BT_LONG},
                 {"float", CORE_BT_FLOAT},
                 {"double", CORE_BT_DOUBLE},
                 {"long double", CORE_BT_LONGDOUBLE}};

const char* const _asQualifiers[] = {"const", "volatile", "restrict", "_Atomic"};
const char* const _asStorageClasses[] = {"static", "register", "auto", "extern", "mutable"};
const char* const _asRemovedStorage[] = {"static", "register", "auto"};
const char* const _asTagWords[] = {"enum", "struct", "union", "class", "typedef"};

// The type cache: full keys (text as given, or code), so two texts with one hash stay apart.
struct TYPE_CACHE {
  QHash<QString, CTypeDesc> ByText; // descriptors made from a text
  QHash<int, CTypeDesc> ByCode;     // descriptors made from a base-type code
  U64 Generation = 0x10000;         // program file generation the entries belong to
};

TYPE_CACHE& _Cache() {
  static TYPE_CACHE Cache;
  return Cache;
}

// Empties the cache when another program file was opened (or the current one closed).
TYPE_CACHE& _CheckedCache() {
  TYPE_CACHE& Cache = _Cache();
  if (GENCACHE_Renew(&Cache.Generation)) {
    Cache.ByText.clear();
    Cache.ByCode.clear();
  }
  return Cache;
}

const QRegularExpression& _AliasPattern(int Row) {
  static const QVector<QRegularExpression> aPatterns = [] {
    QVector<QRegularExpression> v;
    for (const auto& Alias : _aAliases) {
      v.append(QRegularExpression(QStringLiteral("\\b") +
                                      QRegularExpression::escape(QLatin1String(Alias[0])) +
                                      QStringLiteral("\\b"),
                                  QRegularExpression::CaseInsensitiveOption));
    }
    return v;
  }();
  return aPatterns[Row];
}

template <size_t N> bool _IsOneOf(const QString& Token, const char* const (&asWords)[N]) {
  for (const char* sWord : asWords) {
    if (Token == QLatin1String(sWord)) return true;
  }
  return false;
}

template <size_t N> void _RemoveAll(QString& Text, const char* const (&asWords)[N]) {
  for (const char* sWord : asWords)
    Text.remove(QLatin1String(sWord));
}

void _CutBefore(QString& Text, QChar c) {
  int Pos = Text.indexOf(c);
  if (Pos >= 0) Text.truncate(Pos);
}

// Size and signedness of a base-type code from the plug-in; false when it does not answer.
bool _DescribeBaseType(U32 FileClass, U32 Code, CORE_BASE_TYPE_DESC* pDesc) {
  return Core::DescribeBaseType(FileClass, (I32)Code, pDesc) == 0;
}

U64 _BaseTypeSize(U32 FileClass, U32 Code) {
  CORE_BASE_TYPE_DESC Desc;
  return _DescribeBaseType(FileClass, Code, &Desc) ? Desc.Size : 0;
}

// Type tokens: "*" travels as the dereference spelling so that it never reads as a product.
// The expression tokenizer keeps blank-separated words together (unsigned int is one token);
// a type's keywords are words of their own, so each token is split at its blanks.
QStringList _TypeTokens(const QString& Text) {
  QStringList Tokens;
  QString Copy = Text;
  Copy.replace('*', '`');
  if (!EXPRTOK_Tokenize(Copy, &Tokens)) return QStringList();
  QStringList Words;
  for (const QString& Token : Tokens) {
    Words += QString(Token).replace('`', '*').split(' ', Qt::SkipEmptyParts);
  }
  return Words;
}

// True when the text ends with the word: the ending is the whole text or follows a blank.
bool _EndsWithWord(const QString& Text, const char* sWord) {
  QLatin1String Word(sWord);
  if (!Text.endsWith(Word)) return false;
  return Text.size() == Word.size() || Text[Text.size() - Word.size() - 1] == ' ';
}

// Reads the digits between two brackets; false for empty brackets, a name or an expression.
bool _ReadDimension(const QString& Text, U64* pValue) {
  if (Text.isEmpty()) return false;
  for (QChar c : Text) {
    if (c < '0' || c > '9') return false;
  }
  bool Ok = false;
  *pValue = Text.toULongLong(&Ok, 10);
  return Ok;
}

} // namespace

QString _TypeNormalizeAliases(const QString& Text) {
  for (int i = 0; i < NUM_ALIASES; ++i) {
    if (!Text.contains(QLatin1String(_aAliases[i][0]))) continue;
    const QRegularExpression& Pattern = _AliasPattern(i);
    if (!Pattern.match(Text).hasMatch()) continue;
    QString Result = Text;
    return Result.replace(Pattern, QLatin1String(_aAliases[i][1]));
  }
  return Text;
}

U32 _TypeBaseCodeOfText(const QString& Text) {
  QString Base = _TypeNormalizeAliases(Text.trimmed());
  for (const auto& Ending : _aEndings) {
    if (_EndsWithWord(Base, Ending.sEnding)) return Ending.Code;
  }
  return CORE_BT_VOID;
}

int _TypeCacheSize() {
  return _Cache().ByText.size() + _Cache().ByCode.size();
}

void _TypeCacheClear() {
  _Cache().ByText.clear();
  _Cache().ByCode.clear();
}

U64 _TypeCacheGeneration() {
  return _Cache().Generation;
}

CTypeDesc::CTypeDesc() = default;

CTypeDesc::CTypeDesc(int FileClass, int BaseTypeCode) {
  TYPE_CACHE& Cache = _CheckedCache();
  auto It = Cache.ByCode.constFind(BaseTypeCode);
  if (It != Cache.ByCode.constEnd()) {
    *this = It.value();
    return;
  }
  Text = BaseText = GetBaseTypeName(BaseTypeCode);
  BaseType = (U32)BaseTypeCode;
  this->FileClass = (U32)FileClass;
  _SetSizeFromPlugin();
  Cache.ByCode.insert(BaseTypeCode, *this);
}

CTypeDesc::CTypeDesc(int FileClass, const QString& TypeText) {
  TYPE_CACHE& Cache = _CheckedCache();
  auto It = Cache.ByText.constFind(TypeText);
  if (It != Cache.ByText.constEnd()) {
    *this = It.value();
    return;
  }
  this->FileClass = (U32)FileClass;
  Text = _TypeNormalizeAliases(TypeText);
  _Parse();
  // The alias table spells "signed char" as "char", whose sign is the target's; the written sign
  // still holds ("unsigned char" has no word boundary before "signed").
  static const QRegularExpression SignedChar(QStringLiteral("\\bsigned\\s+char\\b"));
  if (BaseType == CORE_BT_CHAR && Declarators.isEmpty() && TypeText.contains(SignedChar))
    IsSigned = true;
  Cache.ByText.insert(TypeText, *this);
}

void CTypeDesc::_Parse() {
  const QStringList Tokens = _TypeTokens(Text);
  for (const QString& Token : Tokens) {
    if (_IsOneOf(Token, _asQualifiers)) Qualifiers.append(Token);
    if (StorageClass.isEmpty() && _IsOneOf(Token, _asStorageClasses)) StorageClass = Token;
    if (Token == QLatin1String("[") || Token == QLatin1String("*") || Token == QLatin1String("&")) {
      Declarators.append(Token);
    }
  }
  BaseText = Text;
  _RemoveAll(BaseText, _asRemovedStorage);
  for (QChar c : {QChar('*'), QChar('&'), QChar('['), QChar(']')})
    _CutBefore(BaseText, c);
  _RemoveAll(BaseText, _asQualifiers);
  BaseText = BaseText.trimmed();
  PlainBaseText = BaseText;
  _RemoveAll(PlainBaseText, _asTagWords);
  PlainBaseText = PlainBaseText.trimmed();
  BaseType = _TypeBaseCodeOfText(PlainBaseText);
  if (BaseText.contains(QLatin1String("enum"))) BaseType = CORE_BT_ENUM;
  if (Text.contains('[')) _ParseArrayInfo();
  bool Answered = BaseType != 0 && Declarators.isEmpty() && _SetSizeFromPlugin();
  if (!Answered) Size = _ComputedSize();
}

bool CTypeDesc::_SetSizeFromPlugin() {
  CORE_BASE_TYPE_DESC Desc;
  if (!_DescribeBaseType(FileClass, BaseType, &Desc)) return false;
  Size = Desc.Size;
  Encoding = Desc.Encoding;
  IsSigned = Desc.IsSigned != 0;
  return true;
}

void CTypeDesc::_ZeroArrayInfo() {
  TotalSize = ElemSize = NumElems = NumDims = 0;
  for (U64& Dim : aDim)
    Dim = 0;
}

void CTypeDesc::_ParseArrayInfo() {
  _ZeroArrayInfo();
  ElemSize = BaseType != 0 ? _BaseTypeSize(FileClass, BaseType) : Core::Info.DefaultAddrSize;
  int Pos = 0;
  for (;;) {
    int Open = Text.indexOf('[', Pos);
    int Close = Open < 0 ? -1 : Text.indexOf(']', Open);
    U64 Dim = 0;
    if (Close < 0 || !_ReadDimension(Text.mid(Open + 1, Close - Open - 1), &Dim)) break;
    // More than ten dimensions, or a product beyond 64 bits: no array information.
    if (NumDims == TYPE_MAX_DIMS || (NumDims != 0 && Dim != 0 && NumElems > ~0ull / Dim)) {
      _ZeroArrayInfo();
      LOG_Warning(QStringLiteral("Error parsing array info: ") + Text);
      return;
    }
    aDim[NumDims] = Dim;
    NumElems = NumDims == 0 ? Dim : NumElems * Dim;
    ++NumDims;
    Pos = Close + 1;
  }
  TotalSize = (ElemSize != 0 && NumElems > ~0ull / ElemSize) ? 0 : NumElems * ElemSize;
}

QString CTypeDesc::_LastDeclarator() const {
  return Declarators.isEmpty() ? QString() : Declarators.last();
}

U64 CTypeDesc::_ComputedSize() const {
  QString Last = _LastDeclarator();
  if (Text.isEmpty()) return 0;
  // A pointer to or array of enumerations is sized by its declarator, not as an enumeration.
  if (IsEnum() && Declarators.isEmpty()) return _BaseTypeSize(FileClass, CORE_BT_ENUM);
  if (BaseType != 0 && Declarators.isEmpty()) return _BaseTypeSize(FileClass, BaseType);
  if (Last == QLatin1String("*")) return _BaseTypeSize(FileClass, CORE_BT_POINTER);
  if (Last == QLatin1String("["))
    return TotalSize != 0 ? TotalSize : _BaseTypeSize(FileClass, CORE_BT_POINTER);
  return 0;
}

QString CTypeDesc::GetTypeName() const {
  return Text;
}

QString CTypeDesc::GetPlainBaseText() const {
  return PlainBaseText;
}

int CTypeDesc::GetKind() const {
  QString Last = _LastDeclarator();
  if (Last == QLatin1String("*")) return TYPE_KIND_POINTER;
  if (Last == QLatin1String("&")) return TYPE_KIND_REFERENCE;
  if (Last == QLatin1String("[")) return TYPE_KIND_ARRAY;
  if (IsEnum()) return TYPE_KIND_ENUM;
  if (IsStruct()) return TYPE_KIND_STRUCT;
  if (IsUnion()) return TYPE_KIND_UNION;
  if (IsClass()) return TYPE_KIND_CLASS;
  if (BaseType != 0 && Declarators.isEmpty()) return TYPE_KIND_BASE;
  return TYPE_KIND_NONE;
}

CTypeDesc CTypeDesc::GetDerivedType() const {
  QString Last = _LastDeclarator();
  if (Last == QLatin1String("*"))
    return CTypeDesc((int)FileClass, Text.left(Text.lastIndexOf('*')));
  if (Last == QLatin1String("&"))
    return CTypeDesc((int)FileClass, Text.left(Text.lastIndexOf('&')));
  if (Last != QLatin1String("[")) return CTypeDesc();
  int Open = Text.indexOf('[');
  int Close = Text.indexOf(']');
  if (Close <= Open) return CTypeDesc();
  return CTypeDesc((int)FileClass, QString(Text).remove(Open, Close - Open + 1));
}

bool CTypeDesc::IsSinglePointer() const {
  return Declarators.size() == 1 && Declarators[0] == QLatin1String("*");
}

bool CTypeDesc::IsIntegralOrPointer() const {
  if (_LastDeclarator() == QLatin1String("*")) return true;
  return BaseType != 0 && Declarators.isEmpty() && BaseType != CORE_BT_FLOAT &&
         BaseType != CORE_BT_DOUBLE;
}

bool CTypeDesc::IsEnum() const {
  return BaseType == CORE_BT_ENUM ||
         (BaseText.startsWith(QLatin1String("enum")) && Declarators.isEmpty());
}

bool CTypeDesc::IsStruct() const {
  return BaseText.startsWith(QLatin1String("struct")) && Declarators.isEmpty();
}

bool CTypeDesc::IsUnion() const {
  return BaseText.startsWith(QLatin1String("union")) && Declarators.isEmpty();
}

bool CTypeDesc::IsClass() const {
  return BaseText.startsWith(QLatin1String("class")) && Declarators.isEmpty();
}

QString CTypeDesc::GetBaseTypeName(int Code) {
  if (Code < 0 || Code > CORE_BT_BOOL) return QString();
  return QLatin1String(_asBaseTypeNames[Code]);
}
