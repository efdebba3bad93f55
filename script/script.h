// SCRIPT_: the interpreter of the project language, the small C-like language of project
// files. Project functions call the host's commands and define the hooks that the host runs
// at fixed points of a debug session.
//
// The interpreter works on the source text itself: parsing records only declarations
// (constants, global variables, function heads with the position of their bodies); a body is
// read anew, statement by statement, each time its function runs. Everything it creates lives
// in one heap block that the host hands over (SCRIPT_HEAP_SIZE bytes) and that is used from
// both ends: the low region grows upward and holds what lives as long as the text (symbols,
// global storage, one copy of each string literal); the high region grows downward and holds
// what lives for one call (parameters, locals, copies of the host's text arguments), given
// back when the call returns. Nothing is freed one by one; the host discards the whole block
// when it loads another text.
//
// The language's rules, some of which differ from C on purpose:
// - Declarations: "__constant" [type words] name "=" expression ";"; global and local
//   variables [qualifiers] type ["*"] name ["[" count "]"] ";" with one declarator, no
//   initialiser and an integer literal count of at least 1; functions [qualifiers] type name
//   "(" parameters ")" "{" body "}", where the commas between parameters may be left out.
//   Locals are visible from their declaration to the end of the function, whatever block they
//   are declared in; a declaration in a loop body is made once, so the local keeps its value
//   from one pass to the next. Local storage starts with whatever the heap held.
// - Type words are only the predefined ones: char, int, __int8.. __int64, I8.. I64, U8.. U64
//   and void, with the qualifiers volatile, static, const, signed and unsigned, which are
//   recorded and change nothing. short, long, struct and the like are unknown identifiers.
// - Every value is a signed 64-bit integer. Reading a variable loads its 1 to 8 bytes and
//   extends them with zeros whatever the type: an I32 holding -1 reads 4294967295 and is not
//   below 0; only 8-byte variables read back negative values. Storing keeps the low bytes:
//   300 stored in a U8 reads 44.
// - No precedence: binary operators apply strictly from left to right, each to the value so
//   far and the single operand that follows, so 1 + 2 * 3 is 9 and a - b + c is (a - b) + c.
//   Parentheses are the only grouping. An operand takes at most one unary operator.
// - Operators: unary ++ -- ! ~ - +, where ++x and --x give x plus or minus 1 and change no
//   variable; binary >= <= && || == != << >> * / + - > < & | ^, all in 64 bits, comparisons
//   signed, shift counts taken modulo 64 (1 << 65 is 2), ">>" sign-filling, "/" truncating
//   toward zero; assignments = += -= *= /= &= |= ^= <<= >>=. There is no %, ?:, comma
//   operator, address-of, dereference, member access, post-increment or cast: (unsigned
//   int)x is no cast but a parenthesised type word, "unexpected identifier". && and || always
//   evaluate both sides, calls included: 0 && f() calls f.
// - Lexing: identifiers are a letter or "_" followed by letters, digits, "_" and ".", so
//   File.Open is one name; "<" and ">" never belong to a name, a<b is a less-than. Names are
//   case-sensitive. Integer literals are decimal or "0x" hexadecimal (lower-case x only), with
//   an optional "-", accumulated without overflow test. String literals have no escapes (a
//   backslash is an ordinary character) and end at the line; a string is only a whole
//   argument or a whole expression and stands for the address of its text.
// - Statements: blocks, "if"/"else", "while", "do"/"while", "return" value, assignments and
//   calls. "for", break, continue and switch do not exist. A function without an executed
//   return yields -1.
// - Skipped code (an untaken branch, a loop body whose condition is false) is read with
//   execution off: declarations are made and syntax errors reported, but nothing is called,
//   stored or returned.
// - Calls read one argument for each declared parameter (a failing argument fails the call
//   like any other error); host functions get their arguments as 64-bit values and texts as
//   addresses inside the heap.
//
// Limits: 32 parameters for script functions, 8 for host functions; calls nest at most
// SCRIPT_MAX_CALL_DEPTH deep and blocks, statements and parentheses SCRIPT_MAX_DEPTH deep;
// division by zero and the most negative value divided by -1 are errors.
//
// Errors set the context's error flag, message, line and column and call the host's error
// hook once. While the flag is set, parsing, registration and calls refuse to start.
//
// Single-threaded; a host function may call back into the same context (SCRIPT_CallFunc,
// SCRIPT_CallFuncEx) while a script function runs: each call saves and restores the reading
// position, the local list and the high region.
#pragma once

#include "core/types.h"

enum {
  SCRIPT_HEAP_SIZE = 1000000,  // the heap block the host hands over
  SCRIPT_MAX_PARAMS = 32,      // parameters of a script function
  SCRIPT_MAX_API_PARAMS = 8,   // parameters of a host function
  SCRIPT_MAX_CALL_DEPTH = 100, // script function calls active at once
  SCRIPT_MAX_DEPTH = 1000,     // statements, blocks and expressions nested at once
  SCRIPT_MSG_SIZE = 300,       // message buffer of the context
  SCRIPT_POLL_STEPS = 1024,    // executed statements between two polls; a power of 2
};

// Results of the calls from the host.
enum {
  SCRIPT_OK = 0,
  SCRIPT_FAILED = -1,
  SCRIPT_NOT_FOUND = -2, // the name is not a script function
};

// Kinds of arguments of SCRIPT_CallFuncEx.
enum {
  SCRIPT_ARG_NUMBER = 0, // the value is the number
  SCRIPT_ARG_TEXT = 1,   // the value is the address of a NUL-terminated text
};

// Kinds of symbol records; the values are part of the record format.
enum SCRIPT_SYMBOL_KIND {
  SK_BASE_TYPE = 0,    // Value = size in bytes (0 for void)
  SK_CONSTANT = 4,     // Value = the constant
  SK_POINTER = 6,      // pType = referenced type
  SK_FUNCTION = 7,     // pType = return type holder; pParams, pEntry or pfEntry, body position
  SK_QUALIFIER = 8,    // Value = qualifier id
  SK_ATTRIBUTE = 9,    // Value = attribute id (0: host function)
  SK_RETURN_TYPE = 10, // pType = the base type
  SK_VARIABLE = 11,    // pType = its type; pStorage = its bytes; pDecl = where it was declared
  SK_ARRAY = 12,       // pType = element type; NumElements
};

struct SCRIPT_SYMBOL;
struct SCRIPT_CONTEXT;

// A link of the qualifier chain of a symbol.
struct SCRIPT_QUALIFIER_LINK {
  SCRIPT_QUALIFIER_LINK* pNext; // next link
  SCRIPT_SYMBOL* pSymbol;       // the attached qualifier or attribute
};

// A host function: takes as many I64 arguments as its prototype has parameters (texts as
// their addresses) and returns I64. Stored untyped and called with its own arity.
typedef void SCRIPT_API_ENTRY();

// One record for every named or unnamed entity; which members are valid depends on Kind.
struct SCRIPT_SYMBOL {
  SCRIPT_SYMBOL* pNext;               // next in its list (global, local or parameter list)
  SCRIPT_QUALIFIER_LINK* pQualifiers; // attached qualifiers and attributes
  const char* sName;                  // NUL-terminated; "" for unnamed type records
  U32 NameLen;                        // length of sName
  U8 Kind;                            // SCRIPT_SYMBOL_KIND
  U8 bUntypedArgs;                    // functions: arguments are not checked against parameters
  union {
    U64 Value;            // base type size, constant value, qualifier or attribute id
    SCRIPT_SYMBOL* pType; // pointer, array, return type holder, variable: referenced type
  };
  union {
    U8* pStorage;           // variables: their bytes
    SCRIPT_SYMBOL* pParams; // functions: the parameter list
  };
  union {
    const char* pEntry;        // script functions: body position in the text
    SCRIPT_API_ENTRY* pfEntry; // host functions: the entry point
    const char* pDecl;         // variables: position of the declaration or string literal
  };
  const char* pBodyLineStart; // functions: line start at the body position
  I32 BodyLine;               // functions: line number at the body position
  I32 NumElements;            // arrays only
};

// Told of each error; the context's Line, ErrorColumn and sErrorMsg describe it.
typedef void SCRIPT_ERROR_HOOK(SCRIPT_CONTEXT* pCtx, void* pHookData);
// Called every SCRIPT_POLL_STEPS executed statements, so that the host can keep its window
// alive and set bStop to end code that would run for ever.
typedef void SCRIPT_POLL_FUNC(SCRIPT_CONTEXT* pCtx, void* pPollData);

// The interpreter's state; lives at the start of the heap block.
struct SCRIPT_CONTEXT {
  U8* pLow;                       // first free byte of the low region
  U8* pHigh;                      // end of the free gap (first byte of the high region)
  const char* pText;              // the UTF-8 source text, NUL-terminated, owned by the host
  const char* pCursor;            // current reading position
  const char* pLineStart;         // first character of the current line
  I32 Line;                       // current line number, from 1
  I32 ErrorColumn;                // column of the last error, from 1
  bool bError;                    // set by every error
  bool bStop;                     // set by the host to make running code end
  const char* sErrorMsg;          // text of the last error
  SCRIPT_ERROR_HOOK* pfOnError;   // the host's error hook, or null
  void* pHookData;                // handed to the hook
  SCRIPT_SYMBOL* pGlobalFirst;    // first of the global list
  SCRIPT_SYMBOL* pGlobalLast;     // last of the global list
  SCRIPT_SYMBOL* pLocalFirst;     // first of the running function's local list
  SCRIPT_SYMBOL* pLocalLast;      // last of the running function's local list
  SCRIPT_SYMBOL* pConstChar;      // __const_char, element type of string literals
  SCRIPT_SYMBOL* pConstQualifier; // const
  SCRIPT_SYMBOL* pLiterals;       // the string literals read so far, one per text position
  U8* pHeapStart;                 // first byte of the heap block
  U8* pHeapEnd;                   // end of the heap block
  I32 Depth;                      // statements, blocks and expressions being read
  I32 CallDepth;                  // script function calls running
  bool bConstInit;                // a constant's initialiser is being computed
  SCRIPT_POLL_FUNC* pfPoll;       // the host's poll function, or null
  void* pPollData;                // handed to the poll function
  U32 NumSteps;                   // statements executed, counted for the poll
  char acMsg[SCRIPT_MSG_SIZE];    // formatted messages
};

// Builds a context on the heap block (at least a few kilobytes; cleared here) for the
// NUL-terminated text, which must outlive it. Null when an argument is missing or the block
// is too small.
SCRIPT_CONTEXT* SCRIPT_Create(void* pHeap, U32 HeapSize, const char* sText,
                              SCRIPT_ERROR_HOOK* pfOnError, void* pHookData);
// As SCRIPT_Create, on a heap block that holds only zeros already (as calloc gives it): the
// block is not cleared again, so the pages the interpreter never reaches are never written.
SCRIPT_CONTEXT* SCRIPT_CreateOnZeroed(void* pHeap, U32 HeapSize, const char* sText,
                                      SCRIPT_ERROR_HOOK* pfOnError, void* pHookData);
// Appends a named 64-bit constant to the global list (the name is copied). 0, or -1.
I32 SCRIPT_AddConstant(SCRIPT_CONTEXT* pCtx, const char* sName, U64 Value);
// Registers a host function from its prototype, e.g.
// "__api__ int File.Open (const char* sFilePath);". With bUntypedArgs, arguments may be
// numbers or texts whatever the parameter types. 0, or -1 with the error reported.
I32 SCRIPT_AddAPIFunc(SCRIPT_CONTEXT* pCtx, const char* sPrototype, SCRIPT_API_ENTRY* pfEntry,
                      bool bUntypedArgs);
// Reads the whole text. 0, or -1 when an error is set.
I32 SCRIPT_Parse(SCRIPT_CONTEXT* pCtx);
// The first record of that name (exactly Len bytes), locals before globals; null when none.
SCRIPT_SYMBOL* SCRIPT_FindSymbol(SCRIPT_CONTEXT* pCtx, const char* sName, U32 Len);

// The interpreter that SCRIPT_CallFunc and SCRIPT_CallFuncEx work on; null for none.
void SCRIPT_SetCurrent(SCRIPT_CONTEXT* pCtx);
SCRIPT_CONTEXT* SCRIPT_GetCurrent();
// Runs a script function without arguments (parameters stay undeclared) and drops its
// result: SCRIPT_OK, SCRIPT_FAILED (also while the error or stop flag is set; the error flag
// then stays set) or SCRIPT_NOT_FOUND.
I32 SCRIPT_CallFunc(const char* sName);
// Runs a script function with NumArgs (at most SCRIPT_MAX_PARAMS) arguments of the given kinds
// (all numbers when paKinds is null) and stores its result: SCRIPT_OK, SCRIPT_FAILED (the
// error flag is cleared again) or SCRIPT_NOT_FOUND. More arguments than the function declares
// are refused with an error that names the function and both counts; missing ones are 0.
I32 SCRIPT_CallFuncEx(const char* sName, U32 NumArgs, const U8* paKinds, const I64* paValues,
                      I64* pResult);

// Installs the poll function (null: none).
void SCRIPT_SetPollFunc(SCRIPT_CONTEXT* pCtx, SCRIPT_POLL_FUNC* pfPoll, void* pPollData);
// Reads the body of a script function with execution off, as an untaken branch is read:
// syntax errors, unknown names and wrong argument counts are reported, nothing is called or
// stored. SCRIPT_OK, SCRIPT_FAILED (the error flag stays set) or SCRIPT_NOT_FOUND.
I32 SCRIPT_CheckFunc(SCRIPT_CONTEXT* pCtx, const char* sName);

// The text at an address that a host function received: non-null only when a NUL-terminated
// text starts there inside the heap.
const char* SCRIPT_GetText(const SCRIPT_CONTEXT* pCtx, I64 Addr);
