// Internals of the expression parser and evaluator that white-box tests check one by one.
#pragma once

#include <memory>

#include <QString>
#include <QStringList>

#include "core/srcloc.h"
#include "symbols/symdb.h"
#include "values/CExpression.h"

enum { EXPR_MAX_DEPTH = 1000 }; // deepest parse tree that is built (bounds the tree walks)

// Shunting-yard conversion of a token list: 0, or EXPR_SYNTAX_ERROR on unmatched parentheses.
I32 _ToPostfix(const QStringList& Tokens, QStringList* pPostfix);
// The parse tree of a postfix list: 0 with the root, or EXPR_SYNTAX_ERROR when operands and
// operators do not pair up or the tree would be deeper than EXPR_MAX_DEPTH.
I32 _BuildTree(const QStringList& Postfix, std::unique_ptr<CExpressionNode>* ppRoot);

// A resolver fills the value of an operand token: 0 when it did, non-zero when the token is
// not of its kind.
typedef I32 EXPR_RESOLVER(const QString& Token, bool IsCpp, const CSrcLoc& Scope, CSymbol* pSym);
EXPR_RESOLVER _ResolveLiteral;  // numbers
EXPR_RESOLVER _ResolveLocal;    // locals and parameters in scope; members of "this" in C++
EXPR_RESOLVER _ResolveGlobal;   // globals and ELF symbols in scope
EXPR_RESOLVER _ResolveTypeName; // C type texts and named types
EXPR_RESOLVER _ResolveMacro;    // macros of the debug information, expanded
EXPR_RESOLVER _ResolveSysVar;   // system variables by name
EXPR_RESOLVER _ResolveConstant; // script constants by name or display text

// The name of the object pointer of a C++ member function.
#define EXPR_THIS "this"
// The "this" parameter of the member function a scope lies in (the selected frame decides when
// the location is not valid); 0 outside member functions.
ELF_SYM_HANDLE _GetThisInScope(const CSrcLoc& Scope);

// Scope ordering: the innermost scope symbol of a source location, or of the selected frame's
// PC (0 when none); a scope's text; a candidate's distance from a scope (the "::" levels
// between them, -1 when the candidate's scope does not enclose it); candidates ordered by
// distance, not enclosing last, ties in their order; and that order from a scope location
// (the selected frame decides when the location is not valid).
ELF_SYM_HANDLE _GetSrcLocScope(const CSrcLoc& Loc);
ELF_SYM_HANDLE _GetAddrScope();
QString _GetScopeText(ELF_SYM_HANDLE Scope);
I32 _GetScopeDistance(ELF_SYM_HANDLE Candidate, ELF_SYM_HANDLE Scope);
void _SortByScopeDistance(QSymList& Candidates, ELF_SYM_HANDLE Scope);
void _FilterByScope(QSymList& Candidates, const CSrcLoc& Scope);
// Locals in lexical blocks: the number of blocks that enclose a local inside its function, -1
// when one of them does not hold the PC (out of scope there; a PC of -1 holds every block);
// and a list of locals narrowed to those in scope at the PC, the innermost first (most
// enclosing blocks), ties in their order.
I32 _GetBlockDepthAt(ELF_SYM_HANDLE Local, U64 Pc);
void _KeepLocalsInScope(QSymList& Locals, U64 Pc);
// The DWARF tags of symbols that open a scope, innermost kinds first.
enum { EXPR_NUM_SCOPE_KINDS = 6 };
extern const U32 EXPR_SCOPE_KINDS[EXPR_NUM_SCOPE_KINDS];
