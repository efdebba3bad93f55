// Statements and calls of the project language: function bodies, the statements, calls of
// script and host functions, and the host's calls into the script.
#include <cstring>

#include "script/script_priv.h"

namespace {

// Executes statements straight from the source text: each statement function reads at the cursor
// and has its effects only when bExec is set, so the same code also passes over untaken branches
// and checks a function without running it. A host call finds its function by name, _RunInFrame
// saves the caller's state and binds arguments, and _RunFuncBody moves the cursor to the body and
// runs it through _ExecBlock and _ExecStatement. Calls inside the script come back here through
// _ReadCall. The STMT_ codes carry a return or a failure outwards through the nested statements,
// while bError and bStop in the context make further statements fail.
typedef I64 API0();
typedef I64 API1(I64);
typedef I64 API2(I64, I64);
typedef I64 API3(I64, I64, I64);
typedef I64 API4(I64, I64, I64, I64);
typedef I64 API5(I64, I64, I64, I64, I64);
typedef I64 API6(I64, I64, I64, I64, I64, I64);
typedef I64 API7(I64, I64, I64, I64, I64, I64, I64);
typedef I64 API8(I64, I64, I64, I64, I64, I64, I64, I64);

// What a call saves and puts back: reading position, local list, high region.
struct SCRIPT_FRAME {
  SCRIPT_POS Pos;
  SCRIPT_SYMBOL* pLocalFirst;
  SCRIPT_SYMBOL* pLocalLast;
  // Putting this back releases whatever the call took from the high region: slots, parameter
  // records and other high allocations.
  U8* pHigh;
};

// Empties the local list, so the callee's locals are appended to a list of its own and the
// caller's stays as it was. Each frame needs a matching _LeaveFrame, in reverse order, because the
// high region is released like a stack.
SCRIPT_FRAME _EnterFrame(SCRIPT_CONTEXT* pCtx) {
  SCRIPT_FRAME Frame = {_GetPos(pCtx), pCtx->pLocalFirst, pCtx->pLocalLast, pCtx->pHigh};
  pCtx->pLocalFirst = nullptr;
  pCtx->pLocalLast = nullptr;
  return Frame;
}

void _LeaveFrame(SCRIPT_CONTEXT* pCtx, const SCRIPT_FRAME& Frame) {
  _SetPos(pCtx, Frame.Pos);
  pCtx->pLocalFirst = Frame.pLocalFirst;
  pCtx->pLocalLast = Frame.pLocalLast;
  pCtx->pHigh = Frame.pHigh;
}

// Reads "(" condition ")".
bool _ReadCondition(SCRIPT_CONTEXT* pCtx, bool bExec, I64* pCond) {
  SCRIPT_SYMBOL* pString;
  if (!_ExpectChar(pCtx, '(')) return false;
  // A string condition leaves *pCond at 0, so it counts as false.
  if (_EvalExpr(pCtx, bExec, &pString, pCond, EXPECT_ANY, false) == EVAL_ERROR) return false;
  return _ExpectChar(pCtx, ')');
}

// "{" was read: statements up to "}".
I32 _ExecBlock(SCRIPT_CONTEXT* pCtx, I64* pResult, bool bExec) {
  for (;;) {
    if (!_SkipBlanksAndComments(pCtx)) return STMT_ERROR;
    if (*pCtx->pCursor == '}') {
      ++pCtx->pCursor;
      return STMT_DONE;
    }
    // At the end of the text no statement can be read; _ReadKnownSymbol then reports "expected an
    // identifier", which ends the loop when "}" is missing.
    I32 r = _ExecStatement(pCtx, pResult, bExec);
    // After a return the cursor stays in the middle of the block. That does no harm, since
    // _LeaveFrame puts the caller's position back.
    if (r != STMT_DONE) return r;
  }
}

// "return" expression ";"
I32 _ExecReturn(SCRIPT_CONTEXT* pCtx, I64* pResult, bool bExec) {
  SCRIPT_SYMBOL* pString;
  I64 Value;
  // The expression is required: a bare "return;" fails with "expected a value or an identifier".
  I32 r = _EvalExpr(pCtx, bExec, &pString, &Value, EXPECT_ANY, false);
  if (r == EVAL_ERROR || !_ExpectChar(pCtx, ';')) return STMT_ERROR;
  // A skipped return must not end the function; reading goes on behind it.
  if (!bExec) return STMT_DONE;
  *pResult = r == EVAL_STRING ? 0 : Value;
  return STMT_RETURNED;
}

// "if" "(" condition ")" statement ["else" statement]
I32 _ExecIf(SCRIPT_CONTEXT* pCtx, I64* pResult, bool bExec) {
  I64 Cond;
  if (!_ReadCondition(pCtx, bExec, &Cond)) return STMT_ERROR;
  // Both branches are read to bring the cursor past them, but at most one runs. An "else" goes to
  // the nearest "if", because the inner _ExecIf takes it first.
  I32 r = _ExecStatement(pCtx, pResult, bExec && Cond != 0);
  if (r != STMT_DONE) return r;
  if (_TakeKeyword(pCtx, "else")) return _ExecStatement(pCtx, pResult, bExec && Cond == 0);
  // A missing "else" is normal, but _TakeKeyword also returns false on an unclosed comment.
  return pCtx->bError ? STMT_ERROR : STMT_DONE;
}

// "while" "(" condition ")" statement; a false condition reads the body once, skipped.
I32 _ExecWhile(SCRIPT_CONTEXT* pCtx, I64* pResult, bool bExec) {
  // This is the position behind the keyword, where the condition is read anew each round. It
  // includes the line, which would otherwise keep growing with every round.
  SCRIPT_POS Start = _GetPos(pCtx);
  for (;;) {
    _SetPos(pCtx, Start);
    I64 Cond;
    if (!_ReadCondition(pCtx, bExec, &Cond)) return STMT_ERROR;
    bool bRun = bExec && Cond != 0;
    // The final round reads the body with bRun false, which leaves the cursor behind the loop.
    // With x = 2 and a body that lowers x by 1, "while (x)" runs the body twice and reads it a
    // third time.
    I32 r = _ExecStatement(pCtx, pResult, bRun);
    if (r != STMT_DONE) return r;
    if (!bRun) return STMT_DONE;
    if (pCtx->bStop) return STMT_ERROR;
  }
}

// "do" statement "while" "(" condition ")" ";"
I32 _ExecDo(SCRIPT_CONTEXT* pCtx, I64* pResult, bool bExec) {
  SCRIPT_POS Start = _GetPos(pCtx);
  for (;;) {
    _SetPos(pCtx, Start);
    I32 r = _ExecStatement(pCtx, pResult, bExec);
    if (r != STMT_DONE) return r;
    if (!_TakeKeyword(pCtx, "while")) {
      // _TakeKeyword has skipped blanks and comments, so Line is the line of the text found where
      // "while" was expected.
      if (!pCtx->bError) _SetScriptError(pCtx, SE_MISSING_WHILE, pCtx->Line);
      return STMT_ERROR;
    }
    I64 Cond;
    if (!_ReadCondition(pCtx, bExec, &Cond) || !_ExpectChar(pCtx, ';')) return STMT_ERROR;
    // Skipped code makes exactly one pass, whatever value the condition has.
    if (!bExec || Cond == 0) return STMT_DONE;
    if (pCtx->bStop) return STMT_ERROR;
  }
}

// Stores the low bytes of the value into a variable of base type or an array element.
bool _StoreVarElement(SCRIPT_CONTEXT* pCtx, const SCRIPT_SYMBOL* pVar, I64 Index, I64 Value) {
  const SCRIPT_SYMBOL* pType = pVar->pType;
  U64 Offset = 0;
  if (pType->Kind == SK_ARRAY) {
    // NumElements belongs to the array record, so the index is tested before pType moves on to the
    // element type.
    if (Index < 0 || Index >= pType->NumElements) return _SetScriptError(pCtx, SE_INDEX_RANGE);
    pType = pType->pType;
    // The element type's Value is its size in bytes: index 3 of 4-byte elements gives offset 12.
    // Nothing is stored until the kind and size tests below have passed.
    Offset = (U64)Index * pType->Value;
  }
  if (pType->Kind != SK_BASE_TYPE) return _SetScriptError(pCtx, SE_STORE_TYPE);
  if (pType->Value < 1) return _SetScriptError(pCtx, SE_STORE_SIZE_SMALL);
  if (pType->Value > 8) return _SetScriptError(pCtx, SE_STORE_SIZE_LARGE);
  _StoreBytes(pVar->pStorage + Offset, (U32)pType->Value, Value);
  return true;
}

// variable ["[" index "]"] assignment-operator expression ";"
I32 _ExecAssignment(SCRIPT_CONTEXT* pCtx, SCRIPT_SYMBOL* pVar, bool bExec) {
  I64 Index = 0;
  bool bInRange = true;
  if (pVar->pType->Kind == SK_ARRAY && !_ReadIndex(pCtx, bExec, pVar, &Index, &bInRange))
    return STMT_ERROR;
  SCRIPT_OP Op = _MatchAssignOp(pCtx);
  if (pCtx->bError) return STMT_ERROR;
  if (Op == OP_NONE) return STMT_DONE; // the text after the variable is the next statement
  SCRIPT_SYMBOL* pString;
  I64 Value;
  I32 r = _EvalExpr(pCtx, bExec, &pString, &Value, EXPECT_ANY, false);
  if (r == EVAL_ERROR || !_ExpectChar(pCtx, ';')) return STMT_ERROR;
  if (!bExec) return STMT_DONE;
  // A string has array type, so _LoadOperand reports "expected a base type" and the assignment
  // fails.
  if (r == EVAL_STRING && !_LoadOperand(pCtx, pString, &Value)) return STMT_ERROR;
  if (Op != OP_ASSIGN) {
    I64 Old;
    // The old value is loaded after the right side was evaluated, so a change made by a call on
    // the right counts. _LoadOperand accepts base types only, so a compound operator on an array
    // element is refused. In a 1-byte variable holding 250, "+= 10" computes 260 and stores 4.
    if (!_LoadOperand(pCtx, pVar, &Old) || !_ApplyBinary(pCtx, Op, Old, Value, &Value, true))
      return STMT_ERROR;
  }
  return _StoreVarElement(pCtx, pVar, Index, Value) ? STMT_DONE : STMT_ERROR;
}

// A statement that starts with a declared name.
I32 _ExecNamed(SCRIPT_CONTEXT* pCtx, bool bExec) {
  const char* pStart = pCtx->pCursor;
  SCRIPT_SYMBOL* pSym = _ReadKnownSymbol(pCtx);
  if (pSym == nullptr) return STMT_ERROR;
  switch (pSym->Kind) {
  case SK_QUALIFIER:
  case SK_BASE_TYPE: // declarations are made whether or not the statement runs
    // _DeclareVariable reads the qualifiers and the type itself, so the cursor returns to the
    // first word. Line needs no reset, because _ExecStatement had already skipped the blanks
    // before it.
    pCtx->pCursor = pStart;
    return _DeclareVariable(pCtx, false) ? STMT_DONE : STMT_ERROR;
  case SK_VARIABLE:
    return _ExecAssignment(pCtx, pSym, bExec);
  case SK_FUNCTION: {
    I64 Result;
    // The result of a call used as a statement is dropped.
    return _ReadCall(pCtx, pSym, bExec, ';', &Result) ? STMT_DONE : STMT_ERROR;
  }
  default: // a constant or an attribute: no effect
    return STMT_DONE;
  }
}

// Reports a keyword that cannot start a statement, at the keyword.
I32 _RefuseKeyword(SCRIPT_CONTEXT* pCtx, const char* pKeyword, SCRIPT_ERROR Error) {
  // _TakeKeyword has moved past the word; going back makes the error column point at it.
  pCtx->pCursor = pKeyword;
  _SetScriptError(pCtx, Error);
  return STMT_ERROR;
}

// The script function of that name that the host may call, or null.
SCRIPT_SYMBOL* _FindCallable(SCRIPT_CONTEXT* pCtx, const char* sName) {
  U32 Len = (U32)strlen(sName);
  for (SCRIPT_SYMBOL* p = pCtx->pGlobalFirst; p != nullptr; p = p->pNext) {
    if (p->NameLen != Len || memcmp(p->sName, sName, Len) != 0) continue;
    bool bScript = p->Kind == SK_FUNCTION && !_HasAttribute(p, 0) && p->pEntry != nullptr;
    // The first global with this name decides: if it is a variable, a host function or a function
    // without an entry, the search ends with null.
    return bScript ? p : nullptr;
  }
  return nullptr;
}

U32 _CountParams(const SCRIPT_SYMBOL* pFunc) {
  U32 NumParams = 0;
  for (const SCRIPT_SYMBOL* p = pFunc->pParams; p != nullptr; p = p->pNext)
    ++NumParams;
  return NumParams;
}

// Refuses a host call with more arguments than the function declares, reported at the
// function's body.
bool _CheckArgCount(SCRIPT_CONTEXT* pCtx, const SCRIPT_SYMBOL* pFunc, U32 NumArgs) {
  const U32 NumParams = _CountParams(pFunc);
  // Fewer arguments are accepted; _BindParams fills the remaining parameters with 0.
  if (NumArgs <= NumParams) return true;
  const SCRIPT_POS Pos = _GetPos(pCtx);
  // The position is moved only for the report, which takes its place in the text from the context,
  // and is put back right after.
  _SetPos(pCtx, SCRIPT_POS{pFunc->pEntry, pFunc->pBodyLineStart, pFunc->BodyLine});
  _SetScriptError(pCtx, SE_TOO_MANY_ARGS, pFunc->sName, NumArgs, NumParams);
  _SetPos(pCtx, Pos);
  return false;
}

// Binds the arguments to the parameters: locals whose storage is an 8-byte slot each.
bool _BindParams(SCRIPT_CONTEXT* pCtx, const SCRIPT_SYMBOL* pFunc, const SCRIPT_ARGS& Args) {
  const U32 NumParams = _CountParams(pFunc);
  if (NumParams == 0) return true;
  // One block holds all slots: three parameters take 24 bytes, with the second at offset 8.
  U8* pSlots = (U8*)_AllocHigh(pCtx, (U64)NumParams * 8);
  if (pSlots == nullptr) return _SetScriptError(pCtx, SE_OUT_OF_MEMORY);
  U32 i = 0;
  for (const SCRIPT_SYMBOL* p = pFunc->pParams; p != nullptr; p = p->pNext, ++i) {
    // The full 8 bytes are stored whatever the declared type, low byte first, so a narrower
    // parameter reads the low part: 300 passed to a 1-byte parameter reads as 44.
    _StoreBytes(pSlots + i * 8, 8, i < Args.NumArgs ? Args.aValue[i] : 0);
    SCRIPT_SYMBOL* pLocal = _NewSymbol(pCtx, true, SK_VARIABLE);
    if (pLocal == nullptr) return false;
    *pLocal = *p;
    // The copied record still links to the next declared parameter; that link must be cut before
    // the record joins the local list. Working on copies leaves the declaration untouched and
    // gives each recursive call its own storage.
    pLocal->pNext = nullptr;
    pLocal->pStorage = pSlots + i * 8;
    _AppendLocal(pCtx, pLocal);
  }
  return true;
}

// Runs a script function body with an empty local list, after binding the arguments when given.
I32 _RunInFrame(SCRIPT_CONTEXT* pCtx, SCRIPT_SYMBOL* pFunc, const SCRIPT_ARGS* pArgs,
                I64* pResult) {
  // Script calls recurse on the native stack, so their depth is limited. The test comes before
  // _EnterFrame, when there is nothing to undo yet.
  if (pCtx->CallDepth >= SCRIPT_MAX_CALL_DEPTH) {
    _SetScriptError(pCtx, SE_CALL_DEPTH);
    return -1;
  }
  SCRIPT_FRAME Frame = _EnterFrame(pCtx);
  ++pCtx->CallDepth;
  I32 r = -1;
  // A failed binding skips the body but still reaches the restoring steps below.
  if (pArgs == nullptr || _BindParams(pCtx, pFunc, *pArgs)) r = _RunFuncBody(pCtx, pFunc, pResult);
  --pCtx->CallDepth;
  _LeaveFrame(pCtx, Frame);
  return r;
}

} // namespace

// statement: block | return | if | while | do | declaration | assignment | call
I32 _ExecStatement(SCRIPT_CONTEXT* pCtx, I64* pResult, bool bExec) {
  if (pCtx->bError || pCtx->bStop) return STMT_ERROR;
  // The mask works as a "every so many steps" test only if SCRIPT_POLL_STEPS is a power of two;
  // with 1024 it would call the function at steps 1024, 2048 and so on. Skipped statements are not
  // counted.
  if (bExec && pCtx->pfPoll != nullptr && (++pCtx->NumSteps & (SCRIPT_POLL_STEPS - 1)) == 0) {
    pCtx->pfPoll(pCtx, pCtx->pPollData);
    // The poll function may have set bStop, which ends the script before this statement has any
    // effect.
    if (pCtx->bStop) return STMT_ERROR;
  }
  SCRIPT_NEST Nest(pCtx);
  if (!Nest.Ok || !_SkipBlanksAndComments(pCtx)) return STMT_ERROR;
  // Taken after the blanks, so that _RefuseKeyword can point at the keyword itself.
  const char* pStart = pCtx->pCursor;
  if (_TakeChar(pCtx, '{')) return _ExecBlock(pCtx, pResult, bExec);
  if (_TakeKeyword(pCtx, "return")) return _ExecReturn(pCtx, pResult, bExec);
  if (_TakeKeyword(pCtx, "if")) return _ExecIf(pCtx, pResult, bExec);
  if (_TakeKeyword(pCtx, "else")) return _RefuseKeyword(pCtx, pStart, SE_ELSE_WITHOUT_IF);
  if (_TakeKeyword(pCtx, "for")) return _RefuseKeyword(pCtx, pStart, SE_FOR);
  if (_TakeKeyword(pCtx, "while")) return _ExecWhile(pCtx, pResult, bExec);
  if (_TakeKeyword(pCtx, "do")) return _ExecDo(pCtx, pResult, bExec);
  // Names come last, so a symbol spelled like a keyword is never reached as a statement.
  return _ExecNamed(pCtx, bExec);
}

// The caller must have saved the reading position, because this moves it to the body and leaves it
// there. A body that reaches its "}" without a return yields -1; on failure *pResult is not
// written.
I32 _RunFuncBody(SCRIPT_CONTEXT* pCtx, const SCRIPT_SYMBOL* pFunc, I64* pResult) {
  I64 Result = -1;
  _SetPos(pCtx, SCRIPT_POS{pFunc->pEntry, pFunc->pBodyLineStart, pFunc->BodyLine});
  if (!_ExpectChar(pCtx, '{') || _ExecBlock(pCtx, &Result, true) == STMT_ERROR) return -1;
  *pResult = Result;
  return 0;
}

I32 _CallScriptFunc(SCRIPT_CONTEXT* pCtx, SCRIPT_SYMBOL* pFunc, const SCRIPT_ARGS& Args,
                    I64* pResult) {
  return _RunInFrame(pCtx, pFunc, &Args, pResult);
}

// Picks the function type by the number of arguments, because the entry is stored under one
// general type and must be cast back before the call. Arguments and result are 64-bit integers,
// with texts passed as addresses. The return value is 0 in each case, even when the count fits
// none and no call is made.
I32 _CallAPIFunc(const SCRIPT_SYMBOL* pFunc, const SCRIPT_ARGS& Args, I64* pResult) {
  const I64* a = Args.aValue;
  SCRIPT_API_ENTRY* e = pFunc->pfEntry;
  switch (Args.NumArgs) {
  case 0:
    *pResult = ((API0*)e)();
    break;
  case 1:
    *pResult = ((API1*)e)(a[0]);
    break;
  case 2:
    *pResult = ((API2*)e)(a[0], a[1]);
    break;
  case 3:
    *pResult = ((API3*)e)(a[0], a[1], a[2]);
    break;
  case 4:
    *pResult = ((API4*)e)(a[0], a[1], a[2], a[3]);
    break;
  case 5:
    *pResult = ((API5*)e)(a[0], a[1], a[2], a[3], a[4]);
    break;
  case 6:
    *pResult = ((API6*)e)(a[0], a[1], a[2], a[3], a[4], a[5]);
    break;
  case 7:
    *pResult = ((API7*)e)(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
    break;
  case 8:
    *pResult = ((API8*)e)(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
    break;
  default:
    *pResult = 0;
    break; // registration refuses more parameters
  }
  return 0;
}

// Runs a function without binding parameters and drops its result. A failure leaves bError set, so
// further calls are refused, unlike after SCRIPT_CallFuncEx.
I32 SCRIPT_CallFunc(const char* sName) {
  SCRIPT_CONTEXT* pCtx = SCRIPT_GetCurrent();
  if (pCtx == nullptr || pCtx->bError || pCtx->bStop) return SCRIPT_FAILED;
  if (sName == nullptr) return SCRIPT_NOT_FOUND;
  // A failed SCRIPT_CallFuncEx clears the flag but not the message, so an old text could still
  // stand here.
  pCtx->sErrorMsg = "";
  SCRIPT_SYMBOL* pFunc = _FindCallable(pCtx, sName);
  if (pFunc == nullptr) return SCRIPT_NOT_FOUND;
  I64 Result;
  return _RunInFrame(pCtx, pFunc, nullptr, &Result) == 0 ? SCRIPT_OK : SCRIPT_FAILED;
}

// A null function turns polling off; pPollData is handed back to the function on each poll.
void SCRIPT_SetPollFunc(SCRIPT_CONTEXT* pCtx, SCRIPT_POLL_FUNC* pfPoll, void* pPollData) {
  if (pCtx == nullptr) return;
  pCtx->pfPoll = pfPoll;
  pCtx->pPollData = pPollData;
}

// Parameters are bound to 0 so that the body finds them.
I32 SCRIPT_CheckFunc(SCRIPT_CONTEXT* pCtx, const char* sName) {
  if (pCtx == nullptr || pCtx->bError || pCtx->bStop) return SCRIPT_FAILED;
  if (sName == nullptr) return SCRIPT_NOT_FOUND;
  SCRIPT_SYMBOL* pFunc = _FindCallable(pCtx, sName);
  if (pFunc == nullptr) return SCRIPT_NOT_FOUND;
  SCRIPT_FRAME Frame = _EnterFrame(pCtx);
  SCRIPT_ARGS Args = {};
  I64 Result = -1;
  bool bOk = _BindParams(pCtx, pFunc, Args);
  if (bOk) {
    _SetPos(pCtx, SCRIPT_POS{pFunc->pEntry, pFunc->pBodyLineStart, pFunc->BodyLine});
    // With bExec false both branches of each "if" and every loop body are read once, while
    // assignments and calls have no effect. An error found here stays set in the context.
    bOk = _ExpectChar(pCtx, '{') && _ExecBlock(pCtx, &Result, false) != STMT_ERROR;
  }
  _LeaveFrame(pCtx, Frame);
  return bOk ? SCRIPT_OK : SCRIPT_FAILED;
}

I32 SCRIPT_CallFuncEx(const char* sName, U32 NumArgs, const U8* paKinds, const I64* paValues,
                      I64* pResult) {
  SCRIPT_CONTEXT* pCtx = SCRIPT_GetCurrent();
  if (pCtx == nullptr || sName == nullptr) return SCRIPT_NOT_FOUND;
  if ((NumArgs != 0 && paValues == nullptr) || NumArgs > SCRIPT_MAX_PARAMS) return SCRIPT_FAILED;
  // An error left by parsing or by a failed SCRIPT_CallFunc stays; calls refuse meanwhile.
  if (pCtx->bError || pCtx->bStop) return SCRIPT_FAILED;
  SCRIPT_SYMBOL* pFunc = _FindCallable(pCtx, sName);
  if (pFunc == nullptr) return SCRIPT_NOT_FOUND;
  if (!_CheckArgCount(pCtx, pFunc, NumArgs)) {
    // _CheckArgCount set the flag when it reported.
    pCtx->bError = false; // later calls can run
    return SCRIPT_FAILED;
  }
  // Saved before the copies are made. The callee's frame is entered after them, so leaving it
  // releases only what the callee took.
  U8* pHigh = pCtx->pHigh; // the copies of the texts live for the call
  SCRIPT_ARGS Args;
  Args.NumArgs = NumArgs;
  I32 r = 0;
  for (U32 i = 0; i < NumArgs && r == 0; ++i) {
    Args.aValue[i] = paValues[i];
    // Without paKinds all values are numbers; a null text is passed on as 0.
    if (paKinds == nullptr || paKinds[i] != SCRIPT_ARG_TEXT || paValues[i] == 0) continue;
    const char* sText = (const char*)(uintptr_t)paValues[i];
    size_t Len = strlen(sText);
    char* pCopy = (char*)_AllocHigh(pCtx, (U64)Len + 1);
    if (pCopy == nullptr) {
      // _SetScriptError returns false, so r becomes -1 and the call below is skipped.
      r = _SetScriptError(pCtx, SE_OUT_OF_MEMORY) ? 0 : -1;
      break;
    }
    memcpy(pCopy, sText, Len + 1);
    Args.aValue[i] = (I64)(uintptr_t)pCopy;
  }
  I64 Result = 0;
  if (r == 0) r = _CallScriptFunc(pCtx, pFunc, Args, &Result);
  pCtx->pHigh = pHigh;
  if (r != 0) {
    // The message stays for the host to read. bStop is not cleared, so a stopped script keeps
    // refusing calls.
    pCtx->bError = false; // later calls can run
    return SCRIPT_FAILED;
  }
  // Written only on success; a function that ended without a return gives -1, just like one that
  // returned -1.
  if (pResult != nullptr) *pResult = Result;
  return SCRIPT_OK;
}
