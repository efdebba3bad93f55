// Symbol lists and lazy indexes: the order of handed-out lists, the name, address and
// declaration-line indexes built on first use, the scope searches, and the per-symbol name,
// kind and parent caches they rest on.
#include <QDebug>
#include <QHash>

#include "elf/elfp.h"
#include "elf/elfp_die.h"
#include "symbols/symdb_priv.h"

namespace {

// clang-format off
const U32 _aScopeKinds[] = {ELF_KIND_LEXICAL_BLOCK, ELF_KIND_SUBPROGRAM, ELF_KIND_CLASS,
                            ELF_KIND_STRUCT, ELF_KIND_NAMESPACE, ELF_KIND_COMPILE_UNIT};
const U32 _aFuncKinds[] = {ELF_KIND_SUBPROGRAM, ELF_KIND_INLINED};
const U32 _aTypeKinds[] = {ELF_KIND_STRUCT, ELF_KIND_CLASS, ELF_KIND_ENUM, ELF_KIND_UNION};
const U32 _aDataKinds[] = {0x05, 0x0D, 0x1A, 0x1F, 0x22, 0x34};
// clang-format on
const U32 DW_AT_DECL_FILE = 0x3A, DW_AT_DECL_LINE = 0x3B;

template <size_t N> int _Count(const U32 (&)[N]) {
  return (int)N;
}

// An ELF symbol of type T matches the wanted DWARF kind K.
bool _ElfTypeMatches(U32 Type, U32 Kind) {
  if (Kind == ELF_KIND_SUBPROGRAM || Kind == ELF_KIND_INLINED) {
    return Type == ELF_STT_FUNC || Type == ELF_STT_THUMB_FUNC;
  }
  if (Kind == 0x05 || Kind == 0x0D || Kind == 0x27 || Kind == 0x34) return Type == ELF_STT_OBJECT;
  return false;
}

// A symbol's name as the indexes key it: the demangled name, read as Latin-1.
QString _IndexName(ELF_SYM_HANDLE h) {
  const char* sName = ELFP_GetSymDemangledName(h);
  return sName != nullptr ? QString::fromLatin1(sName) : QString();
}

QSymList _Lookup(const QMultiHash<QString, ELF_SYM_HANDLE>& Index, const QString& Name) {
  return Index.values(Name);
}

// The index, built first when it is empty and its list is not.
QMultiHash<QString, ELF_SYM_HANDLE>& _NameIndex(QMultiHash<QString, ELF_SYM_HANDLE>& Index,
                                                const QSymList& List) {
  if (Index.isEmpty() && !List.isEmpty()) _ELF_BuildNameIndex(List, Index);
  return Index;
}

// A local's address is asked of the frame services, which run without the database's lock:
// the index is built from a copy of the list and set whole, never seen half built.
QHash<U64, ELF_SYM_HANDLE>& _AddrIndex(QHash<U64, ELF_SYM_HANDLE>& Index, const QSymList& List) {
  if (!Index.isEmpty() || List.isEmpty()) return Index;
  QHash<U64, ELF_SYM_HANDLE> Built;
  _ELF_BuildAddrIndex(QSymList(List), Built);
  if (Index.isEmpty()) Index = std::move(Built);
  return Index;
}

// The first function of the line that the line-to-address mapping has, when it is a DWARF
// symbol; else 0.
ELF_SYM_HANDLE _DwarfFuncOfLine(const CSrcLoc& Line) {
  if (!ELF_SrcLocHasCode(Line)) return 0;
  const ELF_SYM_HANDLE f = ELF_GetFuncAtAddr(ELF_GetSrcLocAddr(Line), false);
  return f != 0 && !ELF_IsElfSymHandle(f) ? f : 0;
}

// The demangled name; a compile unit of a pseudo file is named by the file of its code.
QString _ComputeName(ELF_SYM_HANDLE Handle) {
  const char* sName = ELFP_GetSymDemangledName(Handle);
  QString Name = sName != nullptr ? QString::fromUtf8(sName) : QString();
  if (ELF_GetSymKind(Handle) == ELF_KIND_COMPILE_UNIT && ELFP_IsBuiltinFileName(sName)) {
    const U32 FileNo = ELF_GetAddrFileNo(ELF_GetFuncAddrRange(Handle).Start);
    if (FileNo != ELF_NO_FILE && g_SymDb.FilePaths.contains(FileNo)) {
      Name = g_SymDb.FilePaths.value(FileNo);
    }
  }
  return Name;
}

} // namespace

//
// Names, kinds and parents
//

QString ELF_GetSymName(ELF_SYM_HANDLE Handle) {
  QMutexLocker Lock(&ELF_Mutex());
  if (Handle == 0) return QString();
  return _ELF_Cached(g_SymDb.SymNames, Handle, [&] { return _ComputeName(Handle); });
}

// The parser keeps a DIE's tag in its slot of the DIE table and an ELF symbol's type in its
// record: one look-up there, cheaper than a table of kinds beside it.
U32 ELF_GetSymKind(ELF_SYM_HANDLE Handle) {
  QMutexLocker Lock(&ELF_Mutex());
  if (Handle == 0) return ELF_KIND_NONE;
  return ELFP_GetSymKind(Handle);
}

bool ELF_IsElfSymHandle(ELF_SYM_HANDLE Handle) {
  return Handle != 0 && (Handle >> ELF_HANDLE_TAG_SHIFT) == ELF_HANDLE_TAG &&
         (Handle & ELF_HANDLE_ELF_BIT) != 0;
}

bool ELF_IsFunc(ELF_SYM_HANDLE Handle) {
  if (Handle == 0) return false;
  const U32 Kind = ELF_GetSymKind(Handle);
  if (ELF_IsElfSymHandle(Handle)) return Kind == ELF_STT_FUNC || Kind == ELF_STT_THUMB_FUNC;
  return Kind == ELF_KIND_SUBPROGRAM || Kind == ELF_KIND_INLINED;
}

bool ELF_IsDataSym(ELF_SYM_HANDLE Handle) {
  if (Handle == 0) return false;
  const U32 Kind = ELF_GetSymKind(Handle);
  return std::find(std::begin(_aDataKinds), std::end(_aDataKinds), Kind) != std::end(_aDataKinds);
}

bool ELF_IsLocalSym(ELF_SYM_HANDLE Handle) {
  return Handle != 0 && ELF_GetParentFunc(Handle) != 0;
}

ELF_SYM_HANDLE ELF_GetParentFunc(ELF_SYM_HANDLE Handle) {
  QMutexLocker Lock(&ELF_Mutex());
  return _ELF_GetCachedScopeOfKind(Handle, _Count(_aFuncKinds), _aFuncKinds, g_SymDb.ParentFuncs);
}

ELF_SYM_HANDLE ELF_GetParentType(ELF_SYM_HANDLE Handle) {
  QMutexLocker Lock(&ELF_Mutex());
  return _ELF_GetCachedScopeOfKind(Handle, _Count(_aTypeKinds), _aTypeKinds, g_SymDb.ParentTypes);
}

//
// Scopes
//

QSymList ELF_GetSymScopeChain(ELF_SYM_HANDLE Handle) {
  QMutexLocker Lock(&ELF_Mutex());
  DWARF_DIE* pDie = ELFP_GetDie(Handle);
  if (pDie == nullptr) return QSymList();
  ELF_SYM_HANDLE aScopes[ELF_MAX_SCOPES];
  const U32 n = qMin<U32>(ELFP_GetScopeChain(pDie, aScopes), ELF_MAX_SCOPES);
  return QSymList(aScopes, aScopes + n);
}

QSymList ELF_GetSymScopes(ELF_SYM_HANDLE Handle) {
  QMutexLocker Lock(&ELF_Mutex());
  return ELF_FilterSymsByKind(ELF_GetSymScopeChain(Handle), _Count(_aScopeKinds), _aScopeKinds);
}

ELF_SYM_HANDLE ELF_FindEnclosingSymOfKind(ELF_SYM_HANDLE Handle, U32 Count, const U32* paKinds) {
  QMutexLocker Lock(&ELF_Mutex());
  static QHash<QPair<ELF_SYM_HANDLE, QByteArray>, ELF_SYM_HANDLE> s_Cache;
  static U32 s_Stamp = 0;
  if (s_Stamp != ELF_LoadStamp()) {
    s_Cache.clear();
    s_Stamp = ELF_LoadStamp();
  }
  if (Handle == 0 || Count == 0 || paKinds == nullptr) return 0;
  const QPair<ELF_SYM_HANDLE, QByteArray> Key(
      Handle, QByteArray((const char*)paKinds, (int)(Count * sizeof(U32))));
  auto It = s_Cache.constFind(Key);
  if (It != s_Cache.constEnd()) return *It;
  const QSymList Found = ELF_FilterSymsByKind(ELF_GetSymScopeChain(Handle), Count, paKinds);
  const ELF_SYM_HANDLE Result = Found.isEmpty() ? 0 : Found.first();
  s_Cache.insert(Key, Result);
  return Result;
}

QSymList ELF_FilterSymsByKind(const QSymList& List, U32 Count, const U32* paKinds) {
  QMutexLocker Lock(&ELF_Mutex());
  if (Count == 0) return List;
  QSymList Out;
  for (U32 k = 0; k < Count; k++) {
    for (ELF_SYM_HANDLE h : List) {
      const U32 Kind = ELF_GetSymKind(h);
      const bool Match =
          ELF_IsElfSymHandle(h) ? _ElfTypeMatches(Kind, paKinds[k]) : Kind == paKinds[k];
      if (Match) Out.append(h);
    }
  }
  return Out;
}

ELF_SYM_HANDLE _ELF_GetCachedScopeOfKind(ELF_SYM_HANDLE Handle, int Count, const U32* paKinds,
                                         QHash<ELF_SYM_HANDLE, ELF_SYM_HANDLE>& Cache) {
  return _ELF_Cached(Cache, Handle, [&] {
    const QSymList Found = ELF_FilterSymsByKind(ELF_GetSymScopeChain(Handle), (U32)Count, paKinds);
    return Found.isEmpty() ? ELF_SYM_HANDLE(0) : Found.first();
  });
}

//
// Order and indexes
//

void _ELF_OrderSymList(QSymList& List) {
  if (List.size() < 2) return;
  QSymList Main, End;
  for (ELF_SYM_HANDLE h : List) {
    QMutexLocker Lock(&ELF_Mutex());
    if (ELF_IsElfSymHandle(h)) {
      End.append(h);
    } else if (ELF_GetSymKind(h) == ELF_KIND_INLINED) {
      Main.prepend(h);
    } else {
      Main.append(h);
    }
  }
  List = Main + End;
}

void _ELF_BuildNameIndex(const QSymList& List, QMultiHash<QString, ELF_SYM_HANDLE>& Index) {
  for (qsizetype i = List.size(); i-- > 0;) {
    const ELF_SYM_HANDLE h = List[i];
    if (h == 0) continue;
    const QString Name = _IndexName(h);
    if (Name.isEmpty()) continue;
    Index.insert(Name, h);
    if (ELF_GetSymKind(h) == ELF_KIND_COMPILE_UNIT) Index.insert(_ELF_GetFileNameCached(Name), h);
  }
}

void _ELF_BuildDeclLineIndex(const QSymList& List) {
  for (qsizetype i = List.size(); i-- > 0;) {
    DWARF_DIE* pDie = ELFP_GetDie(List[i]);
    if (pDie == nullptr) continue;
    U8 Found = 0;
    const U64 Line = ELFP_GetDieAttrUInt(pDie, DW_AT_DECL_LINE, &Found);
    if (!Found || Line == 0) continue;
    const U32 FileNo = _ELF_CalcFileNo(ELFP_GetDieSrcFileName(pDie, DW_AT_DECL_FILE));
    g_SymDb.DeclLineIndex.insert((U64)FileNo << 32 | (U32)Line, List[i]);
  }
}

void _ELF_BuildAddrIndex(const QSymList& List, QHash<U64, ELF_SYM_HANDLE>& Index) {
  for (qsizetype i = List.size(); i-- > 0;) {
    const U64 Addr = ELF_GetSymAddr(List[i], false);
    if (Addr != ELF_NO_ADDR) Index.insert(Addr, List[i]);
  }
}

QSymList _ELF_FindGlobalsByName(const QString& Name) {
  return _Lookup(_NameIndex(g_SymDb.GlobalNameIndex, g_SymDb.GlobalSyms), Name);
}

QSymList _ELF_FindLocalsByName(const QString& Name) {
  if (Name == QLatin1String("this")) {
    const ELF_SYM_HANDLE This = ELFP_GetRelatedSym(ELFP_DieGetObjectPointer, g_SymDb.LocalScope);
    if (This != 0) return QSymList{This};
  }
  return _Lookup(_NameIndex(g_SymDb.LocalNameIndex, g_SymDb.LocalSyms), Name);
}

QSymList _ELF_FindTypesByName(const QString& Name) {
  return _Lookup(_NameIndex(g_SymDb.TypeNameIndex, g_SymDb.Types), Name);
}

QSymList _ELF_FindElfSymsByName(const QString& Name) {
  return _Lookup(_NameIndex(g_SymDb.ElfNameIndex, g_SymDb.ElfSyms), Name);
}

QSymList _ELF_FindGlobalsByAddr(U64 Addr) {
  const QHash<U64, ELF_SYM_HANDLE>& Index = _AddrIndex(g_SymDb.GlobalAddrIndex, g_SymDb.GlobalSyms);
  auto It = Index.constFind(Addr);
  return It == Index.constEnd() ? QSymList() : QSymList{It.value()};
}

ELF_SYM_HANDLE _ELF_GetLocalAtAddr(U64 Addr) {
  return _AddrIndex(g_SymDb.LocalAddrIndex, g_SymDb.LocalSyms).value(Addr, 0);
}

QSymList _ELF_FindElfSymsByAddr(U64 Addr) {
  const auto [pFirst, pEnd] = _ELF_ElfSymsAt(Addr);
  return QSymList(pFirst, pEnd);
}

namespace {

const QMultiMap<U64, ELF_SYM_HANDLE>& _DeclLineIndex() {
  if (g_SymDb.DeclLineIndex.isEmpty() && !g_SymDb.GlobalSyms.isEmpty()) {
    _ELF_BuildDeclLineIndex(g_SymDb.GlobalSyms);
  }
  return g_SymDb.DeclLineIndex;
}

// The last line in [Low, High] of the file where symbols are declared; Low when there is none.
U32 _LastDeclLine(U32 FileNo, U32 Low, U32 High) {
  const QMultiMap<U64, ELF_SYM_HANDLE>& Index = _DeclLineIndex();
  auto It = Index.upperBound((U64)FileNo << 32 | High);
  if (It == Index.cbegin()) return Low;
  --It;
  return It.key() >= ((U64)FileNo << 32 | Low) ? (U32)It.key() : Low;
}

// The symbols declared at the line, else the function whose code the line holds.
QSymList _ScopeSymsAtLine(const CSrcLoc& Line) {
  QSymList Result = _ELF_FindSymsByDeclLine(Line);
  if (Result.isEmpty()) {
    const ELF_SYM_HANDLE f = _DwarfFuncOfLine(Line);
    if (f != 0) Result.append(f);
  }
  return Result;
}

} // namespace

QSymList _ELF_FindSymsByDeclLine(const CSrcLoc& Loc) {
  return _DeclLineIndex().values((U64)Loc.FileNo << 32 | Loc.Line);
}

// The scope of the line, or of the nearest earlier line that declares symbols or has code.
// No line between the line and the earlier line with code has code, so only the line, the last
// declaration between them and that earlier line can answer: a line number near the top of
// the range costs no more than a small one.
QSymList _ELF_GetSrcLocScopeSyms(const CSrcLoc& Loc) {
  const U32 Low = ELF_GetPrevCodeSrcLoc(Loc).Line;
  const U32 aLines[] = {Loc.Line, _LastDeclLine(Loc.FileNo, Low, Loc.Line), Low};
  QSymList Result;
  for (U32 Line : aLines) {
    Result = _ScopeSymsAtLine(CSrcLoc(Loc.FileNo, Line, 0, 0));
    if (!Result.isEmpty()) break;
  }
  if (!Result.isEmpty()) Result += ELF_GetSymScopes(Result.first());
  return Result;
}

void _ELF_CopyLocalSyms(QSymList& List, ELF_SYM_HANDLE Func) {
  List.clear();
  const U32 N = ELFP_GetNumLocals(Func);
  List.reserve(N);
  int NumNull = 0;
  for (U32 i = 0; i < N; i++) {
    List.append(ELFP_GetRelatedSymIdx(ELFP_DieGetLocal, Func, i));
    NumNull += List.last() == 0;
  }
  if (NumNull != 0) qWarning() << "Warning: found " << NumNull << " null pointers in symbol list";
}

ELF_SYM_HANDLE ELF_GetThisSym(ELF_SYM_HANDLE Func) {
  QMutexLocker Lock(&ELF_Mutex());
  const ELF_SYM_HANDLE f = Func != 0 ? Func : g_SymDb.LocalScope;
  const ELF_SYM_HANDLE This = ELFP_GetRelatedSym(ELFP_DieGetObjectPointer, f);
  if (This != 0) return This;
  const QSymList Locals = _ELF_FindLocalsByName("this");
  return Locals.isEmpty() ? 0 : Locals.first();
}

//
// Searches
//

QSymList ELF_FindSymsByName(const QString& Name, bool Globals, bool Locals, bool Types,
                            bool ElfSyms, bool Order) {
  QMutexLocker Lock(&ELF_Mutex());
  if (Name.isEmpty()) return QSymList();
  QSymList Result;
  if (Locals) Result += _ELF_FindLocalsByName(Name);
  if (Globals) Result += _ELF_FindGlobalsByName(Name);
  if (Types) Result += _ELF_FindTypesByName(Name);
  if (ElfSyms) Result += _ELF_FindElfSymsByName(Name);
  if (Order) _ELF_OrderSymList(Result);
  return Result;
}

QSymList ELF_FindSymsByAddr(U64 Addr, bool Globals, bool Local, bool ElfSyms) {
  QMutexLocker Lock(&ELF_Mutex());
  QSymList Result;
  if (Local) {
    const ELF_SYM_HANDLE h = _ELF_GetLocalAtAddr(Addr);
    if (h != 0) Result.append(h);
  }
  if (Globals) Result += _ELF_FindGlobalsByAddr(Addr);
  if (ElfSyms) Result += _ELF_FindElfSymsByAddr(Addr);
  _ELF_OrderSymList(Result);
  return Result;
}

QSymList ELF_GetSrcLocScopes(const CSrcLoc& Loc) {
  QMutexLocker Lock(&ELF_Mutex());
  return _ELF_GetSrcLocScopeSyms(Loc);
}
