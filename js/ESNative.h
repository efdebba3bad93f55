// The native classes: one per family of built-ins, one instance per context. A family's call
// and construct dispatch on the native function id of the function object.
#pragma once

#include "ESClass.h"

#include <QStringList>

// What every native shares: defining constructors and methods, and the construct forms.
namespace ESNative {
// Steps 1 to 3 of a family's set-up: the constructor on the global object (id 0) with its
// constructor record, linked with the prototype object both ways.
ESObject* defineConstructor(ESContext* cx, ESClass* cls, const char* name, const char* fullName,
                            I32 argc, ESObject* prototype);
// A host function without help text, its prototype link Function.prototype.
ESObject* defineFunction(ESContext* cx, ESClass* cls, ESObject* target, const char* name,
                         const char* fullName, I32 argc, I32 id);
// The construct of Array, Boolean and Number: call the constructor, wrap a primitive result.
ESObject* wrapConstruct(ESContext* cx, ESObject* ctor, I32 argc, ESValue* args);
// The construct of the global functions and of Math: always refused.
[[noreturn]] void refuseConstruct(ESContext* cx);
// An id that a family's call does not handle.
[[noreturn]] void badCall(ESContext* cx);
// Argument i, or undefined when it was not given.
inline ESValue arg(I32 argc, const ESValue* args, I32 i) {
  return i < argc ? args[i] : esUndefined;
}
} // namespace ESNative

// Families whose set-ups come with their own natives; for now their classes and prototypes.
class ESNativeObject : public ESClass {
public:
  ESNativeObject() : ESClass("Object") {}
};

class ESNativeFunction : public ESClass {
public:
  ESNativeFunction() : ESClass("Function") {}
};

class ESNativeArray : public ESClass {
public:
  ESNativeArray() : ESClass("Array") {}
  ESObject* construct(ESContext* cx, ESObject* ctor, I32 argc, ESValue* args) override;
};

class ESNativeString : public ESClass {
public:
  ESNativeString() : ESClass("String") {}
};

class ESNativeNumber : public ESClass {
public:
  ESNativeNumber() : ESClass("Number") {}
  ESObject* construct(ESContext* cx, ESObject* ctor, I32 argc, ESValue* args) override;
};

class ESNativeBoolean : public ESClass {
public:
  ESNativeBoolean() : ESClass("Boolean") {}
  ESObject* construct(ESContext* cx, ESObject* ctor, I32 argc, ESValue* args) override;
};

class ESNativeDate : public ESClass {
public:
  ESNativeDate() : ESClass("Date") {}
};

class ESNativeMath : public ESClass {
public:
  ESNativeMath() : ESClass("Math") {}
  ESObject* construct(ESContext* cx, ESObject* ctor, I32 argc, ESValue* args) override;
};

// Objects that keep a call's parameters and locals.
class ESActivation : public ESClass {
public:
  ESActivation() : ESClass("activation") {}
};

// The global functions, in definition order: id, name, declared arguments.
#define ES_GLOBAL_FUNCTIONS(X)                                                                     \
  X(EVAL, 1, "eval", 1)                                                                            \
  X(PARSEINT, 2, "parseInt", 2)                                                                    \
  X(PARSEFLOAT, 3, "parseFloat", 1)                                                                \
  X(ISNAN, 4, "isNaN", 1)                                                                          \
  X(ISFINITE, 5, "isFinite", 1)                                                                    \
  X(LOAD, 6, "load", 1)

enum ES_GLOBAL_ID : I32 {
#define ES_GLOBAL_ENUM(id, num, name, argc) ES_GLOBAL_##id = num,
  ES_GLOBAL_FUNCTIONS(ES_GLOBAL_ENUM)
#undef ES_GLOBAL_ENUM
};

class ESNativeGlobal : public ESClass {
public:
  ESNativeGlobal() : ESClass("global") {}
  void call(ESContext* cx, ESObject* fn, ESObject* thisObj, I32 argc, ESValue* args) override;
  ESObject* construct(ESContext* cx, ESObject* ctor, I32 argc, ESValue* args) override;
  void defineBuiltins(ESContext* cx);

  QStringList searchDirs; // folders that load searches; nothing in the engine adds to it

private:
  ESValue _eval(ESContext* cx, ESValue x);
  ESValue _load(ESContext* cx, const ESValue& path);
  ESValue _parseInt(ESContext* cx, const ESValue& text);
  ESValue _parseFloat(ESContext* cx, const ESValue& text);
};

// The error types: Error and its five subtypes share the class name "Error".
class ESNativeError : public ESClass {
public:
  explicit ESNativeError(const char* typeName = "Error") : ESClass("Error"), m_type(typeName) {}
  void call(ESContext* cx, ESObject* fn, ESObject* thisObj, I32 argc, ESValue* args) override;
  ESObject* construct(ESContext* cx, ESObject* ctor, I32 argc, ESValue* args) override;
  // Slot 10: called once at the end of the set-up; does nothing in every error class.
  virtual void setupDone(ESContext* cx);
  void defineBuiltins(ESContext* cx);

  const char* typeName() const { return m_type; }
  ESObject* prototypeObject = nullptr;   // the type's prototype
  ESObject* constructorObject = nullptr; // the type's constructor function

private:
  const char* m_type; // "Error", "RangeError", ...
};

class ESNativeEvalError : public ESNativeError {
public:
  ESNativeEvalError() : ESNativeError("EvalError") {}
};

class ESNativeRangeError : public ESNativeError {
public:
  ESNativeRangeError() : ESNativeError("RangeError") {}
};

class ESNativeReferenceError : public ESNativeError {
public:
  ESNativeReferenceError() : ESNativeError("ReferenceError") {}
};

class ESNativeSyntaxError : public ESNativeError {
public:
  ESNativeSyntaxError() : ESNativeError("SyntaxError") {}
};

class ESNativeTypeError : public ESNativeError {
public:
  ESNativeTypeError() : ESNativeError("TypeError") {}
};
