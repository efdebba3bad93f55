// The error types: Error, EvalError, RangeError, ReferenceError, SyntaxError, TypeError.
#include "ESContext.h"
#include "ESNative.h"

namespace {
const char* const kMessage = "message";
const char* const kName = "name";
} // namespace

void ESNativeError::defineBuiltins(ESContext* cx) {
  bool base = this == cx->errorClass;
  // Error's prototype links to Object.prototype and the other error types link to Error's, so
  // Error must be set up before them.
  ESObject* link = base ? cx->objectPrototype : cx->errorClass->prototypeObject;
  prototypeObject = cx->newObject(link, this);
  constructorObject = ESNative::defineConstructor(cx, this, m_type, "Error", 1, prototypeObject);
  putProperty(cx, prototypeObject, ESAtom::Intern(QString::fromLatin1(kName)),
              ESValue::fromText(QString::fromLatin1(m_type)));
  // The other types get this empty message through the prototype link.
  if (base)
    putProperty(cx, prototypeObject, ESAtom::Intern(QString::fromLatin1(kMessage)),
                ESValue::fromText(QString()));
  setupDone(cx);
}

void ESNativeError::setupDone(ESContext*) {}

ESObject* ESNativeError::construct(ESContext* cx, ESObject* ctor, I32 argc, ESValue* args) {
  if (ctor->nativeId != 0) cx->raise(ES_MSG_BAD_BUILTIN_CONSTRUCT);
  // Errors of each type carry the class of Error; just the prototype, and the name found on it,
  // tells a TypeError from a RangeError.
  ESObject* err = cx->newObject(prototypeObject, cx->errorClass);
  // An undefined message is not stored, so a read falls through to the empty one on Error's
  // prototype.
  if (argc > 0 && args[0].kind() != ES_UNDEFINED)
    err->cls->putProperty(cx, err, ESAtom::Intern(QString::fromLatin1(kMessage)), args[0]);
  return err;
}

void ESNativeError::call(ESContext* cx, ESObject* fn, ESObject*, I32 argc, ESValue* args) {
  if (fn->nativeId != 0) ESNative::badCall(cx);
  args[0] = ESValue::object(construct(cx, fn, argc, args));
}
