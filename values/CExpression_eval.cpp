// CExpression: evaluation of the parse tree at a scope, and the operand resolvers.
#include <cstring>

#include <QHash>

#include "core/const.h"
#include "core/coreplugin.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "elf/elfp_loc.h"
#include "symbols/symdb.h"
#include "values/CExpression.h"
#include "values/CExpression_priv.h"
#include "values/COperator_priv.h"
#include "values/exprmsg.h"

namespace {

enum { MAX_MACRO_DEPTH = 64 }; // nested macro expansions followed

// The resolvers in the order they are tried.
EXPR_RESOLVER* const _apResolvers[] = {
    _ResolveLiteral, _ResolveLocal,  _ResolveGlobal,   _ResolveTypeName,
    _ResolveMacro,   _ResolveSysVar, _ResolveConstant,
};

bool _IsLiteralStart(QChar c) {
  return (c >= '0' && c <= '9') || c == 'X' || c == 'x' || (c >= 'A' && c <= 'F') ||
         (c >= 'a' && c <= 'f') || c == '.' || c == ',';
}

// Operator statuses as the expression reports them.
I32 _MapOperatorStatus(I32 Status) {
  switch (Status) {
  case OPER_INVALID_TYPE:
  case OPER_INVALID_VALUE:
  case OPER_INVALID_LOC:
    return EXPR_EVAL_ERROR;
  case OPER_READ_FAILED:
    return EXPR_READOUT_ERROR;
  default:
    return EXPR_FAILED;
  }
}

// A process-wide cache from a name to an index, failures (-1) included; the name is the key.
I32 _CachedIndex(QHash<QString, I32>& Cache, const QString& Name, I32 (*pfLookup)(const QString&)) {
  auto It = Cache.constFind(Name);
  if (It != Cache.constEnd()) return It.value();
  I32 Index = pfLookup(Name);
  Cache.insert(Name, Index);
  return Index;
}

I32 _SysVarIdByName(const QString& Name) {
  const QByteArray Utf8 = Name.toUtf8();
  for (I32 Id = 0; Id < SYSVAR_COUNT; ++Id) {
    if (Utf8 == SYSVAR_GetName((SYSVAR_ID)Id)) return Id;
  }
  return -1;
}

I32 _ConstIndexByName(const QString& Name) {
  return CONST_FindIndex(Name.toUtf8().constData());
}

// Globals and ELF symbols of a name, the one the scope means first.
QSymList _GlobalsInScope(const QString& Name, const CSrcLoc& Scope) {
  QSymList Found = ELF_FindSymsByName(Name, true, false, false, true, true);
  _FilterByScope(Found, Scope);
  return Found;
}

// Names of the macros being expanded, innermost last.
QStringList& _MacroStack() {
  static QStringList Stack;
  return Stack;
}

bool _IsStructOrClass(const CSymbol& Sym) {
  return Sym.Kind == TYPE_KIND_STRUCT || Sym.Kind == TYPE_KIND_CLASS;
}

// A local or parameter, at the PC the target holds.
CSymbol _LocalSymbol(ELF_SYM_HANDLE Handle) {
  // The location is chosen at the PC of the frame the value is read in, not from the
  // device's cached PC, which its thread may not have filled yet.
  return CSymbol(Handle, ELF_GetSelectedFramePC(), 0, nullptr);
}

// The member of that name of the object "this" points to, when the scope lies in a member
// function; else the empty symbol. "this" is looked up once, as a local, and never through
// itself, so that a name that is no member cannot recurse.
CSymbol _MemberOfThis(const QString& Name, const CSrcLoc& Scope) {
  const ELF_SYM_HANDLE hThis = _GetThisInScope(Scope);
  if (hThis == 0) return CSymbol();
  CSymbol This = _LocalSymbol(hThis);
  CSymbol Member;
  Member.Name = Name;
  COperator Arrow(QStringLiteral("->"));
  CSymbol Result;
  if (Arrow.Evaluate(This, Member, Result) != OPER_OK || !Result.IsValid()) return CSymbol();
  return Result;
}

} // namespace

ELF_SYM_HANDLE _GetThisInScope(const CSrcLoc& Scope) {
  QSymList Found = ELF_FindSymsByName(QStringLiteral(EXPR_THIS), false, true, false, false, true);
  if (Found.isEmpty()) return 0;
  _FilterByScope(Found, Scope);
  const ELF_SYM_HANDLE Ref = Scope.IsValid() ? _GetSrcLocScope(Scope) : _GetAddrScope();
  return _GetScopeDistance(Found.first(), Ref) >= 0 ? Found.first() : 0;
}

I32 _ResolveLiteral(const QString& Token, bool, const CSrcLoc&, CSymbol* pSym) {
  if (Token.isEmpty() || !_IsLiteralStart(Token[0])) return EXPR_FAILED;
  QString Number = Token;
  StrConv::NormalizeNumber(Number, 0, true);
  bool Ok = false;
  const U64 Int = Number.toULongLong(&Ok, 0);
  if (Ok) {
    *pSym = _OperMakeResult(Token, CORE_BT_ULONGLONG, 0, Int);
    return EXPR_OK;
  }
  if (!StrConv::IsFloatStr(Number)) return EXPR_EVAL_ERROR;
  const float f = Number.toFloat();
  U32 Bits;
  memcpy(&Bits, &f, sizeof(Bits));
  *pSym = _OperMakeResult(Token, CORE_BT_FLOAT, 0, Bits);
  return EXPR_OK;
}

I32 _ResolveLocal(const QString& Token, bool IsCpp, const CSrcLoc& Scope, CSymbol* pSym) {
  QSymList Found = ELF_FindSymsByName(Token, false, true, false, false, true);
  _FilterByScope(Found, Scope);
  // Of the same-named locals of several blocks, the innermost block that holds the frame's PC.
  const U64 FramePc = ELF_GetSelectedFramePC();
  const CDevice* pDevice = CDevice::GetIfCreated();
  const U64 Pc = FramePc != ~0ull ? FramePc : pDevice != nullptr ? pDevice->GetCurrentPC() : ~0ull;
  _KeepLocalsInScope(Found, Pc);
  CSymbol Sym;
  if (!Found.isEmpty()) {
    Sym = _LocalSymbol(Found.first());
  } else if (IsCpp && Token != QLatin1String(EXPR_THIS)) {
    Sym = _MemberOfThis(Token, Scope);
  }
  if (Sym.hSym == 0) return EXPR_FAILED;
  // A local without storage here leaves the name to a global the scope sees.
  if (!Sym.HasDataLocation() && !_GlobalsInScope(Token, Scope).isEmpty()) return EXPR_FAILED;
  *pSym = Sym;
  return EXPR_OK;
}

I32 _ResolveGlobal(const QString& Token, bool, const CSrcLoc& Scope, CSymbol* pSym) {
  const QSymList Found = _GlobalsInScope(Token, Scope);
  if (Found.isEmpty()) return EXPR_FAILED;
  *pSym = CSymbol(Found.first(), ~0ull, 0, nullptr);
  return EXPR_OK;
}

I32 _ResolveTypeName(const QString& Token, bool, const CSrcLoc& Scope, CSymbol* pSym) {
  const CTypeDesc Type(0, Token);
  // A named enumeration is the program's own type, as wide as its debug information says.
  const bool NamedEnum =
      Type.Declarators.isEmpty() && Type.BaseType == CORE_BT_ENUM && !Type.PlainBaseText.isEmpty();
  if (NamedEnum) {
    QSymList Found = ELF_FindSymsByName(Type.PlainBaseText, false, false, true, false, true);
    _FilterByScope(Found, Scope);
    if (!Found.isEmpty()) {
      *pSym = CSymbol(Found.first(), ~0ull, 0, nullptr);
      return EXPR_OK;
    }
  }
  if (!Type.Declarators.isEmpty() || Type.BaseType != 0) {
    if (Type.Text.isEmpty()) return EXPR_FAILED;
    *pSym = CSymbol(Type.Text, Type, ELF_SYM_LOC{});
    return EXPR_OK;
  }
  QSymList Found = ELF_FindSymsByName(Type.PlainBaseText, false, false, true, false, true);
  _FilterByScope(Found, Scope);
  if (Found.isEmpty()) return EXPR_FAILED;
  *pSym = CSymbol(Found.first(), ~0ull, 0, nullptr);
  return EXPR_OK;
}

I32 _ResolveMacro(const QString& Token, bool, const CSrcLoc&, CSymbol* pSym) {
  const QString Replacement = ELF_MapName(Token);
  if (Replacement.isEmpty()) return EXPR_FAILED;
  QStringList& Stack = _MacroStack();
  if (Stack.contains(Token)) { // a macro that refers to itself names nothing
    *pSym = CSymbol();
    pSym->Name = Token;
    return EXPR_OK;
  }
  if (Stack.size() >= MAX_MACRO_DEPTH) return EXPR_FAILED;
  Stack.append(Token);
  CExpression Expansion(Replacement);
  const I32 Status = Expansion.Evaluate(CSrcLoc());
  Stack.removeLast();
  if (Status < 0) return EXPR_FAILED;
  *pSym = Expansion.GetResult();
  pSym->SetName(Token);
  return EXPR_OK;
}

I32 _ResolveSysVar(const QString& Token, bool, const CSrcLoc&, CSymbol* pSym) {
  static QHash<QString, I32> Cache;
  const I32 Id = _CachedIndex(Cache, Token, _SysVarIdByName);
  if (Id < 0 || Id >= SYSVAR_COUNT) return EXPR_FAILED;
  U64 Value = (U64)SYSVAR_GetInt((SYSVAR_ID)Id);
  if (SYSVAR_GetType((SYSVAR_ID)Id) != &SYSVAR_TYPE_U64) Value &= 0xFFFFFFFFu;
  *pSym = _OperMakeResult(Token, CORE_BT_ULONGLONG, 0, Value);
  return EXPR_OK;
}

I32 _ResolveConstant(const QString& Token, bool, const CSrcLoc&, CSymbol* pSym) {
  static QHash<QString, I32> Cache;
  const I32 Index = _CachedIndex(Cache, Token, _ConstIndexByName);
  if (Index < 0) Cache.remove(Token); // scripts define constants at run time: keep no failure
  const SCRIPT_CONSTANT* pConst = CONST_GetAt(Index);
  if (pConst == nullptr) return EXPR_FAILED;
  *pSym = _OperMakeResult(Token, CORE_BT_ULONGLONG, 0, (U64)pConst->Value);
  return EXPR_OK;
}

I32 CExpression::Evaluate(const CSrcLoc& Scope) {
  m_Scope = Scope;
  if (!m_pTree) m_pTree = std::make_shared<EXPR_TREE>(); // an expression never parsed
  if (!m_pTree->pRoot) {
    if (m_Status == EXPR_SYNTAX_ERROR) return EXPR_SYNTAX_ERROR; // parsing failed
    if (_BuildTree(m_Postfix, &m_pTree->pRoot) != EXPR_OK) {
      m_ErrorText = _DescribeTreeError();
      SetStatus(EXPR_SYNTAX_ERROR);
      return EXPR_SYNTAX_ERROR;
    }
  }
  m_ReadRanges.clear();
  I32 Status = EvaluateNode(m_pTree->pRoot.get());
  if (Status != EXPR_OK) {
    SetStatus(Status);
    return Status;
  }
  CSymbol& Result = m_pTree->pRoot->Value;
  if (!Result.IsValid()) {
    SetStatus(EXPR_EVAL_ERROR);
    return EXPR_EVAL_ERROR;
  }
  Status = _ReadResult(Result);
  if (Status != EXPR_OK) {
    SetStatus(Status);
    return Status;
  }
  m_ErrorText.clear();
  return (I32)(Result.Value.isEmpty() ? Result.ConstBytes.size() : Result.Value.size());
}

I32 CExpression::_ReadResult(CSymbol& Result) {
  if (Result.Loc.NumPieces == 0 && Result.hSym != 0 && ELF_IsLocalSym(Result.hSym))
    Result.SetLocation(Result.GetDataLocation());
  if (Result.hSym != 0 && ELF_IsFunc(Result.hSym)) {
    const U64 Addr = Result.GetAddress();
    Result.SetData(QByteArray((const char*)&Addr, 8));
    return EXPR_OK;
  }
  // A structure or array split by the compiler is shown with the parts that are left.
  const bool Aggregate = _IsStructOrClass(Result) || Result.Kind == TYPE_KIND_ARRAY;
  const bool Partly = Aggregate && Result.IsPartlyOptimizedOut();
  if (!Result.HasDataLocation() && !Result.IsConstant() && !Partly) {
    m_ErrorText = _DescribeNoValue(Result);
    return EXPR_UNKNOWN_OPERAND;
  }
  // Structures and classes are read by their members, whatever their size.
  if (Partly || Result.ByteSize < 1 || Result.ByteSize > 8 || _IsStructOrClass(Result))
    return EXPR_OK;
  const ELF_SYM_LOC L = Result.GetDataLocation();
  const bool Direct = L.NumPieces > 0 && ELF_LocIsInMemory(L) && ELF_LocIsFrameIndependent(L);
  const U64 Addr = Direct ? L.aPieces[0].Addr : Result.GetAddress();
  const U64 Size = Result.ByteSize;
  if (Addr != ~0ull) m_ReadRanges.append({Addr, Addr + Size < Addr ? 0 : Size});
  const QByteArray Bytes = Result.ReadBytes(Addr, Size, m_MemoryImage);
  if (Bytes.isEmpty()) return EXPR_READOUT_ERROR;
  Result.SetData(Bytes);
  return EXPR_OK;
}

QString CExpression::_DescribeNoValue(const CSymbol& Result) const {
  const CExpressionNode* pRoot = m_pTree->pRoot.get();
  if (pRoot->pLeft == nullptr && !_OperIsUnresolved(Result)) {
    CSymbol Type;
    if (_ResolveTypeName(pRoot->Token, m_IsCpp, m_Scope, &Type) == EXPR_OK &&
        Type.Name == Result.Name && Type.SymTag == Result.SymTag)
      return EXPRMSG_Text(EXPRMSG_NOT_A_VALUE, {EXPRMSG_Quote(pRoot->Token)});
  }
  return _OperWhyNoValue(Result, QStringLiteral("value"), m_Text.trimmed());
}

I32 CExpression::EvaluateNode(CExpressionNode* pNode) {
  if (pNode == nullptr) return EXPR_FAILED;
  if (pNode->pLeft) {
    I32 Status = EvaluateNode(pNode->pLeft.get());
    if (Status == EXPR_OK && pNode->pRight) Status = EvaluateNode(pNode->pRight.get());
    return Status != EXPR_OK ? Status : ApplyOperator(pNode);
  }
  return ResolveOperand(pNode);
}

I32 CExpression::ResolveOperand(CExpressionNode* pLeaf) {
  if (pLeaf->Token.isEmpty()) return EXPR_EVAL_ERROR;
  for (EXPR_RESOLVER* pfResolve : _apResolvers) {
    CSymbol Sym;
    if (pfResolve(pLeaf->Token, m_IsCpp, m_Scope, &Sym) != EXPR_OK) continue;
    pLeaf->Value = Sym;
    const CSymbol* pRoot = Sym.GetRoot();
    const bool Local = pRoot->Name == QLatin1String(EXPR_THIS) || pRoot->IsLocal();
    const bool Func = Sym.hSym != 0 && ELF_IsFunc(Sym.hSym);
    const ELF_SYM_LOC L = Sym.GetDataLocation();
    if (Local && !Func && L.NumPieces > 0 && ELF_LocIsInRegisters(L)) m_UsesRegisterLocal = true;
    if (!Func && Sym.hSym != 0 && ELF_SymLocIsList(Sym.hSym)) m_UsesPcDependentLoc = true;
    return EXPR_OK;
  }
  // Unknown: the failure shows at the root or at the operator that uses it.
  pLeaf->Value = CSymbol();
  pLeaf->Value.Name = pLeaf->Token;
  return EXPR_OK;
}

I32 CExpression::ApplyOperator(CExpressionNode* pNode) {
  COperator Op(pNode->Token);
  Op.MemoryImage = m_MemoryImage;
  CSymbol Left = pNode->pLeft ? pNode->pLeft->Value : CSymbol();
  CSymbol Right = pNode->pRight ? pNode->pRight->Value : CSymbol();
  CSymbol Result;
  I32 Status = Op.Evaluate(Left, Right, Result);
  if (!Op.ResultReusable) m_ConstantResult = false;
  m_ReadRanges.append(Op.ReadRanges);
  if (Status == OPER_OK) {
    pNode->Value = Result;
    return EXPR_OK;
  }
  pNode->Value = CSymbol();
  m_ErrorText = Op.GetErrorText(Status, Left, Right);
  return _MapOperatorStatus(Status);
}
