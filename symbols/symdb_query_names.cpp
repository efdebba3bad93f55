// Symbol names, kinds and scopes: display, qualified and scope names, member access, base
// classes, sizes, the function-pointer test and the macro table.
#include <QStringList>

#include "core/sysvar.h"
#include "elf/dwarf/dwarf_macro.h"
#include "elf/elfp.h"
#include "elf/elfp_die.h"
#include "symbols/symdb_priv.h"

namespace {

// The three KIND values are the DWARF tag numbers of these types and are compared with what
// ELF_GetSymKind returns.
const U32 SRC_LANG_CPP = 2;
const U32 KIND_POINTER = 0x0F;
const U32 KIND_SUBROUTINE_TYPE = 0x15;
const U32 KIND_PTR_TO_MEMBER = 0x1F;

bool _IsCpp() {
  return g_SymDb.SrcLang == SRC_LANG_CPP;
}

// The side record of a DIE handle; null for ELF symbols and unknown handles.
ELF_DIE_INFO* _DieInfo(ELF_SYM_HANDLE Handle) {
  DWARF_DIE* pDie = ELFP_GetDie(Handle);
  return pDie != nullptr ? ELFP_GetDieInfo(g_SymDb.pFile, ELFP_GetDieKey(pDie)) : nullptr;
}

// Kinds are asked for by handle, so one is made for the DIE first. A null DIE gives ELF_KIND_NONE,
// which lets callers pass on the result of a type lookup unchecked.
U32 _KindOfDie(DWARF_DIE* pDie) {
  const ELF_SYM_HANDLE h = pDie != nullptr ? _ELFP_MakeDieHandle(g_SymDb.pFile, pDie) : 0;
  return h != 0 ? ELF_GetSymKind(h) : ELF_KIND_NONE;
}

QString _TypeText(DWARF_DIE* pDie) {
  const char* s = pDie != nullptr ? ELFP_GetDieTypeName(pDie) : nullptr;
  return s != nullptr ? QString::fromUtf8(s) : QString();
}

// Joins the type names of the parameters in the order of the locals: a function with parameters
// int and char* and a local variable gives "int, char*". Parameters whose type has no name are
// left out.
QString _BuildParamsText(ELF_SYM_HANDLE Func) {
  QStringList Parts;
  const U32 N = ELFP_GetNumLocals(Func);
  for (U32 i = 0; i < N; i++) {
    const ELF_SYM_HANDLE h = ELFP_GetRelatedSymIdx(ELFP_DieGetLocal, Func, i);
    // The parser's kind, not the cached one: a cache entry per local would cost more than it
    // saves, as each function's text is made once.
    if (h == 0 || ELFP_GetSymKind(h) != ELF_KIND_PARAM) continue;
    const QString Text = _TypeText(ELFP_GetDie(h));
    if (!Text.isEmpty()) Parts.append(Text);
  }
  return Parts.join(", ");
}

// Whether a scope stops the walk in this source language.
bool _StopsScope(U32 Kind) {
  // Stopping does not end the walk in _BuildScopeName; it only keeps the file name of the compile
  // unit out of the text.
  if (Kind == ELF_KIND_COMPILE_UNIT) return true;
  return _IsCpp() &&
         (Kind == ELF_KIND_CLASS || Kind == ELF_KIND_STRUCT || Kind == ELF_KIND_NAMESPACE);
}

// Puts each outer scope in front of the text so far. In C++, a method of class Foo in namespace ns
// gives "Foo", then "ns::Foo", and the compile unit is skipped. In C, a static variable in
// function f of a.c gives "a.c::f", since a function does not stop the walk.
QString _BuildScopeName(ELF_SYM_HANDLE Handle) {
  if (ELF_IsElfSymHandle(Handle)) return ELF_GetFuncSrcFileName(Handle);
  bool Stop = _StopsScope(ELF_GetSymKind(Handle));
  QString Text;
  for (ELF_SYM_HANDLE Scope : ELF_GetSymScopes(Handle)) {
    QString Name = ELF_GetSymName(Scope);
    const U32 Kind = ELF_GetSymKind(Scope);
    if (Kind == ELF_KIND_COMPILE_UNIT) {
      if (Stop) continue;
      Name = _ELF_GetFileNameCached(Name);
    }
    // Must stay ahead of the stop test: a symbol whose only namespace is unnamed still gets the
    // file name in front. A nameless class or struct does set Stop, though it adds no text.
    if (Kind == ELF_KIND_NAMESPACE && Name.isEmpty()) continue;
    if (_StopsScope(Kind)) Stop = true;
    if (Name.isEmpty()) continue;
    Text = Text.isEmpty() ? Name : Name + "::" + Text;
  }
  return Text;
}

void _FillMacros() {
  for (U32 i = 0; i < ELFP_GetNumMacros(); i++) {
    const DWARF_MACRO* pMacro = ELFP_GetMacro(i);
    if (pMacro == nullptr || pMacro->sText == nullptr) continue;
    const QString Text = QString::fromUtf8(pMacro->sText);
    // The first blank parts name and definition: "MAX 10" is stored as "MAX" and "10", and a text
    // without a blank gets an empty definition. The parameter list of a function-like macro stays
    // in the key, so "SQ(x) ((x)*(x))" is found as "SQ(x)", not "SQ". A later entry with the same
    // key replaces the earlier one.
    const qsizetype Blank = Text.indexOf(' ');
    if (Blank < 0) {
      g_SymDb.Query.Macros.insert(Text, QString());
    } else {
      g_SymDb.Query.Macros.insert(Text.left(Blank), Text.mid(Blank + 1));
    }
  }
}

} // namespace

QString ELF_GetFuncParamsText(ELF_SYM_HANDLE Handle) {
  QMutexLocker Lock(&ELF_Mutex());
  return _ELF_Cached(g_SymDb.Query.ParamTexts, Handle,
                     [Handle] { return _BuildParamsText(Handle); });
}

// The display name up to the parameter types; *pParams tells whether they follow.
static QString _DisplayNameStart(ELF_SYM_HANDLE Handle, bool* pParams) {
  *pParams = false;
  QString Name = ELF_GetSymName(Handle);
  if (!ELF_IsFunc(Handle) || ELF_IsElfSymHandle(Handle)) return Name;
  // The preferences are read on each call, so a change shows at once; this is why only the
  // parameter text is cached and not the whole display name.
  if (SYSVAR_GetInt(PREF_PREFIX_FUNC_CLASS_NAMES) != 0) {
    const QString Type = ELF_GetSymName(ELF_GetParentType(Handle));
    if (!Type.isEmpty()) Name = Type + "::" + Name;
  }
  *pParams = SYSVAR_GetInt(PREF_SHOW_FUNC_TYPE_SIGNATURES) != 0;
  return Name;
}

// Ends with the opening parenthesis when parameter types are shown, as in "Foo::bar(", so it is a
// true prefix of ELF_GetSymDisplayName without the cost of building the parameter text.
QString ELF_GetSymDisplayNameStart(ELF_SYM_HANDLE Handle) {
  QMutexLocker Lock(&ELF_Mutex());
  bool Params;
  const QString Name = _DisplayNameStart(Handle, &Params);
  return Params ? Name + "(" : Name;
}

QString ELF_GetSymDisplayName(ELF_SYM_HANDLE Handle) {
  QMutexLocker Lock(&ELF_Mutex());
  bool Params;
  const QString Name = _DisplayNameStart(Handle, &Params);
  return Params ? Name + "(" + ELF_GetFuncParamsText(Handle) + ")" : Name;
}

QString ELF_GetSymScopeName(ELF_SYM_HANDLE Handle) {
  QMutexLocker Lock(&ELF_Mutex());
  if (Handle == 0) return QString();
  return _ELF_Cached(g_SymDb.Query.ScopeNames, Handle,
                     [Handle] { return _BuildScopeName(Handle); });
}

QString ELF_GetSymQualifiedName(ELF_SYM_HANDLE Handle, bool Force) {
  QMutexLocker Lock(&ELF_Mutex());
  const QString Name = ELF_GetSymName(Handle);
  if (Name.isEmpty()) return Name;
  // The symbol's own name is expected among the matches, so it takes a second one to make the name
  // ambiguous and worth a scope. Force skips this search.
  if (!Force && ELF_FindSymsByName(Name, true, true, false, false, false).size() < 2) return Name;
  const QString Scope = ELF_GetSymScopeName(Handle);
  return Scope.isEmpty() ? Name : Scope + "::" + Name;
}

// Takes the codes that ELF_GetSymAccess returns; its 0 for a symbol without a DIE gives an empty
// text.
QString ELF_GetAccessText(U32 Access) {
  switch (Access) {
  case 1:
    return QStringLiteral("public");
  case 2:
    return QStringLiteral("protected");
  case 3:
    return QStringLiteral("private");
  default:
    return QString();
  }
}

U32 ELF_GetSymAccess(ELF_SYM_HANDLE Handle) {
  QMutexLocker Lock(&ELF_Mutex());
  DWARF_DIE* pDie = Handle != 0 ? ELFP_GetDie(Handle) : nullptr;
  if (pDie == nullptr) return 0;
  return _ELF_Cached(g_SymDb.Query.Access, Handle, [pDie] { return ELFP_GetDieAccess(pDie); });
}

U32 ELF_GetNumBaseClasses(ELF_SYM_HANDLE Handle) {
  QMutexLocker Lock(&ELF_Mutex());
  const ELF_DIE_INFO* pInfo = _DieInfo(Handle);
  return ELFP_DieListSize(pInfo, &ELF_DIE_EXTRA::pBaseClasses);
}

QString ELF_GetBaseClassesText(ELF_SYM_HANDLE Handle) {
  QMutexLocker Lock(&ELF_Mutex());
  DWARF_DIE* pDie = ELFP_GetDie(Handle);
  QStringList Names;
  // Bases without a type name are left out, so the text can list fewer names than
  // ELF_GetNumBaseClasses counts.
  for (U32 i = 0; pDie != nullptr && i < ELF_GetNumBaseClasses(Handle); i++) {
    const QString Text = _TypeText(ELFP_DieGetBaseClass(pDie, i));
    if (!Text.isEmpty()) Names.append(Text);
  }
  return Names.join(", ");
}

U64 ELF_GetSymSize(ELF_SYM_HANDLE Handle) {
  QMutexLocker Lock(&ELF_Mutex());
  if (Handle == 0) return 0;
  return _ELF_Cached(g_SymDb.Query.Sizes, Handle, [Handle] {
    // A function's DIE gives its return type's size; its code is what a function's size means.
    const CAddrRange Code = ELF_IsFunc(Handle) ? ELF_GetFuncAddrRange(Handle) : CAddrRange();
    // A function without a code range, such as a mere declaration, falls back to the parser's
    // size.
    return Code.Size != 0 ? Code.Size : ELFP_GetSymSize(Handle);
  });
}

bool ELF_IsFuncPointer(ELF_SYM_HANDLE Handle) {
  QMutexLocker Lock(&ELF_Mutex());
  DWARF_DIE* pDie = Handle != 0 ? ELFP_GetDie(Handle) : nullptr;
  DWARF_DIE* pPtr = pDie != nullptr ? ELFP_DieGetType(pDie, 1) : nullptr;
  const U32 PtrKind = _KindOfDie(pPtr);
  // Also covers a symbol without a type: its null pPtr has the kind ELF_KIND_NONE and leaves here,
  // before pPtr is used again.
  if (PtrKind != KIND_POINTER && PtrKind != KIND_PTR_TO_MEMBER) return false;
  const U32 Kind = _KindOfDie(ELFP_DieGetType(pPtr, 0));
  // The pointed-to DIE may be a function itself instead of a subroutine type, and that counts too.
  return Kind == KIND_SUBROUTINE_TYPE || Kind == ELF_KIND_INLINED || Kind == ELF_KIND_SUBPROGRAM;
}

QString ELF_MapName(const QString& Name) {
  QMutexLocker Lock(&ELF_Mutex());
  // The table is filled on the first lookup. While it stays empty, as for a program without macro
  // data, each call tries to fill it again.
  if (g_SymDb.Query.Macros.isEmpty()) _FillMacros();
  // An unknown name and a macro without a definition both give an empty string, so callers cannot
  // tell them apart.
  return g_SymDb.Query.Macros.value(Name);
}
