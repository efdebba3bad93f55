// The Object and Function natives: the methods every object inherits, and functions compiled
// from texts at run time.
#include "ESCompiler.h"
#include "ESContext.h"
#include "ESNative.h"

namespace {

enum OBJECT_ID : I32 {
  OBJECT_CTOR = 0,
  OBJECT_TOSTRING = 2,
  OBJECT_TOLOCALESTRING = 3,
  OBJECT_VALUEOF = 4,
  OBJECT_HASOWNPROPERTY = 5,
  OBJECT_ISPROTOTYPEOF = 6,
  OBJECT_PROPERTYISENUMERABLE = 7,
};

const ES_NATIVE_ROW kObjectMethods[] = {
    {OBJECT_TOSTRING, "toString", 0},
    {OBJECT_TOLOCALESTRING, "toLocaleString", 0},
    {OBJECT_VALUEOF, "valueOf", 0},
    {OBJECT_HASOWNPROPERTY, "hasOwnProperty", 1},
    {OBJECT_ISPROTOTYPEOF, "isPrototypeOf", 1},
    {OBJECT_PROPERTYISENUMERABLE, "propertyIsEnumerable", 1},
};

enum FUNCTION_ID : I32 {
  FUNCTION_CTOR = 0,
  FUNCTION_TOSTRING = 1,
};

const ES_NATIVE_ROW kFunctionMethods[] = {
    {FUNCTION_TOSTRING, "toString", 0},
};

bool isPrototypeOf(ESObject* proto, const ESValue& v) {
  ESObject* o = ESValue::getObject(v);
  if (!o) return false;
  // The walk starts at the prototype, so an object does not count as its own prototype, and it
  // ends with false at the null that closes the chain.
  for (ESObject* p = o->prototype; p; p = p->prototype) {
    if (p == proto) return true;
  }
  return false;
}

} // namespace

void ESNativeObject::defineBuiltins(ESContext* cx) {
  ESNative::defineConstructor(cx, this, "Object", "Object", 1, cx->objectPrototype);
  ESNative::defineRows(cx, this, cx->objectPrototype, "Object.prototype.", kObjectMethods);
}

ESObject* ESNativeObject::construct(ESContext* cx, ESObject* ctor, I32 argc, ESValue* args) {
  // Using new on one of the methods is refused; just the constructor's id may build an object.
  if (ctor->nativeId != OBJECT_CTOR) ESNative::refuseConstruct(cx);
  return cx->objectFromValue(argc, args);
}

void ESNativeObject::call(ESContext* cx, ESObject* fn, ESObject* thisObj, I32 argc, ESValue* args) {
  ESObject* self = ESNative::self(cx, thisObj);
  ESValue a0 = ESNative::arg(argc, args, 0);
  ESValue r;
  switch (fn->nativeId) {
  case OBJECT_CTOR:
    // undefined and null get their object from objectFromValue, as new Object does; another value
    // is converted in place by toObject, on the copy in r.
    if (a0.kind() == ES_UNDEFINED || a0.kind() == ES_NULL) {
      r = ESValue::object(cx->objectFromValue(argc, args));
    } else {
      r = a0;
      cx->toObject(&r);
    }
    break;
  case OBJECT_TOSTRING:
  case OBJECT_TOLOCALESTRING:
    // The name comes from the class, not the constructor: a TypeError object, built with Error's
    // class, gives the same text as an Error.
    r = ESValue::fromText(QStringLiteral("[object %1]").arg(QLatin1String(self->cls->className())));
    break;
  case OBJECT_VALUEOF:
    // Wrapper objects yield the primitive they hold; other objects stand for themselves.
    if (self->cls == cx->stringClass || self->cls == cx->numberClass ||
        self->cls == cx->booleanClass)
      r = self->primitiveValue;
    else
      r = ESValue::object(self);
    break;
  case OBJECT_HASOWNPROPERTY:
    // Just the object's own properties are looked up: a name found on its prototype alone gives
    // false.
    r = ESValue::boolean(cx->findOwnMember(self, cx->toKey(a0, false)) != nullptr);
    break;
  case OBJECT_ISPROTOTYPEOF:
    r = ESValue::boolean(isPrototypeOf(self, a0));
    break;
  case OBJECT_PROPERTYISENUMERABLE: {
    const ESProperty* p = cx->findOwnMember(self, cx->toKey(a0, false));
    // False for an absent or inherited name as well as for one flagged ES_PROP_DONTENUM; p is
    // tested first because it is null when nothing was found.
    r = ESValue::boolean(p && !(p->flags & ES_PROP_DONTENUM));
    break;
  }
  default:
    ESNative::badCall(cx);
  }
  args[0] = r;
}

void ESNativeFunction::defineBuiltins(ESContext* cx) {
  ESObject* fp = cx->functionPrototype;
  ESNative::defineConstructor(cx, this, "Function", "Function", 1, fp);
  ESNative::defineRows(cx, this, fp, "Function.prototype.", kFunctionMethods);
  // The context puts this back to 0 once every set-up has run.
  fp->cls->putProperty(cx, fp, esAtomLength, ESValue::number(1));
}

// Parameter texts joined by commas, the last argument the body; the compiler is released
// on every path, a syntax error included.
ESObject* ESNativeFunction::_compile(ESContext* cx, I32 argc, const ESValue* args) {
  QString params, body;
  // A single argument is the body and leaves the parameter list empty.
  if (argc == 1) {
    body = cx->toString(args[0]);
  } else {
    // The last argument is left out, and one text may itself hold several names: "a,b", "c" and a
    // body give the list "a,b,c".
    for (I32 i = 0; i + 1 < argc; i++) {
      // The comma depends on the text so far, not on i, so a leading empty text adds none: "" and
      // "a" give "a".
      if (!params.isEmpty()) params += QLatin1Char(',');
      params += cx->toString(args[i]);
    }
    // With argc 0 there is no last argument to read, so the body is the text of undefined.
    body = cx->toString(argc == 0 ? esUndefined : args[argc - 1]);
  }
  ESCompiler compiler(cx);
  return compiler.compileFunction(params, body);
}

ESObject* ESNativeFunction::construct(ESContext* cx, ESObject* ctor, I32 argc, ESValue* args) {
  if (ctor->nativeId != FUNCTION_CTOR) ESNative::refuseConstruct(cx);
  return _compile(cx, argc, args);
}

void ESNativeFunction::call(ESContext* cx, ESObject* fn, ESObject*, I32 argc, ESValue* args) {
  switch (fn->nativeId) {
  case FUNCTION_CTOR:
    // Calling Function without new compiles just as construct does.
    args[0] = ESValue::object(_compile(cx, argc, args));
    break;
  case FUNCTION_TOSTRING:
    args[0] = ESValue::fromText(QStringLiteral("<<function>>"));
    break;
  default:
    ESNative::badCall(cx);
  }
}
