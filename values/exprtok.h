// EXPRTOK: the front end of the C-style expression language and of the type parser: the
// operator table with its lookup, and the tokenizer with its three rewriting steps.
#pragma once

#include <QString>
#include <QStringList>

#include "core/types.h"

// Operators: token, code, precedence (1 binds tightest .. 14 loosest), binary, left to right.
// The order matters: lookup takes the first entry with an equal token, so "++" and "--" always
// give the postfix codes. "`", "@", "#", "'" and "$" are the internal spellings of prefix "*",
// "&", "+", "-" and of a cast.
// clang-format off
#define EXPRTOK_OPERATOR_TABLE(X)                                      \
  X("::",     36,  1, 1, 1) /* scope */                                \
  X("++",      1,  2, 0, 1) /* postfix increment, not evaluated */     \
  X("--",      2,  2, 0, 1) /* postfix decrement, not evaluated */     \
  X("[",      28,  2, 1, 1) /* opening index bracket (parser only) */  \
  X("]",      29,  2, 0, 0) /* closing index bracket (parser only) */  \
  X("[]",     27,  2, 1, 1) /* index */                                \
  X(".",      33,  2, 1, 1) /* member access */                        \
  X("->",     32,  2, 1, 1) /* member access through a pointer */      \
  X("(",      37,  2, 0, 1) /* opening parenthesis (parser only) */    \
  X(")",      38,  2, 0, 1) /* closing parenthesis (parser only) */    \
  X("$",      34,  3, 1, 1) /* cast: type on the left, value right */  \
  X("@",      30,  3, 0, 0) /* address-of */                           \
  X("++",      3,  4, 0, 1) /* prefix increment, never found */        \
  X("--",      4,  4, 0, 1) /* prefix decrement, never found */        \
  X("~",      12,  4, 0, 0) /* bitwise complement */                   \
  X("!",      20,  4, 0, 0) /* logical not */                          \
  X("`",      31,  4, 0, 0) /* dereference */                          \
  X("sizeof", 35,  4, 0, 0) /* size of the operand */                  \
  X("#",       5,  4, 0, 0) /* unary plus */                           \
  X("'",       6,  4, 0, 0) /* unary minus */                          \
  X("*",       9,  5, 1, 1) /* multiplication */                       \
  X("/",      10,  5, 1, 1) /* division */                             \
  X("%",      11,  5, 1, 1) /* remainder */                            \
  X("+",       7,  6, 1, 1) /* addition */                             \
  X("-",       8,  6, 1, 1) /* subtraction */                          \
  X("<<",     16,  7, 1, 1) /* shift left */                           \
  X(">>",     17,  7, 1, 1) /* shift right */                          \
  X("<",      23,  8, 1, 1) /* less */                                 \
  X("<=",     25,  8, 1, 1) /* less or equal */                        \
  X(">",      24,  8, 1, 1) /* greater */                              \
  X(">=",     26,  8, 1, 1) /* greater or equal */                     \
  X("==",     21,  9, 1, 1) /* equal */                                \
  X("!=",     22,  9, 1, 1) /* not equal */                            \
  X("&",      13, 10, 1, 1) /* bitwise and */                          \
  X("^",      15, 11, 1, 1) /* bitwise exclusive or */                 \
  X("|",      14, 12, 1, 1) /* bitwise or */                           \
  X("&&",     18, 13, 1, 1) /* logical and */                          \
  X("||",     19, 14, 1, 1) /* logical or */
// clang-format on

// One entry of the operator table; Code 0 (and everything else zero) when a text is none.
struct EXPR_OPERATOR {
  const char* sToken; // token text, "" for no operator
  I32 Code;           // operator code, 0 for no operator
  I32 Precedence;     // 1 binds tightest .. 14 loosest
  bool IsBinary;      // takes two operands
  bool LeftToRight;   // groups left to right at equal precedence
};

// Results of EXPRTOK_NextToken.
enum {
  EXPRTOK_TOKEN = 0, // a token was read
  EXPRTOK_END = -1,  // nothing but blanks left
  EXPRTOK_FAIL = -2, // a character that starts no token
};

// The table entry of an operator token (case-sensitive), the zero entry for any other text.
EXPR_OPERATOR EXPRTOK_LookupOperator(const QString& Token);

// Splits a text into tokens and rewrites casts, prefix operators and file scopes. A character
// that starts no token ends the list; the result tells whether the whole text was read, and
// *pFailPos (when given) is where the token that could not be read starts (-1 when all were).
bool EXPRTOK_Tokenize(const QString& Text, QStringList* pTokens, I32* pFailPos = nullptr);
