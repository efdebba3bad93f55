// EXPRMSG: the texts of the expression engine's failures, one table. Each names what the user
// wrote (an operand's text, an operator as typed), where (a column) and why; %1.. are filled
// in order.
#pragma once

#include <QString>
#include <QStringList>

// clang-format off
#define EXPRMSG_LIST(X)                                                                        \
  X(EXPRMSG_OPERATOR,         "Error evaluating operator %1 : %2")                            \
  X(EXPRMSG_BAD_TYPE,         "%1 %2 has invalid type \"%3\"")                                \
  X(EXPRMSG_NO_TYPE,          "%1 %2 has no type")                                            \
  X(EXPRMSG_BAD_VALUE,        "%1 has invalid value %2 (%3)")                                 \
  X(EXPRMSG_BAD_VALUE_OF,     "%1 %2 has invalid value %3 (%4)")                              \
  X(EXPRMSG_NO_ADDRESS,       "%1 %2 has no address")                                         \
  X(EXPRMSG_NO_VALUE,         "%1 %2 has no value")                                           \
  X(EXPRMSG_BAD_LOCATION,     "%1 %2 has invalid data location")                              \
  X(EXPRMSG_READ_FAILED,      "%1 %2 could not be read from target hardware")                 \
  X(EXPRMSG_NOT_A_VALUE,      "%1 is a type, not a value")                                    \
  X(EXPRMSG_NOT_SUPPORTED,    "not supported: an expression does not change the target")      \
  X(EXPRMSG_UNKNOWN_OPERAND,  "unknown operand %1")                                           \
  X(EXPRMSG_NULL_POINTER,     "%1 is read through a null pointer")                            \
  X(EXPRMSG_IS_NULL,          "%1 %2 is a null pointer")                                      \
  X(EXPRMSG_OPTIMIZED_OUT,    "%1 is optimized out")                                          \
  X(EXPRMSG_SYNTAX,           "syntax error: %1")                                             \
  X(EXPRMSG_SYNTAX_AT,        "syntax error at column %1: %2")                                \
  X(EXPRMSG_EMPTY,            "empty expression")                                             \
  X(EXPRMSG_UNEXPECTED,       "unexpected %1")                                                \
  X(EXPRMSG_BAD_NUMBER,       "invalid number %1")                                            \
  X(EXPRMSG_UNMATCHED,        "unmatched %1")                                                 \
  X(EXPRMSG_LACKS_OPERAND,    "operator %1 lacks an operand")                                 \
  X(EXPRMSG_LACKS_OPERATOR,   "operand %1 follows another operand without an operator")       \
  X(EXPRMSG_TOO_DEEP,         "expression nested too deeply")
// clang-format on

#define EXPRMSG_ENUM(Id, Text) Id,
enum EXPRMSG_ID { EXPRMSG_LIST(EXPRMSG_ENUM) EXPRMSG_COUNT };
#undef EXPRMSG_ENUM

// The text of a message with its arguments filled in.
QString EXPRMSG_Text(EXPRMSG_ID Id, const QStringList& Args = QStringList());
// How the user writes an operator token: the internal spellings of prefix "*", "&", "+", "-"
// and of a cast become those; other tokens stay as they are.
QString EXPRMSG_OperatorText(const QString& Token);
// An expression text as the user writes it: the internal spellings of prefix "*", "&", "+"
// and "-" become those.
QString EXPRMSG_UserText(const QString& Text);
// A text quoted for a message: "x".
QString EXPRMSG_Quote(const QString& Text);
