// The breakpoint record: task filter, condition and skip count.
#include "gui/windows/breakpoints/CBreakpoint.h"

#include <QtDebug>

#include "values/CExpression.h"
#include "values/CSymbol.h"

bool CBreakpoint::IsTaskMatch() const {
  return true; // task filters need the RTOS view, which is not built yet
}

bool CBreakpoint::EvalCondition() {
  if (Condition.isEmpty()) return true;
  CExpression Expr;
  if (Expr.Parse(Condition) < 0) return true;
  qDebug().noquote() << "Evaluating BP condition:" << Condition;
  if (Expr.Evaluate(CSrcLoc()) < 0) {
    qWarning().noquote() << "error:" << Expr.GetErrorText();
    return false;
  }
  const CSymbol& Result = Expr.GetResult();
  if (!Result.IsValid()) return true;
  bool Ok = false;
  const U64 Value = Result.GetValueU64(&Ok, true) & 0xFFFFFFFFull;
  if (!Ok) return true;
  qDebug().noquote() << "result:" << Value;
  if (!TriggerOnChange) {
    LastCondValue = Value;
    return Value != 0;
  }
  const bool First = LastCondValue == ~0ULL;
  const bool Changed = !First && Value != LastCondValue;
  LastCondValue = Value;
  return Changed;
}

bool CBreakpoint::IsHitExamined() const {
  const I64 n = SkipCount;
  if (n <= 0) return true;
  if (!ReloadSkip && HitCount > (U64)n) return true;
  return HitCount % (U64)(n + 1) == 0;
}
