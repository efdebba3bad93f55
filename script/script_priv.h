// Internals of the project-language interpreter, shared by its files and checked one by one by
// the white-box tests.
#pragma once

#include "script/script.h"

// Error messages; the ids name them in the code. Texts with a conversion are formatted.
// clang-format off
#define SCRIPT_ERROR_TABLE(X)                                                                   \
  X(SE_COMMENT_OPEN,       "C-comment has not been closed properly")                            \
  X(SE_EXPECTED_CHAR,      "Expected a '%c'")                                                   \
  X(SE_EXPECTED_INT,       "expected an integer value")                                         \
  X(SE_ILLEGAL_STRING,     "illegal character in string")                                       \
  X(SE_EXPECTED_IDENT,     "expected an identifier")                                            \
  X(SE_UNKNOWN_IDENT,      "unknown identifier \"%.255s\"")                                     \
  X(SE_EXPECTED_BRACE,     "expected '{'")                                                      \
  X(SE_EOF_IN_BODY,        "unexpected end of file looking for '}'")                            \
  X(SE_EXPECTED_BASE_TYPE, "Syntax error. Expected base type")                                  \
  X(SE_EXPECTED_NAME,      "Syntax error. Expected identifier")                                 \
  X(SE_DUPLICATE,          "Duplicate declaration of identifier")                               \
  X(SE_BAD_INITIALISER,    "Syntax error when parsing value of variable/constant definition")   \
  X(SE_BAD_ATTRIBUTE,      "invalid function attribute")                                        \
  X(SE_API_ATTRIBUTE,      "attribute \"__api__\" is reserved for host functions")              \
  X(SE_VARIABLE_TYPE,      "currently only basic data types for variables are allowed")         \
  X(SE_OUT_OF_MEMORY,      "out of memory")                                                     \
  X(SE_OUT_OF_MEMORY_LINK, "Out of memory.")                                                    \
  X(SE_ARRAY_SIZE,         "array size must be at least 1")                                     \
  X(SE_TOO_MANY_PARAMS,    "too many parameters")                                               \
  X(SE_EXPECTED_VALUE_ID,  "expected a value or an identifier")                                 \
  X(SE_UNEXPECTED_IDENT,   "unexpected identifier \"%.255s\"")                                  \
  X(SE_WRONG_TYPE,         "wrong identifier type")                                             \
  X(SE_EXPECTED_VALUE,     "expected a value")                                                  \
  X(SE_INDEX_RANGE,        "array index out of range")                                          \
  X(SE_ARRAY_ELEMENT,      "currently, only arrays of base type variables are allowed")         \
  X(SE_VARIABLE_KIND,      "expected a variable of base or string type")                        \
  X(SE_BASE_SIZE,          "unsupported base type size")                                        \
  X(SE_EXPECTED_BASE,      "expected a base type")                                              \
  X(SE_DIVISION_BY_ZERO,   "division by zero")                                                  \
  X(SE_DIVISION_OVERFLOW,  "division overflow")                                                 \
  X(SE_ELSE_WITHOUT_IF,    "keyword \"else\" is not allowed without \"if\"")                    \
  X(SE_FOR,                "keyword \"for\" is not yet supported")                              \
  X(SE_MISSING_WHILE,      "Missing \"while\" at line %d")                                      \
  X(SE_STORE_TYPE,         "assignments are allowed for base types only")                       \
  X(SE_STORE_SIZE_SMALL,   "base type size must be at least 1 byte")                            \
  X(SE_STORE_SIZE_LARGE,   "base type size exceeds 8 bytes")                                    \
  X(SE_NESTING,            "statements or expressions nested too deep")                         \
  X(SE_CALL_DEPTH,         "script function calls nested too deep")                             \
  X(SE_TOO_MANY_ARGS,      "too many arguments for \"%.255s\": %u given, %u declared")         \
  X(SE_NAME_IS_COMMAND,    "function \"%.255s\" has the name of a command and could never be called") \
  X(SE_NAME_IS_DECLARED,   "function \"%.255s\" has the name of a constant or variable and could never be called")
// clang-format on

enum SCRIPT_ERROR {
#define SCRIPT_ERROR_ID(Id, Text) Id,
  SCRIPT_ERROR_TABLE(SCRIPT_ERROR_ID)
#undef SCRIPT_ERROR_ID
      SE_NUM_ERRORS
};

// Operations of the binary and assignment operators.
enum SCRIPT_OP {
  OP_GE,
  OP_LE,
  OP_AND,
  OP_OR,
  OP_EQ,
  OP_NE,
  OP_SHL,
  OP_SHR,
  OP_MUL,
  OP_DIV,
  OP_ADD,
  OP_SUB,
  OP_GT,
  OP_LT,
  OP_BITAND,
  OP_BITOR,
  OP_XOR,
  OP_ASSIGN,
  OP_NONE = -1, // no operator at the cursor
};

// Results of _EvalExpr.
enum {
  EVAL_ERROR = -1,
  EVAL_NUMBER = 0,
  EVAL_STRING = 1, // a string literal: *ppString is its value record
};

// What an expression must yield (the parameter it fills).
enum SCRIPT_EXPECT {
  EXPECT_ANY,     // anything
  EXPECT_POINTER, // a string or a pointer value
  EXPECT_BASE,    // a number that is no pointer value
};

// Results of _ExecStatement.
enum {
  STMT_ERROR = -1,
  STMT_DONE = 0,
  STMT_RETURNED = 1, // an executed "return" ended the function
};

// Argument values of one call.
struct SCRIPT_ARGS {
  U32 NumArgs;                   // values set
  I64 aValue[SCRIPT_MAX_PARAMS]; // numbers, or addresses of texts
};

// Reading position saved around a call.
struct SCRIPT_POS {
  const char* pCursor;
  const char* pLineStart;
  I32 Line;
};

//
// Heap, errors and symbols (script.cpp)
//

// Bytes from the low or the high region, 8-byte aligned; null when the gap is too small (no
// error reported).
void* _AllocLow(SCRIPT_CONTEXT* pCtx, U64 Size);
void* _AllocHigh(SCRIPT_CONTEXT* pCtx, U64 Size);
// A cleared symbol record from the low or the high region; "out of memory" when none fits.
SCRIPT_SYMBOL* _NewSymbol(SCRIPT_CONTEXT* pCtx, bool bHigh, U8 Kind);
// A NUL-terminated copy of Len bytes; "out of memory" when it does not fit.
char* _CopyName(SCRIPT_CONTEXT* pCtx, bool bHigh, const char* s, U32 Len);
void _SetName(SCRIPT_SYMBOL* pSym, const char* sName, U32 Len);
void _AppendGlobal(SCRIPT_CONTEXT* pCtx, SCRIPT_SYMBOL* pSym);
void _AppendLocal(SCRIPT_CONTEXT* pCtx, SCRIPT_SYMBOL* pSym);
// Links a qualifier or attribute to a symbol; "Out of memory." when the link does not fit.
bool _LinkQualifier(SCRIPT_CONTEXT* pCtx, bool bHigh, SCRIPT_SYMBOL* pTo,
                    SCRIPT_SYMBOL* pQualifier);
// Sets the error flag, message and column and calls the hook; always false, so that callers
// can return its value. Error is a SCRIPT_ERROR (an int, as va_start needs).
bool _SetScriptError(SCRIPT_CONTEXT* pCtx, I32 Error, ...);
// Reports an error whose message names Len bytes of the text at p (cut to 255).
bool _SetNameError(SCRIPT_CONTEXT* pCtx, SCRIPT_ERROR Error, const char* p, U32 Len);
const char* _ErrorText(SCRIPT_ERROR Error);
SCRIPT_POS _GetPos(const SCRIPT_CONTEXT* pCtx);
void _SetPos(SCRIPT_CONTEXT* pCtx, const SCRIPT_POS& Pos);
// One more level of nesting while it lives; Ok is false, with SE_NESTING reported, past
// SCRIPT_MAX_DEPTH.
struct SCRIPT_NEST {
  explicit SCRIPT_NEST(SCRIPT_CONTEXT* pContext);
  ~SCRIPT_NEST() { --pCtx->Depth; }
  SCRIPT_NEST(const SCRIPT_NEST&) = delete;
  SCRIPT_NEST& operator=(const SCRIPT_NEST&) = delete;
  SCRIPT_CONTEXT* pCtx;
  bool Ok;
};
// The base type at the end of a chain of pointer, array, return type and variable records.
SCRIPT_SYMBOL* _BaseTypeOf(SCRIPT_SYMBOL* pType);
bool _HasAttribute(const SCRIPT_SYMBOL* pSym, U64 Id);

//
// Lexer (script_lex.cpp)
//

// Skips blanks and comments, counting lines; false on an unclosed block comment.
bool _SkipBlanksAndComments(SCRIPT_CONTEXT* pCtx);
// Consumes the character after blanks and comments, or reports "Expected a '%c'".
bool _ExpectChar(SCRIPT_CONTEXT* pCtx, char c);
// Consumes the character after blanks and comments when it stands there.
bool _TakeChar(SCRIPT_CONTEXT* pCtx, char c);
// Consumes the keyword after blanks and comments when it stands there as a whole word.
bool _TakeKeyword(SCRIPT_CONTEXT* pCtx, const char* sKeyword);
// Length of the identifier at p, 0 when none starts there.
U32 _GetIdentLength(const char* p);
// Reads an integer literal after blanks and comments. Without one: the quiet form returns
// false with the cursor unmoved, the other reports "expected an integer value".
bool _ParseIntLiteral(SCRIPT_CONTEXT* pCtx, I64* pValue, bool bQuiet);
// Reads the string literal at the cursor (at its opening quote) into its value record, one
// per text position; null on error.
SCRIPT_SYMBOL* _ReadStringLiteral(SCRIPT_CONTEXT* pCtx);
// Reads a declared identifier after blanks and comments; null with "expected an identifier" or
// "unknown identifier" (cursor left at the name).
SCRIPT_SYMBOL* _ReadKnownSymbol(SCRIPT_CONTEXT* pCtx);

//
// Declarations (script_decl.cpp)
//

// [qualifiers] base-type ["*"] name ["[" count "]"] ";" as a global or a local.
bool _DeclareVariable(SCRIPT_CONTEXT* pCtx, bool bGlobal);

//
// Expressions (script_expr.cpp)
//

// Reads and computes the expression at the cursor (one operand when bOperandOnly).
I32 _EvalExpr(SCRIPT_CONTEXT* pCtx, bool bExec, SCRIPT_SYMBOL** ppString, I64* pNumber,
              SCRIPT_EXPECT Expect, bool bOperandOnly);
// Loads the value of a variable record of base type; false with "expected a base type" or
// "unsupported base type size".
bool _LoadOperand(SCRIPT_CONTEXT* pCtx, const SCRIPT_SYMBOL* pVar, I64* pValue);
// Loads Size (1..8) bytes little-endian, zero-extended; stores the low Size bytes.
I64 _LoadBytes(const U8* p, U32 Size);
void _StoreBytes(U8* p, U32 Size, I64 Value);
// Reads "[" index "]" of an array variable; *pInRange is false for an index outside the
// array (reported only when executing).
bool _ReadIndex(SCRIPT_CONTEXT* pCtx, bool bExec, const SCRIPT_SYMBOL* pArray, I64* pIndex,
                bool* pInRange);
// The assignment operator at the cursor (consumed), or OP_NONE.
SCRIPT_OP _MatchAssignOp(SCRIPT_CONTEXT* pCtx);
// Applies a binary or assignment operation. Division faults are errors when bReport, else
// give 0 (values of skipped code mean nothing).
bool _ApplyBinary(SCRIPT_CONTEXT* pCtx, SCRIPT_OP Op, I64 a, I64 b, I64* pResult, bool bReport);
// Reads "(" arguments ")" and the terminator (when not 0) of a call and makes the call when
// bExec; a failing argument fails the call (the error stays set). The result is 0 when no call
// is made.
bool _ReadCall(SCRIPT_CONTEXT* pCtx, SCRIPT_SYMBOL* pFunc, bool bExec, char Terminator,
               I64* pResult);

//
// Statements and calls (script_stmt.cpp)
//

I32 _ExecStatement(SCRIPT_CONTEXT* pCtx, I64* pResult, bool bExec);
I32 _RunFuncBody(SCRIPT_CONTEXT* pCtx, const SCRIPT_SYMBOL* pFunc, I64* pResult);
I32 _CallScriptFunc(SCRIPT_CONTEXT* pCtx, SCRIPT_SYMBOL* pFunc, const SCRIPT_ARGS& Args,
                    I64* pResult);
I32 _CallAPIFunc(const SCRIPT_SYMBOL* pFunc, const SCRIPT_ARGS& Args, I64* pResult);
