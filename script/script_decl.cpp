// Declarations of the project language: constants, variables, function heads and bodies,
// host function registration, and the parse of a whole text.
#include <climits>
#include <cstring>

#include "script/script_priv.h"

namespace {

const char CONSTANT_KEYWORD[] = "__constant";
const U32 POINTER_SIZE = 8;

bool _IsTypeWord(const SCRIPT_SYMBOL* pSym) {
  return pSym->Kind == SK_QUALIFIER || pSym->Kind == SK_BASE_TYPE;
}

// The identifier after blanks and comments, its length in *pLen (0 when none stands there).
const char* _PeekIdent(SCRIPT_CONTEXT* pCtx, U32* pLen) {
  *pLen = _SkipBlanksAndComments(pCtx) ? _GetIdentLength(pCtx->pCursor) : 0;
  return pCtx->pCursor;
}

// Reads a name into a copy in the given region; reports Missing when no name stands there.
const char* _ReadName(SCRIPT_CONTEXT* pCtx, bool bHigh, SCRIPT_ERROR Missing, U32* pLen) {
  const char* p = _PeekIdent(pCtx, pLen);
  if (pCtx->bError) return nullptr;
  if (*pLen == 0) {
    _SetScriptError(pCtx, Missing);
    return nullptr;
  }
  pCtx->pCursor += *pLen;
  return _CopyName(pCtx, bHigh, p, *pLen);
}

// The local declared at that text position in the running call, if any.
SCRIPT_SYMBOL* _FindLocalDecl(SCRIPT_CONTEXT* pCtx, const char* pDecl) {
  for (SCRIPT_SYMBOL* p = pCtx->pLocalFirst; p != nullptr; p = p->pNext) {
    if (p->Kind == SK_VARIABLE && p->pDecl == pDecl) return p;
  }
  return nullptr;
}

// What a variable declaration says, read before anything is allocated.
struct DECLARATOR {
  SCRIPT_SYMBOL* pBase; // the base type
  bool bPointer;        // "*" was given
  bool bArray;          // "[" count "]" was given
  I64 Count;            // element count of an array
  const char* pName;    // the name in the text
  U32 NameLen;          // its length
};

// [qualifiers] base-type ["*"] name ["[" count "]"]; qualifiers are linked to pVar when given.
bool _ReadDeclarator(SCRIPT_CONTEXT* pCtx, bool bHigh, SCRIPT_SYMBOL* pVar, DECLARATOR* pDecl) {
  SCRIPT_SYMBOL* pWord = _ReadKnownSymbol(pCtx);
  for (; pWord != nullptr && pWord->Kind == SK_QUALIFIER; pWord = _ReadKnownSymbol(pCtx)) {
    if (pVar != nullptr && !_LinkQualifier(pCtx, bHigh, pVar, pWord)) return false;
  }
  if (pWord == nullptr) return false;
  if (pWord->Kind != SK_BASE_TYPE) return _SetScriptError(pCtx, SE_VARIABLE_TYPE);
  pDecl->pBase = pWord;
  pDecl->bPointer = _TakeChar(pCtx, '*');
  pDecl->pName = _PeekIdent(pCtx, &pDecl->NameLen);
  if (pCtx->bError) return false;
  if (pDecl->NameLen == 0) return _SetScriptError(pCtx, SE_EXPECTED_IDENT);
  pCtx->pCursor += pDecl->NameLen;
  pDecl->bArray = _TakeChar(pCtx, '[');
  pDecl->Count = 1;
  if (!pDecl->bArray) return !pCtx->bError;
  if (!_ParseIntLiteral(pCtx, &pDecl->Count, false)) return false;
  if (pDecl->Count < 1 || pDecl->Count > INT_MAX) return _SetScriptError(pCtx, SE_ARRAY_SIZE);
  return _ExpectChar(pCtx, ']');
}

// Builds the type chain, name and storage of a declared variable.
bool _BuildVariable(SCRIPT_CONTEXT* pCtx, bool bHigh, SCRIPT_SYMBOL* pVar, const DECLARATOR& Decl) {
  SCRIPT_SYMBOL* pType = Decl.pBase;
  U64 ElementSize = Decl.pBase->Value;
  if (Decl.bPointer) {
    SCRIPT_SYMBOL* pPointer = _NewSymbol(pCtx, bHigh, SK_POINTER);
    if (pPointer == nullptr) return false;
    pPointer->pType = pType;
    pType = pPointer;
    ElementSize = POINTER_SIZE; // a pointer is read as 8 bytes, so it has 8 bytes
  }
  if (Decl.bArray) {
    SCRIPT_SYMBOL* pArray = _NewSymbol(pCtx, bHigh, SK_ARRAY);
    if (pArray == nullptr) return false;
    pArray->pType = pType;
    pArray->NumElements = (I32)Decl.Count;
    pType = pArray;
  }
  pVar->pType = pType;
  const char* sName = _CopyName(pCtx, bHigh, Decl.pName, Decl.NameLen);
  if (sName == nullptr) return false;
  _SetName(pVar, sName, Decl.NameLen);
  U64 Size = ElementSize * (U64)Decl.Count;
  pVar->pStorage = (U8*)(bHigh ? _AllocHigh(pCtx, Size) : _AllocLow(pCtx, Size));
  if (pVar->pStorage == nullptr) return _SetScriptError(pCtx, SE_OUT_OF_MEMORY);
  return true;
}

// "__constant" [type words] name "=" expression ";"
bool _DeclareConstant(SCRIPT_CONTEXT* pCtx) {
  pCtx->pCursor += sizeof(CONSTANT_KEYWORD) - 1;
  U32 Len;
  const char* p = _PeekIdent(pCtx, &Len);
  if (pCtx->bError) return false;
  SCRIPT_SYMBOL* pWord = Len != 0 ? SCRIPT_FindSymbol(pCtx, p, Len) : nullptr;
  if (pWord == nullptr || !_IsTypeWord(pWord)) return _SetScriptError(pCtx, SE_EXPECTED_BASE_TYPE);
  pCtx->pCursor += Len;
  while (pWord->Kind == SK_QUALIFIER) {
    pWord = _ReadKnownSymbol(pCtx);
    if (pWord == nullptr) return false;
  }
  const char* pName = _PeekIdent(pCtx, &Len);
  if (pCtx->bError) return false;
  if (Len == 0) return _SetScriptError(pCtx, SE_EXPECTED_NAME);
  if (SCRIPT_FindSymbol(pCtx, pName, Len) != nullptr) return _SetScriptError(pCtx, SE_DUPLICATE);
  pCtx->pCursor += Len;
  const char* sName = _CopyName(pCtx, false, pName, Len);
  if (sName == nullptr || !_ExpectChar(pCtx, '=')) return false;
  SCRIPT_SYMBOL* pString;
  I64 Value;
  // Computed at once, without calls; faults such as a division by zero are reported.
  pCtx->bConstInit = true;
  I32 r = _EvalExpr(pCtx, false, &pString, &Value, EXPECT_ANY, false);
  pCtx->bConstInit = false;
  if (r == EVAL_ERROR) return _SetScriptError(pCtx, SE_BAD_INITIALISER);
  if (!_ExpectChar(pCtx, ';')) return false;
  SCRIPT_SYMBOL* pConst = _NewSymbol(pCtx, false, SK_CONSTANT);
  if (pConst == nullptr) return false;
  _SetName(pConst, sName, Len);
  pConst->Value = (U64)Value;
  _AppendGlobal(pCtx, pConst);
  return true;
}

// One parameter of a head: [qualifiers] base-type ["*"] name.
SCRIPT_SYMBOL* _ReadParam(SCRIPT_CONTEXT* pCtx) {
  SCRIPT_SYMBOL* pParam = _NewSymbol(pCtx, false, SK_VARIABLE);
  if (pParam == nullptr) return nullptr;
  SCRIPT_SYMBOL* pWord = _ReadKnownSymbol(pCtx);
  for (; pWord != nullptr && pWord->Kind == SK_QUALIFIER; pWord = _ReadKnownSymbol(pCtx)) {
    if (!_LinkQualifier(pCtx, false, pParam, pWord)) return nullptr;
  }
  if (pWord == nullptr) return nullptr;
  if (pWord->Kind != SK_BASE_TYPE) {
    _SetScriptError(pCtx, SE_EXPECTED_BASE_TYPE);
    return nullptr;
  }
  pParam->pType = pWord;
  if (_TakeChar(pCtx, '*')) {
    SCRIPT_SYMBOL* pPointer = _NewSymbol(pCtx, false, SK_POINTER);
    if (pPointer == nullptr) return nullptr;
    pPointer->pType = pWord;
    pParam->pType = pPointer;
  }
  U32 Len;
  const char* sName = _ReadName(pCtx, false, SE_EXPECTED_IDENT, &Len);
  if (sName == nullptr) return nullptr;
  _SetName(pParam, sName, Len);
  return pParam;
}

// "(" ["void"] ")" or "(" parameter {[","] parameter} ")"
bool _ReadParams(SCRIPT_CONTEXT* pCtx, SCRIPT_SYMBOL* pFunc, U32 MaxParams) {
  if (!_ExpectChar(pCtx, '(')) return false;
  SCRIPT_POS Start = _GetPos(pCtx);
  if (_TakeKeyword(pCtx, "void") && _TakeChar(pCtx, ')')) return true;
  if (pCtx->bError) return false;
  _SetPos(pCtx, Start);
  SCRIPT_SYMBOL* pLast = nullptr;
  for (U32 NumParams = 0; !_TakeChar(pCtx, ')'); ++NumParams) {
    if (pCtx->bError) return false;
    if (NumParams == MaxParams) return _SetScriptError(pCtx, SE_TOO_MANY_PARAMS);
    SCRIPT_SYMBOL* pParam = _ReadParam(pCtx);
    if (pParam == nullptr) return false;
    if (pLast != nullptr)
      pLast->pNext = pParam;
    else
      pFunc->pParams = pParam;
    pLast = pParam;
    _TakeChar(pCtx, ',');
  }
  return !pCtx->bError;
}

// [attributes] [qualifiers] base-type name "(" parameters ")"; appended to the global list
// when complete. Only host functions carry the attribute "__api__".
SCRIPT_SYMBOL* _ParseFuncHead(SCRIPT_CONTEXT* pCtx, bool bApi) {
  SCRIPT_SYMBOL* pFunc = _NewSymbol(pCtx, false, SK_FUNCTION);
  SCRIPT_SYMBOL* pReturn = pFunc ? _NewSymbol(pCtx, false, SK_RETURN_TYPE) : nullptr;
  if (pReturn == nullptr) return nullptr;
  pFunc->pType = pReturn;
  SCRIPT_SYMBOL* pWord = _ReadKnownSymbol(pCtx);
  for (; pWord != nullptr && pWord->Kind == SK_ATTRIBUTE; pWord = _ReadKnownSymbol(pCtx)) {
    pCtx->pCursor -= pWord->NameLen; // errors point at the attribute
    if (pWord->Value != 0) return _SetScriptError(pCtx, SE_BAD_ATTRIBUTE), nullptr;
    if (!bApi) return _SetScriptError(pCtx, SE_API_ATTRIBUTE), nullptr;
    pCtx->pCursor += pWord->NameLen;
    if (!_LinkQualifier(pCtx, false, pFunc, pWord)) return nullptr;
  }
  while (pWord != nullptr && pWord->Kind == SK_QUALIFIER)
    pWord = _ReadKnownSymbol(pCtx);
  if (pWord == nullptr) return nullptr;
  if (pWord->Kind != SK_BASE_TYPE) {
    pCtx->pCursor -= pWord->NameLen;
    return _SetScriptError(pCtx, SE_EXPECTED_BASE_TYPE), nullptr;
  }
  pReturn->pType = pWord;
  U32 Len;
  const char* sName = _ReadName(pCtx, false, SE_EXPECTED_IDENT, &Len);
  if (sName == nullptr) return nullptr;
  // A script function may not take a name that a command, constant or variable has: lookups
  // find the first record of a name, so it could never run. A second script function of a
  // name is kept (the first one runs).
  const SCRIPT_SYMBOL* pFirst = bApi ? nullptr : SCRIPT_FindSymbol(pCtx, sName, Len);
  if (pFirst != nullptr && (pFirst->Kind != SK_FUNCTION || _HasAttribute(pFirst, 0))) {
    pCtx->pCursor -= Len; // the error points at the name
    const SCRIPT_ERROR Error =
        pFirst->Kind == SK_FUNCTION ? SE_NAME_IS_COMMAND : SE_NAME_IS_DECLARED;
    return _SetNameError(pCtx, Error, pCtx->pCursor, Len), nullptr;
  }
  _SetName(pFunc, sName, Len);
  if (!_ReadParams(pCtx, pFunc, bApi ? SCRIPT_MAX_API_PARAMS : SCRIPT_MAX_PARAMS)) return nullptr;
  _AppendGlobal(pCtx, pFunc);
  return pFunc;
}

// Moves past "{" .. the matching "}", counting braces outside comments.
bool _SkipBody(SCRIPT_CONTEXT* pCtx) {
  if (!_SkipBlanksAndComments(pCtx)) return false;
  if (*pCtx->pCursor != '{') return _SetScriptError(pCtx, SE_EXPECTED_BRACE);
  U32 Depth = 0;
  do {
    char c = *pCtx->pCursor;
    if (c == 0) return _SetScriptError(pCtx, SE_EOF_IN_BODY);
    if (c == '{')
      ++Depth;
    else if (c == '}')
      --Depth;
    ++pCtx->pCursor;
    if (Depth != 0 && !_SkipBlanksAndComments(pCtx)) return false;
  } while (Depth != 0);
  return true;
}

// A function head followed by its body, which is skipped: it is read when the function runs.
bool _DefineFunction(SCRIPT_CONTEXT* pCtx) {
  SCRIPT_SYMBOL* pFunc = _ParseFuncHead(pCtx, false);
  if (pFunc == nullptr) return false;
  pFunc->pEntry = pCtx->pCursor;
  pFunc->pBodyLineStart = pCtx->pLineStart;
  pFunc->BodyLine = pCtx->Line;
  return _SkipBody(pCtx);
}

// One top-level item: a constant, a global variable or a function definition.
bool _ParseItem(SCRIPT_CONTEXT* pCtx) {
  U32 Len;
  const char* p = _PeekIdent(pCtx, &Len);
  if (Len == sizeof(CONSTANT_KEYWORD) - 1 && memcmp(p, CONSTANT_KEYWORD, Len) == 0)
    return _DeclareConstant(pCtx);
  // A ";" before any "(" marks a variable declaration.
  const char* pMark = strpbrk(p, ";(");
  if (pMark != nullptr && *pMark == ';') {
    SCRIPT_POS Start = _GetPos(pCtx);
    SCRIPT_SYMBOL* pWord = _ReadKnownSymbol(pCtx);
    if (pWord == nullptr) return false;
    _SetPos(pCtx, Start);
    if (_IsTypeWord(pWord)) return _DeclareVariable(pCtx, true);
  }
  return _DefineFunction(pCtx);
}

} // namespace

bool _DeclareVariable(SCRIPT_CONTEXT* pCtx, bool bGlobal) {
  bool bHigh = !bGlobal;
  if (!_SkipBlanksAndComments(pCtx)) return false;
  const char* pStart = pCtx->pCursor;
  // A local declaration read again (in a loop) keeps its first record.
  bool bNew = bGlobal || _FindLocalDecl(pCtx, pStart) == nullptr;
  SCRIPT_SYMBOL* pVar = bNew ? _NewSymbol(pCtx, bHigh, SK_VARIABLE) : nullptr;
  if (bNew && pVar == nullptr) return false;
  DECLARATOR Decl;
  if (!_ReadDeclarator(pCtx, bHigh, pVar, &Decl)) return false;
  if (bNew) {
    if (!_BuildVariable(pCtx, bHigh, pVar, Decl)) return false;
    pVar->pDecl = pStart;
    if (bGlobal)
      _AppendGlobal(pCtx, pVar);
    else
      _AppendLocal(pCtx, pVar);
  }
  return _ExpectChar(pCtx, ';');
}

I32 SCRIPT_AddAPIFunc(SCRIPT_CONTEXT* pCtx, const char* sPrototype, SCRIPT_API_ENTRY* pfEntry,
                      bool bUntypedArgs) {
  if (pCtx == nullptr || sPrototype == nullptr || pfEntry == nullptr) return -1;
  if (pCtx->bError || pCtx->bStop) return -1;
  // The prototype is read in place of the text; errors give its own line and column.
  SCRIPT_POS Saved = _GetPos(pCtx);
  _SetPos(pCtx, SCRIPT_POS{sPrototype, sPrototype, 1});
  SCRIPT_SYMBOL* pFunc = _ParseFuncHead(pCtx, true);
  bool bOk = pFunc != nullptr && _ExpectChar(pCtx, ';');
  if (bOk) {
    pFunc->pfEntry = pfEntry;
    pFunc->bUntypedArgs = bUntypedArgs ? 1 : 0;
    // Registration makes it a host function, whether or not the prototype says "__api__".
    if (!_HasAttribute(pFunc, 0)) {
      SCRIPT_SYMBOL* pApi = SCRIPT_FindSymbol(pCtx, "__api__", 7);
      bOk = _LinkQualifier(pCtx, false, pFunc, pApi);
    }
  }
  _SetPos(pCtx, Saved);
  return bOk ? 0 : -1;
}

I32 SCRIPT_Parse(SCRIPT_CONTEXT* pCtx) {
  if (pCtx == nullptr || pCtx->bError || pCtx->bStop) return -1;
  while (!pCtx->bStop && _SkipBlanksAndComments(pCtx) && *pCtx->pCursor != 0) {
    const char* pBefore = pCtx->pCursor;
    if (!_ParseItem(pCtx)) break;
    if (pCtx->pCursor == pBefore) { // every item reads text; this one read none
      _SetScriptError(pCtx, SE_EXPECTED_IDENT);
      break;
    }
  }
  return pCtx->bError ? -1 : 0;
}
