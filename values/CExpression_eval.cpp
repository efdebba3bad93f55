// CExpression: evaluation of the parse tree at a scope, and the operand resolvers.
#include <cstring>

#include <QHash>

#include "core/const.h"
#include "core/coreplugin.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "values/CExpression.h"
#include "values/CExpression_priv.h"

namespace {

// The resolvers in the order they are tried.
EXPR_RESOLVER* const _apResolvers[] = {
    _ResolveLiteral,
    _ResolveTypeName,
    _ResolveSysVar,
    _ResolveConstant,
};

CExprValue _ULongLongConstant(const QString& Name, U64 Value) {
  return CExprValue(Name, CTypeDesc(0, CORE_BT_ULONGLONG), QByteArray((const char*)&Value, 8));
}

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

} // namespace

I32 _ResolveLiteral(const QString& Token, bool, const CSrcLoc&, CExprValue* pValue) {
  if (Token.isEmpty() || !_IsLiteralStart(Token[0])) return EXPR_FAILED;
  QString Number = Token;
  StrConv::NormalizeNumber(Number, 0, true);
  bool Ok = false;
  U64 Int = Number.toULongLong(&Ok, 0);
  if (Ok) {
    *pValue = _ULongLongConstant(Token, Int);
    return EXPR_OK;
  }
  if (!StrConv::IsFloatStr(Number)) return EXPR_EVAL_ERROR;
  float f = Number.toFloat();
  *pValue = CExprValue(Token, CTypeDesc(0, CORE_BT_FLOAT), QByteArray((const char*)&f, 4));
  return EXPR_OK;
}

I32 _ResolveTypeName(const QString& Token, bool, const CSrcLoc&, CExprValue* pValue) {
  CTypeDesc Type(0, Token);
  if (Type.Declarators.isEmpty() && Type.BaseType == 0) return EXPR_FAILED;
  if (Type.Text.isEmpty()) return EXPR_FAILED;
  *pValue = CExprValue::FromType(Type.Text, Type);
  return EXPR_OK;
}

I32 _ResolveSysVar(const QString& Token, bool, const CSrcLoc&, CExprValue* pValue) {
  static QHash<QString, I32> Cache;
  const I32 Id = _CachedIndex(Cache, Token, _SysVarIdByName);
  if (Id < 0 || Id >= SYSVAR_COUNT) return EXPR_FAILED;
  U64 Value = (U64)SYSVAR_GetInt((SYSVAR_ID)Id);
  if (SYSVAR_GetType((SYSVAR_ID)Id) != SYSVAR_TYPE_U64) Value &= 0xFFFFFFFFu;
  *pValue = _ULongLongConstant(Token, Value);
  return EXPR_OK;
}

I32 _ResolveConstant(const QString& Token, bool, const CSrcLoc&, CExprValue* pValue) {
  static QHash<QString, I32> Cache;
  const SCRIPT_CONSTANT* pConst = CONST_GetAt(_CachedIndex(Cache, Token, _ConstIndexByName));
  if (pConst == nullptr) return EXPR_FAILED;
  *pValue = _ULongLongConstant(Token, (U64)pConst->Value);
  return EXPR_OK;
}

I32 CExpression::Evaluate(const CSrcLoc& Scope) {
  m_Scope = Scope;
  if (!m_pTree) m_pTree = std::make_shared<EXPR_TREE>(); // an expression never parsed
  if (!m_pTree->pRoot) {
    if (m_Status == EXPR_SYNTAX_ERROR) return EXPR_SYNTAX_ERROR; // parsing failed
    if (_BuildTree(m_Postfix, &m_pTree->pRoot) != EXPR_OK) {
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
  CExprValue& Result = m_pTree->pRoot->Value;
  if (!Result.IsValid()) {
    SetStatus(EXPR_EVAL_ERROR);
    return EXPR_EVAL_ERROR;
  }
  if (Result.Loc.NumPieces == 0) {
    SetStatus(EXPR_UNKNOWN_OPERAND);
    return EXPR_UNKNOWN_OPERAND;
  }
  const U64 Size = Result.GetByteSize();
  if (Size >= 1 && Size <= 8 && !Result.HasData()) {
    SetStatus(EXPR_READOUT_ERROR); // memory behind a computed address is not read here
    return EXPR_READOUT_ERROR;
  }
  m_ErrorText.clear();
  return (I32)Result.Data.size();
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
    CExprValue Value;
    if (pfResolve(pLeaf->Token, m_IsCpp, m_Scope, &Value) == EXPR_OK) {
      pLeaf->Value = Value;
      return EXPR_OK;
    }
  }
  // Unknown: the failure shows at the root or at the operator that uses it.
  pLeaf->Value = CExprValue();
  pLeaf->Value.Name = pLeaf->Value.Expr = pLeaf->Token;
  return EXPR_OK;
}

I32 CExpression::ApplyOperator(CExpressionNode* pNode) {
  COperator Op(pNode->Token);
  CExprValue Left = pNode->pLeft ? pNode->pLeft->Value : CExprValue();
  CExprValue Right = pNode->pRight ? pNode->pRight->Value : CExprValue();
  CExprValue Result;
  I32 Status = Op.Evaluate(Left, Right, Result);
  if (!Op.ResultReusable) m_ConstantResult = false;
  m_ReadRanges.append(Op.ReadRanges);
  if (Status == OPER_OK) {
    pNode->Value = Result;
    return EXPR_OK;
  }
  pNode->Value = CExprValue();
  m_ErrorText = Op.GetErrorText(Status, Left, Right);
  return _MapOperatorStatus(Status);
}
