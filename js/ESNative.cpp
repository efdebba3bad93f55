// The native objects framework: set-up steps, construct forms and the bad-signature errors.
#include "ESNative.h"
#include "ESContext.h"

// Puts native functions and constructors into the script world and makes the objects that native
// constructors return. Tables of rows pass through defineFunction, which creates each function on
// its target and then hides it from for-in. defineConstructor builds on the same step and ties
// constructor and prototype to each other. The remaining helpers serve running natives with a
// default `this`, new texts, limits and signature errors.
void ESNative::hide(ESObject* obj, const ESAtom* name) {
  // Acts only on an existing own property, so the property must be put first.
  if (ESProperty* p = obj->findOwn(name)) p->flags |= ES_PROP_DONTENUM;
}

ESObject* ESNative::defineFunction(ESContext* cx, ESClass* cls, ESObject* target, const char* name,
                                   const char* fullName, I32 argc, I32 id) {
  ESNativeFuncDesc d{ESAtom::Intern(QString::fromLatin1(name)),
                     ESAtom::Intern(QString::fromLatin1(fullName)), argc, id, nullptr};
  ESObject* fn = cx->defineNativeFunction(target, d, cx->functionPrototype, cls);
  hide(target, d.name);
  return fn;
}

void ESNative::defineRows(ESContext* cx, ESClass* cls, ESObject* target, const char* prefix,
                          const ES_NATIVE_ROW* rows, size_t count) {
  for (size_t i = 0; i < count; i++) {
    QByteArray full = QByteArray(prefix) + rows[i].name;
    defineFunction(cx, cls, target, rows[i].name, full.constData(), rows[i].argc, rows[i].id);
  }
}

ESObject* ESNative::self(ESContext* cx, ESObject* thisObj) {
  return thisObj ? thisObj : cx->globalObject;
}

ESValue ESNative::text(ESContext* cx, const QString& text) {
  return cx->newString(text);
}

bool ESNative::mustStop(ESContext* cx, const ESObject*) {
  return !cx->shouldContinue();
}

void ESNative::checkGrowth(ESContext* cx, const ESObject* o) {
  if (o->props.size() >= kMaxElements) cx->raise(ES_MSG_TOO_MANY_ELEMENTS);
}

ESObject* ESNative::defineConstructor(ESContext* cx, ESClass* cls, const char* name,
                                      const char* fullName, I32 argc, ESObject* prototype) {
  ESObject* ctor = defineFunction(cx, cls, cx->globalObject, name, fullName, argc, 0);
  // ES_OP_NEW accepts only objects with this field set.
  ctor->constructor = ctor->function;
  ctor->cls->putProperty(cx, ctor, esAtomPrototype, ESValue::object(prototype));
  prototype->cls->putProperty(cx, prototype, esAtomConstructor, ESValue::object(ctor));
  hide(ctor, esAtomPrototype);
  hide(prototype, esAtomConstructor);
  return ctor;
}

ESObject* ESNative::wrapConstruct(ESContext* cx, ESObject* ctor, I32 argc, ESValue* args) {
  // defineConstructor gives its functions id 0, so natives with another id are refused here.
  if (ctor->nativeId != 0) cx->raise(ES_MSG_BAD_BUILTIN_CONSTRUCT);
  ESValue r;
  // Runs the constructor as a plain call without `this`; a primitive result is then wrapped in an
  // object of its type, so a number comes back as a number object.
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
