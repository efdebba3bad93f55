// The error types and the global natives through their classes' call and construct, and the
// construct forms that the natives share.
#include "js/ESClass.h"
#include "js/ESContext.h"
#include "js/ESNative.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Interning returns the same ESAtom for the same text, so the tests can compare atoms by pointer.
ESAtom* atom(const char* t) {
  return ESAtom::Intern(QString::fromUtf8(t));
}
ESValue num(double d) {
  return ESValue::number(d);
}
ESValue text(const char* t) {
  return ESValue::fromText(QString::fromUtf8(t));
}

// Gives each test its own context and helpers that go straight to a function object's class, so no
// script source has to be compiled to reach a native.
class JsNative : public testing::Test {
protected:
  void SetUp() override { m_cx.reset(ESContext::init()); }

  // The lookup goes through the object's class and so also finds inherited properties; tests that
  // must tell an own entry from an inherited one use findOwn instead.
  ESValue prop(ESObject* o, const char* name) {
    return o->cls->getProperty(m_cx.get(), o, atom(name));
  }
  ESObject* global(const char* name) { return ESValue::getObject(prop(m_cx->globalObject, name)); }
  // Calls a function through its class with the arguments padded to its declared count.
  ESValue call(ESObject* fn, std::vector<ESValue> args) {
    // The padding puts undefined where a script left an argument out. For parseInt, which declares
    // two, a lone "12abc" becomes "12abc" and undefined, and the native then sees an argument
    // count of 2.
    while (I32(args.size()) < fn->function->parameterCount)
      args.push_back(esUndefined);
    args.push_back(esUndefined); // the result slot of a call without arguments
    // The count leaves out the extra slot, so a native with no arguments is told 0 but can still
    // write its result to the first element.
    fn->cls->call(m_cx.get(), fn, m_cx->globalObject, I32(args.size()) - 1, args.data());
    // The native overwrites its first argument with the result. The vector was taken by value, so
    // the caller's copy keeps the original argument.
    return args[0];
  }
  // Unlike call, this does not pad to the declared count: the native sees exactly the number of
  // arguments given. The extra element only keeps the array from being empty.
  ESObject* construct(ESObject* fn, std::vector<ESValue> args) {
    args.push_back(esUndefined);
    return fn->cls->construct(m_cx.get(), fn, I32(args.size()) - 1, args.data());
  }
  // The message of the error a call throws, empty when it throws none.
  template <class F> QString thrownMessage(F fn) {
    // Only ESException is caught here. A test that expects an ESFatalError needs its own handler,
    // as the full-stack check in HostSideCall has.
    try {
      fn();
    } catch (const ESException& e) {
      // A thrown value need not be an object, so the result is checked before its message is read.
      ESObject* err = ESValue::getObject(e.value());
      return err ? m_cx->toString(prop(err, "message")) : QStringLiteral("(not an object)");
    }
    return QString();
  }

  // Owns what init returns. The test framework builds a new fixture object for each test, so
  // changes to globals or prototypes do not carry over into the next one.
  std::unique_ptr<ESContext> m_cx;
};

TEST_F(JsNative, ErrorTypes) {
  ESContext* cx = m_cx.get();
  struct {
    const char* name;
    ESNativeError* cls;
    // Expected prototype of the type's own prototype object: Error links to the object prototype,
    // the other types to Error's prototype, from which they inherit.
    ESObject* link;
  } types[] = {
      {"Error", cx->errorClass, cx->objectPrototype},
      {"RangeError", cx->rangeErrorClass, cx->errorClass->prototypeObject},
      {"ReferenceError", cx->referenceErrorClass, cx->errorClass->prototypeObject},
      {"SyntaxError", cx->syntaxErrorClass, cx->errorClass->prototypeObject},
      {"TypeError", cx->typeErrorClass, cx->errorClass->prototypeObject},
      {"EvalError", cx->evalErrorClass, cx->errorClass->prototypeObject},
  };
  for (const auto& t : types) {
    SCOPED_TRACE(t.name);
    ESObject* ctor = global(t.name);
    ASSERT_EQ(ctor, t.cls->constructorObject);
    ESObject* proto = t.cls->prototypeObject;
    // className is the same "Error" for the whole family, so the types can only be told apart by
    // typeName or by the name property of their prototypes.
    EXPECT_STREQ(t.cls->className(), "Error");
    EXPECT_STREQ(t.cls->typeName(), t.name);
    EXPECT_EQ(proto->prototype, t.link);
    EXPECT_EQ(proto->cls, t.cls);
    EXPECT_EQ(ESValue::getObject(prop(ctor, "prototype")), proto);
    EXPECT_EQ(ESValue::getObject(prop(proto, "constructor")), ctor);
    EXPECT_EQ(prop(proto, "name").atom, atom(t.name));
    // Only Error's prototype has a message entry of its own. The others must still read as empty
    // text in the next check, which they can do only through the link to it.
    EXPECT_EQ(proto->findOwn(atom("message")) != nullptr, t.cls == cx->errorClass);
    EXPECT_EQ(prop(proto, "message").atom, atom(""));
    EXPECT_EQ(ctor->primitiveValue.kind(), U32(ES_ATOM));
    EXPECT_EQ(ctor->primitiveValue.atom, atom("Error"));
    // A constructor has this field set to its own function data; in plain native functions it is
    // null, as GlobalValues checks.
    EXPECT_EQ(ctor->constructor, ctor->function);
    EXPECT_EQ(ctor->nativeId, 0);
    EXPECT_EQ(prop(ctor, "length").num, 1);
    EXPECT_EQ(ctor->prototype, cx->functionPrototype);
    // Every error object has the base error class, whatever its type.
    ESObject* err = construct(ctor, {text("m")});
    EXPECT_EQ(err->cls, cx->errorClass);
    EXPECT_EQ(err->prototype, proto);
    EXPECT_EQ(prop(err, "name").atom, atom(t.name));
  }
}

TEST_F(JsNative, ErrorCallAndConstruct) {
  ESObject* error = global("Error");
  struct {
    const char* what;
    std::vector<ESValue> args;
    // Whether the new object gets its own message entry. A missing or undefined argument makes
    // none, and reading message then falls back to the empty text on the prototype.
    bool ownMessage;
    ESValue message;
  } rows[] = {
      {"with a message", {text("went wrong")}, true, text("went wrong")},
      {"without one", {}, false, text("")},
      {"with undefined", {esUndefined}, false, text("")},
      {"with 42", {num(42)}, true, num(42)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    ESObject* made = construct(error, r.args);
    ESValue called = call(error, r.args);
    ASSERT_TRUE(called.isObject());
    // Calling Error without new must build the same kind of object as constructing it, so both
    // results go through identical checks.
    for (ESObject* e : {made, called.obj}) {
      EXPECT_EQ(e->prototype, m_cx->errorClass->prototypeObject);
      EXPECT_EQ(e->cls, m_cx->errorClass);
      EXPECT_EQ(e->findOwn(atom("message")) != nullptr, r.ownMessage);
      EXPECT_TRUE(m_cx->strictEquals(prop(e, "message"), r.message));
      // The kind shows that the argument is stored unconverted: 42 stays a number and does not
      // become the text "42".
      EXPECT_EQ(prop(e, "message").kind(), r.message.kind());
    }
  }
  ESObject* range = construct(global("RangeError"), {text("r")});
  EXPECT_EQ(prop(range, "name").atom, atom("RangeError"));
  // The name was readable just before but is not an own entry, so it comes from RangeError's
  // prototype.
  EXPECT_EQ(range->findOwn(atom("name")), nullptr);
}

TEST_F(JsNative, GlobalValues) {
  ESObject* g = m_cx->globalObject;
  EXPECT_TRUE(std::isnan(prop(g, "NaN").num));
  EXPECT_EQ(prop(g, "Infinity").num, std::numeric_limits<double>::infinity());
  // Reading an absent property also gives undefined, so only looking up the entry itself shows
  // that the global is really defined.
  EXPECT_EQ(g->findOwn(atom("undefined"))->value.kind(), U32(ES_UNDEFINED));
  // With no flag set, the entry is neither read-only nor protected from deletion.
  EXPECT_EQ(g->findOwn(atom("NaN"))->flags, 0u);
  struct {
    const char* name;
    // The id is the number by which the class picks the native's code, and argc is the declared
    // count up to which calls are padded.
    I32 id, argc;
  } fns[] = {{"eval", 1, 1},  {"parseInt", 2, 2}, {"parseFloat", 3, 1},
             {"isNaN", 4, 1}, {"isFinite", 5, 1}, {"load", 6, 1}};
  for (const auto& f : fns) {
    ESObject* fn = global(f.name);
    ASSERT_NE(fn, nullptr) << f.name;
    EXPECT_EQ(fn->nativeId, f.id) << f.name;
    EXPECT_EQ(fn->function->parameterCount, f.argc) << f.name;
    EXPECT_EQ(fn->primitiveValue.atom, atom(f.name));
    EXPECT_EQ(fn->constructor, nullptr);
    EXPECT_EQ(fn->cls, m_cx->globalClass);
  }
  EXPECT_TRUE(m_cx->globalClass->searchDirs.isEmpty());
}

TEST_F(JsNative, GlobalFunctions) {
  ESContext* cx = m_cx.get();
  ESObject* plain = cx->newObject(cx->objectPrototype, cx->objectClass);
  ESValue numberObject = num(5);
  // Replaces the number in place with its wrapper object. The eval row that uses it expects the
  // primitive 5 back, while a plain object must come back as itself.
  cx->toObject(&numberObject);
  // Text that parseInt and parseFloat cannot convert is expected as undefined, which can be
  // compared strictly; a NaN would not equal even itself.
  struct {
    const char* fn;
    std::vector<ESValue> args;
    ESValue expected; // compared strictly; NaN rows are booleans here
  } rows[] = {
      {"parseInt", {text("0x1F")}, num(31)},
      {"parseInt", {text("010")}, num(8)},
      {"parseInt", {text("12abc")}, esUndefined},
      {"parseInt", {text("12"), num(16)}, num(12)},
      {"parseInt", {num(7)}, num(7)},
      {"parseInt", {text("")}, esUndefined},
      {"parseFloat", {text("2.5")}, num(2.5)},
      {"parseFloat", {text("1e3")}, num(1000)},
      {"parseFloat", {text("abc")}, esUndefined},
      {"isNaN", {text("abc")}, esTrue},
      {"isNaN", {text(" 12 ")}, esFalse},
      {"isNaN", {}, esTrue},
      {"isFinite", {num(std::numeric_limits<double>::infinity())}, esFalse},
      {"isFinite", {text("12")}, esTrue},
      {"isFinite", {text("x")}, esFalse},
      {"eval", {num(3)}, num(3)},
      {"eval", {ESValue::object(plain)}, ESValue::object(plain)},
      {"eval", {numberObject}, num(5)},
      {"load", {text("/nonexistent/file.js")}, esFalse},
  };
  for (size_t i = 0; i < std::size(rows); i++) {
    const auto& r = rows[i];
    // Several rows share a function name, so the index is needed to tell which one failed.
    SCOPED_TRACE(testing::Message() << "row " << i << ": " << r.fn);
    ESValue got = call(global(r.fn), r.args);
    EXPECT_EQ(got.kind(), r.expected.kind());
    EXPECT_TRUE(cx->strictEquals(got, r.expected));
  }
}

TEST_F(JsNative, BadSignatures) {
  ESContext* cx = m_cx.get();
  ESObject* parseInt = global("parseInt");
  // The class and the context are separate ways into a construct, and the same message must come
  // out of both when the native is not a constructor.
  EXPECT_EQ(thrownMessage([&] { construct(parseInt, {text("1")}); }),
            "bad signature in builtin construct");
  EXPECT_EQ(thrownMessage([&] { cx->construct(parseInt, 0, nullptr); }),
            "bad signature in builtin construct");
  // Id 99 belongs to no global function. The descriptor is installed on a throwaway object, so the
  // global object gains no extra property.
  ESNativeFuncDesc unknown{atom("unknown"), atom("unknown"), 0, 99, nullptr};
  ESObject* bad = cx->defineNativeFunction(cx->newObject(nullptr, cx->objectClass), unknown,
                                           cx->functionPrototype, cx->globalClass);
  EXPECT_EQ(thrownMessage([&] { call(bad, {}); }), "bad signature in builtin call");
  // The error class answers id 0, its constructor, so a method with id 1 must be refused for call
  // and construct alike.
  ESNativeFuncDesc method{atom("m"), atom("Error.prototype.m"), 0, 1, nullptr};
  ESObject* errMethod = cx->defineNativeFunction(cx->errorClass->prototypeObject, method,
                                                 cx->functionPrototype, cx->errorClass);
  EXPECT_EQ(thrownMessage([&] { call(errMethod, {}); }), "bad signature in builtin call");
  EXPECT_EQ(thrownMessage([&] { construct(errMethod, {}); }), "bad signature in builtin construct");
  EXPECT_EQ(thrownMessage([&] { cx->mathClass->construct(cx, bad, 0, nullptr); }),
            "bad signature in builtin construct");
}

// A native whose constructor answers its first argument, to show the wrapping construct.
class CEchoNative : public ESClass {
public:
  CEchoNative() : ESClass("Echo") {}
  void call(ESContext*, ESObject*, ESObject*, I32 argc, ESValue* args) override {
    // With no arguments this still writes args[0], so the caller must supply that slot even when
    // argc is 0.
    args[0] = argc > 0 ? args[0] : esUndefined;
  }
  ESObject* construct(ESContext* cx, ESObject* ctor, I32 argc, ESValue* args) override {
    // The shared helper obtains the result of call and turns it into an object: a primitive is
    // wrapped, an object is returned unchanged, and undefined raises an error.
    return ESNative::wrapConstruct(cx, ctor, argc, args);
  }
};

TEST_F(JsNative, WrappingConstruct) {
  ESContext* cx = m_cx.get();
  // The constructor defined below refers to this local class object, so it must not be used after
  // this test's scope ends.
  CEchoNative echo;
  ESObject* proto = cx->newObject(cx->objectPrototype, cx->objectClass);
  ESObject* ctor = ESNative::defineConstructor(cx, &echo, "Echo", "Echo", 1, proto);
  EXPECT_EQ(ESValue::getObject(prop(cx->globalObject, "Echo")), ctor);
  struct {
    ESValue arg;
    ESClass* cls;
    ESObject* prototype;
  } rows[] = {
      {esFalse, cx->booleanClass, cx->booleanPrototype},
      {num(2), cx->numberClass, cx->numberPrototype},
      {text("s"), cx->stringClass, cx->stringPrototype},
  };
  for (const auto& r : rows) {
    ESObject* o = cx->construct(ctor, 1, &r.arg);
    EXPECT_EQ(o->cls, r.cls);
    EXPECT_EQ(o->prototype, r.prototype);
    EXPECT_TRUE(cx->strictEquals(o->primitiveValue, r.arg));
    EXPECT_EQ(o->primitiveValue.kind(), r.arg.kind());
  }
  ESValue obj = ESValue::object(proto);
  // Identity is checked, not mere equality of contents: an object result must not be copied or
  // wrapped.
  EXPECT_EQ(cx->construct(ctor, 1, &obj), proto);
  EXPECT_EQ(thrownMessage([&] { cx->construct(ctor, 0, nullptr); }),
            "Echo failed to generate an object");
  // The previous construct threw, so this also shows that the error path leaves nothing on the
  // stack.
  EXPECT_EQ(cx->stackTop, 0);
}

// The host-side call pads missing arguments and leaves the stack and accumulator as they were.
TEST_F(JsNative, HostSideCall) {
  ESContext* cx = m_cx.get();
  // A recognisable value: if a host-side call left its own result in the accumulator, the later
  // comparisons with 77 would fail.
  cx->accumulator = num(77);
  ESValue arg = text("0x10");
  ESValue r;
  // Only one of the two declared arguments is passed, so the call has to supply the radix as
  // undefined; "0x10" then reads as 16.
  cx->callFunction(global("parseInt"), cx->globalObject, 1, &arg, &r);
  EXPECT_EQ(r.num, 16);
  EXPECT_EQ(cx->stackTop, 0);
  EXPECT_EQ(cx->accumulator.num, 77);
  // A null argument pointer is allowed with a count of 0. The padded undefined is what makes isNaN
  // answer true.
  cx->callFunction(global("isNaN"), cx->globalObject, 0, nullptr, &r);
  EXPECT_TRUE(cx->strictEquals(r, esTrue));
  ESObject* plain = cx->newObject(cx->objectPrototype, cx->objectClass);
  EXPECT_EQ(thrownMessage([&] { cx->callFunction(plain, nullptr, 1, &arg, &r); }),
            "can only call function objects");
  EXPECT_EQ(cx->stackTop, 0);
  EXPECT_EQ(cx->accumulator.num, 77);
  // A full stack refuses the call before writing anything.
  cx->stackTop = cx->stackCapacity - 1;
  // An overflowing stack raises ESFatalError and not a script exception, so thrownMessage cannot
  // be used here.
  try {
    cx->callFunction(global("isNaN"), cx->globalObject, 1, &arg, &r);
    ADD_FAILURE() << "no fault";
  } catch (const ESFatalError& e) {
    EXPECT_EQ(e.message(), "virtual machine stack too small");
  }
  EXPECT_EQ(cx->stackTop, cx->stackCapacity - 1);
  // The stack top was moved by hand, so it is put back by hand to the 0 it had before.
  cx->stackTop = 0;
}

} // namespace
