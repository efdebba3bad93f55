// Creating and destroying contexts, the engine's messages and raising script errors.
#include "js/ESClass.h"
#include "js/ESContext.h"
#include "js/ESNative.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Interning gives one atom per text, so the tests compare names and atom values by pointer instead
// of by characters.
ESAtom* atom(const char* t) {
  return ESAtom::Intern(QString::fromUtf8(t));
}

// The read goes through the object's class, so a result does not tell whether the object itself
// holds the entry. Use hasOwn when that matters.
ESValue prop(ESContext* cx, ESObject* o, const char* name) {
  return o->cls->getProperty(cx, o, atom(name));
}

bool hasOwn(ESObject* o, const char* name) {
  return o->findOwn(atom(name)) != nullptr;
}

// The error object a call throws, or null when it throws none.
template <class F> ESObject* thrown(F fn) {
  // Only script exceptions are caught here. An ESFatalError is a separate type and passes through,
  // so an engine fault fails the calling test instead of looking like a script error.
  try {
    fn();
  } catch (const ESException& e) {
    return ESValue::getObject(e.value());
  }
  return nullptr;
}

class JsContext : public testing::Test {
protected:
  // gtest builds a new fixture for each test, so each one starts from a freshly initialised
  // context, which the unique_ptr destroys afterwards. State such as fileName or currentLine
  // cannot carry over to the next test.
  void SetUp() override { m_cx.reset(ESContext::init()); }
  std::unique_ptr<ESContext> m_cx;
};

TEST_F(JsContext, CreatedState) {
  ESContext* cx = m_cx.get();
  EXPECT_EQ(cx->stackCapacity, 1048576);
  EXPECT_EQ(cx->stackTop, 0);
  // Both ends of the stack are probed: slot 0 and the last valid slot, 1048576 - 1 = 1048575.
  EXPECT_EQ(cx->stack[0].kind(), U32(ES_UNDEFINED));
  EXPECT_EQ(cx->stack[cx->stackCapacity - 1].kind(), U32(ES_UNDEFINED));
  EXPECT_EQ(cx->scopeChain, nullptr);
  EXPECT_EQ(cx->argumentsBase, nullptr);
  // Outside any call, this is the global object and there is neither a scope chain nor an
  // arguments base.
  EXPECT_EQ(cx->thisObject, cx->globalObject);
  EXPECT_EQ(cx->globalObject->prototype, cx->objectPrototype);
  EXPECT_EQ(cx->globalObject->cls, cx->globalClass);
  EXPECT_EQ(ESValue::toQString(cx->globalObject->primitiveValue), "[object global]");
  // The object prototype ends the chain, so its own prototype is null; the loop below checks that
  // the other built-in prototypes hang directly from it.
  EXPECT_EQ(cx->objectPrototype->prototype, nullptr);
  for (ESObject* p : {cx->functionPrototype, cx->arrayPrototype, cx->stringPrototype,
                      cx->numberPrototype, cx->booleanPrototype, cx->datePrototype})
    EXPECT_EQ(p->prototype, cx->objectPrototype);
  EXPECT_EQ(cx->functionPrototype->cls, cx->functionClass);
  EXPECT_EQ(cx->datePrototype->cls, cx->dateClass);

  ESObject* fp = cx->functionPrototype;
  // The two checks that follow dereference function, so a null must end the test here.
  ASSERT_NE(fp->function, nullptr);
  EXPECT_EQ(fp->function->parameterCount, 0);
  EXPECT_EQ(fp->function->code, nullptr);
  EXPECT_EQ(fp->primitiveValue.atom, atom("Function.prototype"));
  EXPECT_EQ(prop(cx, fp, "length").num, 0);

  // The global object's entries in the order of the natives' set-ups.
  const char* names[] = {"Object",      "Boolean",   "Array",     "NaN",        "Infinity",
                         "undefined",   "eval",      "parseInt",  "parseFloat", "isNaN",
                         "isFinite",    "load",      "Error",     "RangeError", "ReferenceError",
                         "SyntaxError", "TypeError", "EvalError", "Number",     "Math",
                         "String",      "Function",  "Date"};
  // The count is asserted before the loop because props is indexed by position: a shorter list
  // would be read past its end, and a surplus entry would otherwise go unnoticed.
  ASSERT_EQ(cx->globalObject->props.size(), std::size(names));
  for (size_t i = 0; i < std::size(names); i++)
    EXPECT_EQ(cx->globalObject->props[i].name, atom(names[i])) << names[i];
  const char* classNames[] = {"Object", "Boolean", "Array",    "global", "Error",     "Number",
                              "Math",   "String",  "Function", "Date",   "activation"};
  // This list runs parallel to classNames, so a change to one needs the same change at the same
  // index in the other. The TypeError class reports the name "Error", like the base error class's
  // family, not a name of its own.
  ESClass* classes[] = {cx->objectClass,    cx->booleanClass, cx->arrayClass,     cx->globalClass,
                        cx->typeErrorClass, cx->numberClass,  cx->mathClass,      cx->stringClass,
                        cx->functionClass,  cx->dateClass,    cx->activationClass};
  for (size_t i = 0; i < std::size(classes); i++)
    EXPECT_STREQ(classes[i]->className(), classNames[i]);
  EXPECT_TRUE(cx->shouldContinue());
}

// Answers false from the start, which shows two things: init keeps the overrides of an object it
// is given, and the set-up completes even though the context says not to continue.
class CStoppedContext : public ESContext {
public:
  bool shouldContinue() override { return false; }
};

TEST_F(JsContext, InitOfAGivenContext) {
  CStoppedContext* own = new CStoppedContext;
  // init hands back the very pointer it was given, so this unique_ptr becomes the sole owner and
  // own must not be deleted separately.
  std::unique_ptr<ESContext> cx(ESContext::init(own));
  EXPECT_EQ(cx.get(), own);
  EXPECT_FALSE(cx->shouldContinue());
  EXPECT_NE(cx->errorClass->constructorObject, nullptr);
}

// One evaluation position and what the resulting error should carry. Lines count from 1, and text
// is read only when lineNumber is true, so it may be null otherwise.
struct THROW_ROW {
  const char* file; // file name of the evaluation
  U32 line;         // current line
  bool lineNumber;  // lineNumber and sourceLine expected
  const char* text; // expected source line
};

TEST_F(JsContext, ThrowErrorPosition) {
  ESContext* cx = m_cx.get();
  const THROW_ROW rows[] = {
      {"plugin.js", 3, false, nullptr}, {"plugin.js", 2, true, "second()"},
      {"", 2, true, "second()"},        {"", 1, true, "first();"},
      {"plugin.js", 0, false, nullptr},
  };
  for (const THROW_ROW& r : rows) {
    SCOPED_TRACE(testing::Message() << r.file << ":" << r.line);
    cx->fileName = QString::fromUtf8(r.file);
    // The first line ends in a newline, which must not show up in sourceLine, and the last line
    // has none, so both ways a line can end are covered.
    cx->sourceText = QStringLiteral("first();\nsecond()");
    cx->currentLine = r.line;
    ESObject* err =
        thrown([&] { cx->throwError(cx->rangeErrorClass->constructorObject, "out of range"); });
    ASSERT_NE(err, nullptr);
    // The kind of error lies in the prototype alone: a RangeError has the RangeError prototype,
    // but its class is the shared errorClass.
    EXPECT_EQ(err->prototype, cx->rangeErrorClass->prototypeObject);
    EXPECT_EQ(err->cls, cx->errorClass);
    EXPECT_EQ(prop(cx, err, "message").atom, atom("out of range"));
    EXPECT_EQ(prop(cx, err, "name").atom, atom("RangeError"));
    // An empty file name leaves the property out altogether instead of storing an empty text. The
    // line properties do not depend on it, as the rows with "" show.
    EXPECT_EQ(hasOwn(err, "fileName"), *r.file != 0);
    if (*r.file) {
      EXPECT_EQ(ESValue::toQString(prop(cx, err, "fileName")), QString::fromUtf8(r.file));
    }
    EXPECT_EQ(hasOwn(err, "lineNumber"), r.lineNumber);
    EXPECT_EQ(hasOwn(err, "sourceLine"), r.lineNumber);
    if (r.lineNumber) {
      EXPECT_EQ(prop(cx, err, "lineNumber").num, r.line);
      EXPECT_EQ(ESValue::toQString(prop(cx, err, "sourceLine")), QString::fromUtf8(r.text));
    }
  }
}

// The engine's messages with the constructor that raises each, or the fault.
TEST_F(JsContext, MessageConstructors) {
  ESContext* cx = m_cx.get();
  struct {
    const char* text;
    ESNativeError* type; // null: an ESFatalError
  } rows[] = {
      {"can't convert undefined to an object", cx->typeErrorClass},
      {"can't convert null to an object", cx->typeErrorClass},
      {"type error: no default value", cx->typeErrorClass},
      {"??", cx->typeErrorClass},
      {"array argument expected", cx->errorClass},
      {"unknown type in Object constructor", cx->errorClass},
      {"can only call function objects", cx->typeErrorClass},
      {"bad signature in builtin call", cx->errorClass},
      {"bad signature in builtin construct", cx->errorClass},
      {"bad type in toBoolean", nullptr},
      {"unknown type in toObject", nullptr},
      {"bad type in toPrimitive", nullptr},
      {"bad type in toNumber", nullptr},
      {"unknown type in toString", nullptr},
      {"virtual machine stack too small", nullptr},
      {"compiler error: patch constant too large", nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    int id = 0;
    // The id is found by its text, so the rows do not depend on the order of the message numbers.
    // The bound is tested first, so ES_MessageText is not asked for an id equal to ES_MSG_COUNT.
    while (id < ES_MSG_COUNT && strcmp(ES_MessageText(ES_MSG(id)), r.text) != 0)
      id++;
    ASSERT_LT(id, ES_MSG_COUNT);
    try {
      cx->raise(ES_MSG(id));
    } catch (const ESException& e) {
      // A null type here means a fault was expected but a script error came. It must stop the test
      // before r.type is dereferenced below.
      ASSERT_NE(r.type, nullptr);
      ESObject* err = ESValue::getObject(e.value());
      ASSERT_NE(err, nullptr);
      EXPECT_EQ(err->prototype, r.type->prototypeObject);
      EXPECT_EQ(ESValue::toQString(prop(cx, err, "message")), QString::fromUtf8(r.text));
    } catch (const ESFatalError& e) {
      EXPECT_EQ(r.type, nullptr);
      EXPECT_EQ(e.message(), QString::fromUtf8(r.text));
    }
  }
}

// Array arguments: only arrays, and no longer than the engine will allocate.
TEST_F(JsContext, ArrayArguments) {
  ESContext* cx = m_cx.get();
  // The integers wrap modulo 2^32: -1 becomes 4294967295, and 4294967297, which is 2^32 + 1,
  // becomes 1. The text "7" is converted to a number first.
  ESValue v[] = {ESValue::number(-1), ESValue::fromText("7"), ESValue::number(4294967297.0)};
  ESValue a = ESValue::object(cx->newArray(3, v));
  I32 count = 0;
  std::unique_ptr<U32[]> ints = cx->toIntArray(a, &count);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(ints[0], 4294967295u);
  EXPECT_EQ(ints[1], 7u);
  EXPECT_EQ(ints[2], 1u);
  // The text conversion does not wrap, so 4294967297 keeps all its digits here.
  EXPECT_EQ(cx->toStringList(a), QStringList({"-1", "7", "4294967297"}));
  // An empty array gives a null pointer with a count of 0. Null is therefore a valid result, not a
  // sign of failure, since a bad argument throws.
  EXPECT_EQ(cx->toIntArray(ESValue::object(cx->newArray(0, nullptr)), &count), nullptr);
  EXPECT_EQ(count, 0);

  // True only when both conversions throw an error with the plain Error prototype. The null tests
  // come first, so a conversion that accepts the argument yields false and not a crash.
  auto refused = [&](const ESValue& arg) {
    ESObject* e1 = thrown([&] { cx->toIntArray(arg, &count); });
    ESObject* e2 = thrown([&] { cx->toStringList(arg); });
    return e1 && e2 && prop(cx, e1, "message").atom == atom("array argument expected") &&
           e1->prototype == cx->errorClass->prototypeObject && e2->prototype == e1->prototype;
  };
  // An object that is no array and a value that is no object are refused alike.
  EXPECT_TRUE(refused(ESValue::object(cx->objectPrototype)));
  EXPECT_TRUE(refused(ESValue::number(3)));
  // Only the length is set and no element is stored, so the refusal rests on the length alone.
  // 1048577 is one more than the longest length that LongestArrayArgument accepts.
  for (double length : {4294967295.0, 1048577.0, -1.0}) {
    ESObject* big = cx->newArray(0, nullptr);
    big->cls->putProperty(cx, big, esAtomLength, ESValue::number(length));
    EXPECT_TRUE(refused(ESValue::object(big))) << length;
  }
}

// The longest array argument is still read, element by element.
TEST_F(JsContext, LongestArrayArgument) {
  ESContext* cx = m_cx.get();
  ESObject* most = cx->newArray(0, nullptr);
  most->cls->putProperty(cx, most, esAtomLength, ESValue::number(1048576));
  I32 count = 0;
  std::unique_ptr<U32[]> ints = cx->toIntArray(ESValue::object(most), &count);
  EXPECT_EQ(count, 1048576);
  // No element was ever stored, so the last index, 1048575, reads as missing and converts to 0.
  EXPECT_EQ(ints[1048575], 0u);
}

// An object's default value: valueOf before toString unless a text is asked for.
TEST_F(JsContext, DefaultValue) {
  ESContext* cx = m_cx.get();
  // Without a prototype the object has neither valueOf nor toString to find, so the conversion
  // ends in a TypeError.
  ESObject* bare = cx->newObject(nullptr, cx->objectClass);
  EXPECT_EQ(thrown([&] { cx->toString(ESValue::object(bare)); })->prototype,
            cx->typeErrorClass->prototypeObject);
  ESObject* o = cx->newObject(cx->objectPrototype, cx->objectClass);
  EXPECT_EQ(cx->toString(ESValue::object(o)), QStringLiteral("[object Object]"));
  // Host functions of the global class stand in for methods: isNaN answers a boolean.
  ESValue isNaN = prop(cx, cx->globalObject, "isNaN");
  o->cls->putProperty(cx, o, atom("toString"), isNaN);
  // Called without an argument, isNaN tests undefined and answers true.
  EXPECT_EQ(cx->toString(ESValue::object(o)), QStringLiteral("true"));
  // The stack must be back at its base after the conversion has called a function, or each
  // conversion would use up slots.
  EXPECT_EQ(cx->stackTop, 0);
  // A valueOf that gives undefined falls through to toString.
  o->cls->putProperty(cx, o, atom("valueOf"), prop(cx, cx->globalObject, "load"));
  // toString still answers true, which would convert to 1, so the 0 shows that valueOf was asked
  // first and its false was taken.
  EXPECT_EQ(cx->toDouble(ESValue::object(o)), 0); // load answers false
  ESObject* u = cx->newObject(cx->objectPrototype, cx->objectClass);
  u->cls->putProperty(cx, u, atom("valueOf"), prop(cx, cx->globalObject, "eval"));
  u->cls->putProperty(cx, u, atom("toString"), isNaN);
  // The 1 is the true of toString. Had the undefined of valueOf been taken as the result, the
  // number would be NaN.
  EXPECT_EQ(cx->toDouble(ESValue::object(u)), 1); // eval of nothing is undefined
  EXPECT_EQ(cx->stackTop, 0);
}

// Contexts are made, used and destroyed without leaking (the leak checker runs at exit).
TEST(JsContextLife, ThousandContexts) {
  for (int i = 0; i < 1000; i++) {
    std::unique_ptr<ESContext> cx(ESContext::init());
    ESObject* o = cx->newObject(cx->objectPrototype, cx->objectClass);
    for (U32 k = 0; k < 70; k++)
      cx->putIndex(o, k, cx->newString(QStringLiteral("text")));
    // The text and line give the error raised below a source position, so the data attached to
    // errors is part of what must be freed.
    cx->sourceText = QStringLiteral("x");
    cx->currentLine = 1;
    try {
      // toObject takes a pointer to the value, so it gets a local copy and not the shared
      // esUndefined.
      ESValue undef = esUndefined;
      cx->toObject(&undef);
    } catch (const ESException&) {
    }
    EXPECT_EQ(cx->toString(ESValue::object(cx->globalObject)), QStringLiteral("[object global]"));
  }
}

// The heap limit: each runaway script stops with the engine fault "out of memory" with no
// more than the limit counted, and the context evaluates again afterwards; scripts whose
// garbage is texts or whose work fits run to their end under the same limit.
TEST(JsHeapLimit, RunawayScriptsStopAtTheLimit) {
  // 4 << 20 is 4194304 bytes, or 4 MiB.
  constexpr size_t kLimit = size_t(4) << 20;
  // In "texts kept", twelve doublings make s 4096 characters long, about 8 KiB in UTF-16, so some
  // five hundred kept copies exceed the limit.
  const struct {
    const char* sName;
    const char* sText;
    bool OutOfMemory; // else it ends normally
  } aRows[] = {
      {"objects kept", "var a = []; for (;;) a.push({x: 1});", true},
      {"objects dropped", "for (;;) { var o = new Object(); }", true},
      {"elements", "var a = []; for (var i = 0;; i++) a[i] = i;", true},
      {"texts kept",
       "var s = 'x'; for (var i = 0; i < 12; i++) s = s + s; var a = [];"
       " for (var j = 0;; j++) a.push(s + j);",
       true},
      {"calls",
       "function f(n) { var a = n; return function() { return a; }; }"
       " for (;;) f(1);",
       true},
      {"texts dropped", "var s; for (var i = 0; i < 150000; i++) s = 'abc' + i; s.length;", false},
      {"within the limit", "var a = []; for (var i = 0; i < 2000; i++) a.push({n: i}); a.length;",
       false},
      // Last: the names it makes stay in the process-wide atom table.
      {"named members", "var o = {}; for (var i = 0;; i++) o['k' + i] = i;", true},
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sName);
    std::unique_ptr<ESContext> cx(ESContext::init());
    // Set after init has built the built-in objects and before any script runs. Each row has its
    // own context, so no row starts with another's heap.
    cx->heapLimit = kLimit;
    QString Fault;
    try {
      // A script's own exception comes back as the completion's kind, while an engine fault leaves
      // eval as ESFatalError. The two are therefore checked in different places, and the streamed
      // text is built only if the check fails.
      const ESCompletion C = cx->eval(QString(), QString::fromUtf8(Row.sText));
      EXPECT_EQ(C.kind, ESCompletion::NORMAL)
          << (C.value.isObject() ? cx->toString(prop(cx.get(), C.value.obj, "message"))
                                 : cx->toString(C.value))
                 .toStdString();
    } catch (const ESFatalError& e) {
      Fault = e.message();
    }
    // Fault stays empty when eval returns, which is what the rows that end normally expect.
    EXPECT_EQ(Fault, Row.OutOfMemory ? QStringLiteral("out of memory") : QString());
    EXPECT_LE(cx->heapBytes(), kLimit);
    // The same limit still applies here, so this passes only if the stopped script has left the
    // context enough room and a usable state.
    const ESCompletion Later = cx->eval(QString(), QStringLiteral("1 + 2"));
    EXPECT_EQ(Later.kind, ESCompletion::NORMAL);
    EXPECT_EQ(Later.value.num, 3);
  }
}

} // namespace
