// Script errors and engine faults, and the table of the engine's own messages.
#pragma once

#include "ESValue.h"

#include <QString>

// Which constructor raises a message, or a fault of the engine itself.
enum ES_RAISE : U8 {
  ES_RAISE_ERROR,      // an Error object
  ES_RAISE_TYPEERROR,  // a TypeError object
  ES_RAISE_RANGEERROR, // a RangeError object
  ES_RAISE_FATAL,      // an ESFatalError
};

// The engine's messages: id, how it is raised, text.
#define ES_MESSAGES(X)                                                                             \
  X(CANT_CONVERT_UNDEFINED, TYPEERROR, "can't convert undefined to an object")                     \
  X(CANT_CONVERT_NULL, TYPEERROR, "can't convert null to an object")                               \
  X(NO_DEFAULT_VALUE, TYPEERROR, "type error: no default value")                                   \
  X(UNKNOWN_STRICT_TYPE, TYPEERROR, "??")                                                          \
  X(ARRAY_EXPECTED, ERROR, "array argument expected")                                              \
  X(UNKNOWN_OBJECT_TYPE, ERROR, "unknown type in Object constructor")                              \
  X(CALL_NON_FUNCTION, TYPEERROR, "can only call function objects")                                \
  X(BAD_BUILTIN_CALL, ERROR, "bad signature in builtin call")                                      \
  X(BAD_BUILTIN_CONSTRUCT, ERROR, "bad signature in builtin construct")                            \
  X(BAD_TYPE_TOBOOLEAN, FATAL, "bad type in toBoolean")                                            \
  X(UNKNOWN_TYPE_TOOBJECT, FATAL, "unknown type in toObject")                                      \
  X(BAD_TYPE_TOPRIMITIVE, FATAL, "bad type in toPrimitive")                                        \
  X(BAD_TYPE_TONUMBER, FATAL, "bad type in toNumber")                                              \
  X(UNKNOWN_TYPE_TOSTRING, FATAL, "unknown type in toString")                                      \
  X(STACK_TOO_SMALL, FATAL, "virtual machine stack too small")                                     \
  X(PATCH_TOO_LARGE, FATAL, "compiler error: patch constant too large")                            \
  X(NOT_FUNCTION, TYPEERROR, "not a function object")                                              \
  X(NEW_NON_CONSTRUCTOR, TYPEERROR, "new must be given a constructor object")                      \
  X(UNKNOWN_OPCODE, TYPEERROR, "??")                                                               \
  X(NOT_ENUMERATOR, FATAL, "tos isn't a property object")                                          \
  X(BAD_CODE, FATAL, "byte code out of bounds")                                                    \
  X(STRING_TOO_LONG, ERROR, "string too long")                                                     \
  X(ARRAY_BAD_LENGTH, RANGEERROR, "bad length in array constructor")                               \
  X(ARRAY_TOSTRING, TYPEERROR, "Array.prototype.toString requires an array")                       \
  X(SORT_NOT_FUNCTION, ERROR, "Array.prototype.sort argument is not a function")                   \
  X(STRING_TOSTRING, TYPEERROR, "String.prototype.toString called on non-String object")           \
  X(STRING_VALUEOF, TYPEERROR, "String.prototype.valueOf called on non-String object")             \
  X(NUMBER_TOSTRING, TYPEERROR, "Number.prototype.toString called on non-Number object")           \
  X(NUMBER_VALUEOF, TYPEERROR, "Number.prototype.valueOf called on non-Number object")             \
  X(FRACTION_DIGITS, RANGEERROR, "fraction digits should 0 through 20")                            \
  X(BOOLEAN_TOSTRING, TYPEERROR, "Boolean.prototype.toString called on non-Boolean object")        \
  X(BOOLEAN_VALUEOF, TYPEERROR, "Boolean.prototype.valueOf called on non-Boolean object")          \
  X(DATE_REQUIRED, TYPEERROR, "Date object required")                                              \
  X(TOO_MANY_ELEMENTS, RANGEERROR, "too many elements")                                            \
  X(OUT_OF_MEMORY, FATAL, "out of memory")

enum ES_MSG : U8 {
#define ES_MSG_ENUM(id, raise, text) ES_MSG_##id,
  ES_MESSAGES(ES_MSG_ENUM)
#undef ES_MSG_ENUM
      ES_MSG_COUNT
};

const char* ES_MessageText(ES_MSG msg);
ES_RAISE ES_MessageRaise(ES_MSG msg);

// The text appended to a constructor's name when its host construct made no object.
extern const char* const esFailedToGenerate;

// A script error: carries the thrown value.
class ESException {
public:
  explicit ESException(const ESValue& value) : m_value(value) {}
  const ESValue& value() const { return m_value; }

private:
  ESValue m_value; // the thrown value; an error object for errors the engine raises
};

// A fault of the engine itself; evaluation does not turn it into a completion.
class ESFatalError {
public:
  explicit ESFatalError(const QString& message) : m_message(message) {}
  explicit ESFatalError(ES_MSG msg) : m_message(QString::fromLatin1(ES_MessageText(msg))) {}
  const QString& message() const { return m_message; }

private:
  QString m_message; // the fault's text
};

// The result of evaluating a text.
struct ESCompletion {
  enum : I32 { NORMAL = 0, THROW = 4 };
  I32 kind;      // NORMAL or THROW
  ESValue value; // the program's value, or the thrown value
  QString text;  // stays empty
};
