// The native objects framework: set-up steps, construct forms and the bad-signature errors.
#include "ESNative.h"
#include "ESContext.h"

ESObject* ESNative::defineFunction(ESContext* cx, ESClass* cls, ESObject* target, const char* name,
                                   const char* fullName, I32 argc, I32 id) {
  ESNativeFuncDesc d{ESAtom::Intern(QString::fromLatin1(name)),
                     ESAtom::Intern(QString::fromLatin1(fullName)), argc, id, nullptr};
  return cx->defineNativeFunction(target, d, cx->functionPrototype, cls);
}

ESObject* ESNative::defineConstructor(ESContext* cx, ESClass* cls, const char* name,
                                      const char* fullName, I32 argc, ESObject* prototype) {
  ESObject* ctor = defineFunction(cx, cls, cx->globalObject, name, fullName, argc, 0);
  ctor->constructor = ctor->function;
  ctor->cls->putProperty(cx, ctor, esAtomPrototype, ESValue::object(prototype));
  prototype->cls->putProperty(cx, prototype, esAtomConstructor, ESValue::object(ctor));
  return ctor;
}

ESObject* ESNative::wrapConstruct(ESContext* cx, ESObject* ctor, I32 argc, ESValue* args) {
  if (ctor->nativeId != 0) cx->raise(ES_MSG_BAD_BUILTIN_CONSTRUCT);
  ESValue r;
  cx->callFunction(ctor, nullptr, argc, args, &r);
  switch (r.kind()) {
  case ES_BOOLEAN:
    return cx->newObjectWithValue(cx->booleanPrototype, cx->booleanClass, r);
  case ES_NUMBER:
    return cx->newObjectWithValue(cx->numberPrototype, cx->numberClass, r);
  case ES_STRING:
  case ES_ATOM:
    return cx->newObjectWithValue(cx->stringPrototype, cx->stringClass, r);
  default:
    return ESValue::getObject(r);
  }
}

void ESNative::refuseConstruct(ESContext* cx) {
  cx->raise(ES_MSG_BAD_BUILTIN_CONSTRUCT);
}

void ESNative::badCall(ESContext* cx) {
  cx->raise(ES_MSG_BAD_BUILTIN_CALL);
}

ESObject* ESNativeArray::construct(ESContext* cx, ESObject* ctor, I32 argc, ESValue* args) {
  return ESNative::wrapConstruct(cx, ctor, argc, args);
}

ESObject* ESNativeNumber::construct(ESContext* cx, ESObject* ctor, I32 argc, ESValue* args) {
  return ESNative::wrapConstruct(cx, ctor, argc, args);
}

ESObject* ESNativeBoolean::construct(ESContext* cx, ESObject* ctor, I32 argc, ESValue* args) {
  return ESNative::wrapConstruct(cx, ctor, argc, args);
}

ESObject* ESNativeMath::construct(ESContext* cx, ESObject*, I32, ESValue*) {
  ESNative::refuseConstruct(cx);
}
