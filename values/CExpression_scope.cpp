// CExpression: which of several same-named symbols a scope means, and the name services that
// build on it.
#include <algorithm>

#include "core/yfile.h"
#include "symbols/symdb.h"
#include "values/CExpression.h"
#include "values/CExpression_priv.h"

// Ranks same-named symbols by how closely their scope encloses a place in the program, given as a
// source location or as the PC of the selected frame. The place is first reduced to one scope
// symbol with the help of this table. Candidates are then ordered by the "::" levels between the
// name of their scope and the text of that symbol. Locals are judged separately, by whether the
// lexical blocks around them hold a PC. The name services build on these steps to qualify
// ambiguous names and to list visible locals.
const U32 EXPR_SCOPE_KINDS[EXPR_NUM_SCOPE_KINDS] = {
    0x0B, // lexical block
    0x2E, // subprogram
    0x02, // class
    0x13, // structure
    0x39, // namespace
    0x11, // compile unit
};

namespace {

const U32 TAG_COMPILE_UNIT = 0x11;
const U32 TAG_LEXICAL_BLOCK = 0x0B;

// The innermost scope symbol among a symbol list; 0 when none has a scope kind.
ELF_SYM_HANDLE _InnermostScope(const QSymList& Scopes) {
  const QSymList Narrowed = ELF_FilterSymsByKind(Scopes, EXPR_NUM_SCOPE_KINDS, EXPR_SCOPE_KINDS);
  return Narrowed.isEmpty() ? 0 : Narrowed.first();
}

} // namespace

ELF_SYM_HANDLE _GetSrcLocScope(const CSrcLoc& Loc) {
  return _InnermostScope(ELF_GetSrcLocScopes(Loc));
}

ELF_SYM_HANDLE _GetAddrScope() {
  const U64 Pc = ELF_GetSelectedFramePC();
  if (Pc == ~0ull) return 0;
  const ELF_SYM_HANDLE Func = ELF_GetFuncAtAddr(Pc, false);
  if (Func == 0) return 0;
  QSymList Scopes = ELF_GetSymScopes(Func);
  // The function goes in front of its own enclosing scopes, so that it can itself be chosen as the
  // scope.
  Scopes.prepend(Func);
  return _InnermostScope(Scopes);
}

I32 _GetBlockDepthAt(ELF_SYM_HANDLE Local, U64 Pc) {
  I32 Depth = 0;
  for (ELF_SYM_HANDLE Scope : ELF_GetSymScopeChain(Local)) {
    if (ELF_GetSymKind(Scope) != TAG_LEXICAL_BLOCK) break; // its function: the outermost
    // One block that does not hold the PC rules the local out, even when blocks further in were
    // already counted.
    if (Pc != ~0ull && !ELF_SymRangesHold(Scope, Pc)) return -1;
    ++Depth;
  }
  return Depth;
}

void _KeepLocalsInScope(QSymList& Locals, U64 Pc) {
  QList<QPair<I32, ELF_SYM_HANDLE>> Ranked;
  for (ELF_SYM_HANDLE h : Locals) {
    const I32 Depth = _GetBlockDepthAt(h, Pc);
    if (Depth >= 0) Ranked.append({Depth, h});
  }
  // _ResolveLocal takes the first entry, so this order lets a declaration in an inner block shadow
  // one at function level, which has depth 0.
  std::stable_sort(Ranked.begin(), Ranked.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  Locals.clear();
  for (const auto& r : Ranked)
    Locals.append(r.second);
}

QString _GetScopeText(ELF_SYM_HANDLE Scope) {
  // _GetScopeDistance compares this text with a candidate's scope name, so both must have the same
  // form.
  if (ELF_GetSymKind(Scope) == TAG_COMPILE_UNIT) return YFile::GetFileName(ELF_GetSymName(Scope));
  return ELF_GetSymQualifiedName(Scope, true);
}

I32 _GetScopeDistance(ELF_SYM_HANDLE Candidate, ELF_SYM_HANDLE Scope) {
  if (Scope == 0) return -1;
  const QString Text = _GetScopeText(Scope);
  const QString Name = ELF_GetSymScopeName(Candidate);
  if (Name.isEmpty() || !Text.startsWith(Name)) return -1;
  // For the scope "A::B::f", a candidate in "A::B" gets 2 - 1 = 1 and one in "A" gets 2 - 0 = 2,
  // so the nearer one wins.
  const I32 Distance = (I32)(Text.count(QLatin1String("::")) - Name.count(QLatin1String("::")));
  return Distance >= 0 ? Distance : -1;
}

void _SortByScopeDistance(QSymList& Candidates, ELF_SYM_HANDLE Scope) {
  QList<QPair<U32, ELF_SYM_HANDLE>> Ranked;
  for (ELF_SYM_HANDLE h : Candidates)
    Ranked.append({(U32)_GetScopeDistance(h, Scope), h}); // -1, not enclosing, ranks last
  std::stable_sort(Ranked.begin(), Ranked.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (int i = 0; i < Ranked.size(); ++i)
    Candidates[i] = Ranked[i].second;
}

void _FilterByScope(QSymList& Candidates, const CSrcLoc& Scope) {
  // A single candidate stays even when its scope does not enclose the location; _GetThisInScope
  // therefore checks the distance itself.
  if (Candidates.size() < 2) return;
  const ELF_SYM_HANDLE Ref = Scope.IsValid() ? _GetSrcLocScope(Scope) : _GetAddrScope();
  _SortByScopeDistance(Candidates, Ref);
}

QString CExpression::GetScopedName(const QString& Name, const CSrcLoc& Scope) {
  QSymList Globals = ELF_FindSymsByName(Name, true, false, false, false, false);
  if (Globals.size() < 2) return Name;
  _SortByScopeDistance(Globals, _GetSrcLocScope(Scope));
  QString ScopeText = ELF_GetSymScopeName(Globals.first());
  // A global without a scope name is qualified by the file of the location instead.
  if (ScopeText.isEmpty() && Scope.IsValid()) ScopeText = YFile::GetFileName(Scope.GetFilePath());
  return ScopeText.isEmpty() ? Name : ScopeText + QStringLiteral("::") + Name;
}

QString CExpression::QualifyName(const QString& Name, ELF_SYM_HANDLE Handle) {
  if (ELF_FindSymsByName(Name, true, true, false, false, false).size() < 2) return Name;
  const QString ScopeText = ELF_GetSymScopeName(Handle);
  return ScopeText.isEmpty() ? Name : ScopeText + QStringLiteral("::") + Name;
}

QList<ELF_SYM_HANDLE> CExpression::GetLocalsInScope(U64 Pc) {
  QSymList Locals = ELF_GetLocalSyms(true);
  Locals.removeAll(0);
  QSymList Kept;
  for (ELF_SYM_HANDLE h : Locals) {
    if (_GetBlockDepthAt(h, Pc) >= 0) Kept.append(h);
  }
  return Kept;
}
