// The lexer of the project language: blanks and comments, identifiers, keywords, integer and
// string literals. It reads the NUL-terminated text through the context's cursor.
#include <cstring>

#include "script/script_priv.h"

namespace {

// Moves the context's cursor over NUL-terminated text one token at a time, on request and without
// keeping a token list. The token readers first call _SkipBlanksAndComments, except
// _ReadStringLiteral, which must be called at the opening quote. Line and pLineStart advance with
// the cursor, so code that goes back over a line feed has to restore all three through _SetPos. A
// false or null result may mean that the token is not there or that an error was reported; bError
// tells the two apart.
bool _IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool _IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A dot continues a name but cannot start one, because _GetIdentLength asks for a letter first:
// "a.b1" is one identifier of length 4.
bool _IsIdentChar(char c) {
  return _IsLetter(c) || _IsDigit(c) || c == '.';
}

I32 _HexDigit(char c) {
  if (_IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void _NewLine(SCRIPT_CONTEXT* pCtx, const char* pLineFeed) {
  ++pCtx->Line;
  pCtx->pLineStart = pLineFeed + 1;
}

void _SkipBlanks(SCRIPT_CONTEXT* pCtx) {
  for (;;) {
    char c = *pCtx->pCursor;
    if (c == '\n')
      _NewLine(pCtx, pCtx->pCursor);
    else if (c != ' ' && c != '\t' && c != '\r')
      return;
    ++pCtx->pCursor;
  }
}

// "//" up to the line end or "/*" through "*/"; false when neither stands at the cursor.
bool _SkipComment(SCRIPT_CONTEXT* pCtx) {
  const char* p = pCtx->pCursor;
  if (p[0] != '/' || (p[1] != '/' && p[1] != '*')) return false;
  if (p[1] == '/') {
    p += 2;
    while (*p != 0 && *p != '\r' && *p != '\n')
      ++p;
    pCtx->pCursor = p;
    return true;
  }
  SCRIPT_POS Start = _GetPos(pCtx);
  for (p += 2; !(p[0] == '*' && p[1] == '/'); ++p) {
    if (*p == 0) { // reported where the comment starts
      // Line feeds passed in the comment have already moved Line, so the whole position goes back,
      // not just the cursor.
      _SetPos(pCtx, Start);
      // The negation yields true, "a comment stood here"; _SkipBlanksAndComments then leaves its
      // loop on bError and returns false.
      return !_SetScriptError(pCtx, SE_COMMENT_OPEN);
    }
    if (*p == '\n') _NewLine(pCtx, p);
  }
  pCtx->pCursor = p + 2;
  return true;
}

} // namespace

bool _SkipBlanksAndComments(SCRIPT_CONTEXT* pCtx) {
  do {
    _SkipBlanks(pCtx);
  } while (!pCtx->bError && _SkipComment(pCtx));
  if (pCtx->bError) return false;
  _SkipBlanks(pCtx);
  return true;
}

bool _TakeChar(SCRIPT_CONTEXT* pCtx, char c) {
  if (!_SkipBlanksAndComments(pCtx) || *pCtx->pCursor != c) return false;
  ++pCtx->pCursor;
  return true;
}

bool _ExpectChar(SCRIPT_CONTEXT* pCtx, char c) {
  if (_TakeChar(pCtx, c)) return true;
  // An unclosed comment has been reported already; a second report would replace its message.
  if (pCtx->bError) return false;
  return _SetScriptError(pCtx, SE_EXPECTED_CHAR, c);
}

bool _TakeKeyword(SCRIPT_CONTEXT* pCtx, const char* sKeyword) {
  if (!_SkipBlanksAndComments(pCtx)) return false;
  size_t Len = strlen(sKeyword);
  const char* p = pCtx->pCursor;
  // The next character must not continue a name: "do" is refused at "double" because 'u' follows.
  if (strncmp(p, sKeyword, Len) != 0 || _IsIdentChar(p[Len])) return false;
  pCtx->pCursor = p + Len;
  return true;
}

U32 _GetIdentLength(const char* p) {
  if (!_IsLetter(*p)) return 0;
  U32 Len = 1;
  while (_IsIdentChar(p[Len]))
    ++Len;
  return Len;
}

bool _ParseIntLiteral(SCRIPT_CONTEXT* pCtx, I64* pValue, bool bQuiet) {
  if (!_SkipBlanksAndComments(pCtx)) return false;
  const char* p = pCtx->pCursor;
  bool bNegative = *p == '-';
  if (bNegative) ++p;
  // Unsigned arithmetic lets long literals wrap modulo 2^64 without an error: 18446744073709551615
  // becomes -1.
  U64 Value = 0;
  // Without a hex digit after it, "0x" is read as the decimal 0 and the cursor stops at the 'x'.
  if (p[0] == '0' && p[1] == 'x' && _HexDigit(p[2]) >= 0) {
    for (p += 2; _HexDigit(*p) >= 0; ++p)
      Value = Value * 16 + (U64)_HexDigit(*p);
  } else if (_IsDigit(*p)) {
    for (; _IsDigit(*p); ++p)
      Value = Value * 10 + (U64)(*p - '0');
  } else {
    return bQuiet ? false : _SetScriptError(pCtx, SE_EXPECTED_INT);
  }
  pCtx->pCursor = p;
  *pValue = (I64)(bNegative ? 0 - Value : Value);
  return true;
}

SCRIPT_SYMBOL* _ReadStringLiteral(SCRIPT_CONTEXT* pCtx) {
  const char* pQuote = pCtx->pCursor;
  const char* pEnd = pQuote + 1;
  // There are no escapes: a backslash is an ordinary character and the next quote ends the string.
  while (*pEnd != '"' && *pEnd != '\n' && *pEnd != 0)
    ++pEnd;
  if (*pEnd != '"') {
    pCtx->pCursor = pQuote + 1;
    _SetScriptError(pCtx, SE_ILLEGAL_STRING);
    return nullptr;
  }
  pCtx->pCursor = pEnd + 1;
  // One value record and one copy of the text per literal position: evaluating a literal
  // again, in a loop or a hook run at every halt, takes no more heap.
  for (SCRIPT_SYMBOL* p = pCtx->pLiterals; p != nullptr; p = p->pNext) {
    // The key is the position of the opening quote, not the text, so equal literals at two places
    // get two records.
    if (p->pDecl == pQuote) return p;
  }
  U32 Len = (U32)(pEnd - pQuote - 1);
  // The records and the text come from the low region, so they outlive the high-region reset at
  // the end of a call.
  SCRIPT_SYMBOL* pVar = _NewSymbol(pCtx, false, SK_VARIABLE);
  SCRIPT_SYMBOL* pArray = pVar ? _NewSymbol(pCtx, false, SK_ARRAY) : nullptr;
  char* pText = pArray ? _CopyName(pCtx, false, pQuote + 1, Len) : nullptr;
  if (pText == nullptr) return nullptr;
  pArray->pType = pCtx->pConstChar;
  // The terminating NUL counts as an element: "abc" gives 4.
  pArray->NumElements = (I32)(Len + 1);
  pVar->pType = pArray;
  pVar->pStorage = (U8*)pText;
  pVar->pDecl = pQuote;
  pVar->pNext = pCtx->pLiterals;
  pCtx->pLiterals = pVar;
  return pVar;
}

SCRIPT_SYMBOL* _ReadKnownSymbol(SCRIPT_CONTEXT* pCtx) {
  if (!_SkipBlanksAndComments(pCtx)) return nullptr;
  U32 Len = _GetIdentLength(pCtx->pCursor);
  if (Len == 0) {
    _SetScriptError(pCtx, SE_EXPECTED_IDENT);
    return nullptr;
  }
  SCRIPT_SYMBOL* pSym = SCRIPT_FindSymbol(pCtx, pCtx->pCursor, Len);
  if (pSym == nullptr) {
    _SetNameError(pCtx, SE_UNKNOWN_IDENT, pCtx->pCursor, Len);
    return nullptr;
  }
  // The cursor passes the name only on success, which leaves errors pointing at it.
  pCtx->pCursor += Len;
  return pSym;
}
