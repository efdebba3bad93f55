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
// Keeps a built-in entry out of for-in: built-ins are not enumerated.
void hide(ESObject* obj, const ESAtom* name);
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

// One built-in of a family's table: native function id, name, declared argument count.
struct ES_NATIVE_ROW {
  I32 id;           // native function id
  const char* name; // property name
  I32 argc;         // declared arguments
};

namespace ESNative {
// Defines the rows on a target, each full name the prefix followed by the name.
void defineRows(ESContext* cx, ESClass* cls, ESObject* target, const char* prefix,
                const ES_NATIVE_ROW* rows, size_t count);
template <size_t N>
void defineRows(ESContext* cx, ESClass* cls, ESObject* target, const char* prefix,
                const ES_NATIVE_ROW (&rows)[N]) {
  defineRows(cx, cls, target, prefix, rows, N);
}
// this, or the global object for a call without one.
ESObject* self(ESContext* cx, ESObject* thisObj);
// A text made by a native: a string value of the context, not an atom.
ESValue text(ESContext* cx, const QString& text);
// Most properties a native lets an object reach by adding elements.
constexpr size_t kMaxElements = size_t(1) << 20;
// Asked once per element by native loops over a script-given length, with the object whose
// elements they reach: charges the context one instruction, what an element's lookup costs now
// that an index reaches it whatever the length of o's property list; true when the context's
// limit stops the loop.
bool mustStop(ESContext* cx, const ESObject* o);
// Raises "too many elements" when a native is about to add an element to o beyond
// kMaxElements properties.
void checkGrowth(ESContext* cx, const ESObject* o);
} // namespace ESNative

class ESNativeObject : public ESClass {
public:
  ESNativeObject() : ESClass("Object") {}
  void call(ESContext* cx, ESObject* fn, ESObject* thisObj, I32 argc, ESValue* args) override;
  ESObject* construct(ESContext* cx, ESObject* ctor, I32 argc, ESValue* args) override;
  void defineBuiltins(ESContext* cx);
};

class ESNativeFunction : public ESClass {
public:
  ESNativeFunction() : ESClass("Function") {}
  void call(ESContext* cx, ESObject* fn, ESObject* thisObj, I32 argc, ESValue* args) override;
  ESObject* construct(ESContext* cx, ESObject* ctor, I32 argc, ESValue* args) override;
  void defineBuiltins(ESContext* cx);

private:
  ESObject* _compile(ESContext* cx, I32 argc, const ESValue* args);
};

class ESNativeArray : public ESClass {
public:
  ESNativeArray() : ESClass("Array") {}
  void putProperty(ESContext* cx, ESObject* obj, ESAtom* name, const ESValue& value) override;
  // Stores the element, then makes length index + 1 when the index is not below it.
  void putElement(ESContext* cx, ESObject* obj, U32 index, const ESValue& value) override;
  void call(ESContext* cx, ESObject* fn, ESObject* thisObj, I32 argc, ESValue* args) override;
  ESObject* construct(ESContext* cx, ESObject* ctor, I32 argc, ESValue* args) override;
  void defineBuiltins(ESContext* cx);
  // The array index a name stands for, or -1 when it is none.
  static I32 indexOf(const ESAtom* name);
};

class ESNativeString : public ESClass {
public:
  ESNativeString() : ESClass("String") {}
  ESValue getProperty(ESContext* cx, ESObject* obj, ESAtom* name) override;
  void putProperty(ESContext* cx, ESObject* obj, ESAtom* name, const ESValue& value) override;
  void call(ESContext* cx, ESObject* fn, ESObject* thisObj, I32 argc, ESValue* args) override;
  ESObject* construct(ESContext* cx, ESObject* ctor, I32 argc, ESValue* args) override;
  void defineBuiltins(ESContext* cx);
};

class ESNativeNumber : public ESClass {
public:
  ESNativeNumber() : ESClass("Number") {}
  void call(ESContext* cx, ESObject* fn, ESObject* thisObj, I32 argc, ESValue* args) override;
  ESObject* construct(ESContext* cx, ESObject* ctor, I32 argc, ESValue* args) override;
  void defineBuiltins(ESContext* cx);
};

class ESNativeBoolean : public ESClass {
public:
  ESNativeBoolean() : ESClass("Boolean") {}
  void call(ESContext* cx, ESObject* fn, ESObject* thisObj, I32 argc, ESValue* args) override;
  ESObject* construct(ESContext* cx, ESObject* ctor, I32 argc, ESValue* args) override;
  void defineBuiltins(ESContext* cx);
};

class ESNativeDate : public ESClass {
public:
  ESNativeDate() : ESClass("Date") {}
  void call(ESContext* cx, ESObject* fn, ESObject* thisObj, I32 argc, ESValue* args) override;
  ESObject* construct(ESContext* cx, ESObject* ctor, I32 argc, ESValue* args) override;
  void defineBuiltins(ESContext* cx);
};

class ESNativeMath : public ESClass {
public:
  ESNativeMath() : ESClass("Math") {}
  void call(ESContext* cx, ESObject* fn, ESObject* thisObj, I32 argc, ESValue* args) override;
  ESObject* construct(ESContext* cx, ESObject* ctor, I32 argc, ESValue* args) override;
  void defineBuiltins(ESContext* cx);

  // State of Math.random's generator; every context starts it at 1.
  U32 randomState = 1;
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
