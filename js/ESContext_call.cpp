// Calling and constructing functions from host code, and raising script errors.
#include "ESClass.h"
#include "ESContext.h"
#include "ESNative.h"

void ESContext::_checkStack(I32 entries) {
  if (entries < 0 || stackTop > stackCapacity - entries) throw ESFatalError(ES_MSG_STACK_TOO_SMALL);
}

void ESContext::push(const ESValue& v) {
  _checkStack(1);
  stack[stackTop++] = v;
}

void ESContext::call(ESObject* fn, ESObject* thisObj, I32 argc) {
  if (!fn || !fn->function) raise(ES_MSG_CALL_NON_FUNCTION);
  while (argc < fn->function->parameterCount) {
    push(esUndefined);
    argc++;
  }
  if (fn->nativeId < 0) {
    _callScript(fn, thisObj, argc);
    return;
  }
  // With no arguments the result goes into the entry just above the stack.
  if (argc == 0) _checkStack(1);
  ESValue* args = stack + stackTop - argc;
  fn->cls->call(this, fn, thisObj, argc, args);
  accumulator = args[0];
  stackTop -= argc;
}

void ESContext::_callScript(ESObject*, ESObject*, I32) {
  throw ESFatalError(ES_MSG_NO_SCRIPT_CALLS);
}

void ESContext::callFunction(ESObject* fn, ESObject* thisObj, I32 argc, const ESValue* args,
                             ESValue* result) {
  _checkStack(argc + 1);
  I32 top = stackTop;
  stack[stackTop++] = accumulator;
  for (I32 i = 0; i < argc; i++)
    stack[stackTop++] = args[i];
  try {
    call(fn, thisObj, argc);
  } catch (...) {
    // The caller's frame stays as it was: its accumulator back, the pushed entries dropped.
    accumulator = stack[top];
    stackTop = top;
    throw;
  }
  *result = accumulator;
  accumulator = stack[--stackTop];
}

ESObject* ESContext::construct(ESObject* ctor, I32 argc, const ESValue* args) {
  ESObject* made;
  if (ctor->nativeId < 0) {
    ESValue proto = ctor->cls->getProperty(this, ctor, esAtomPrototype);
    ESObject* obj = newObject(proto.isObject() ? proto.obj : objectPrototype, objectClass);
    ESValue r;
    callFunction(ctor, obj, argc, args, &r);
    made = r.isObject() ? r.obj : obj;
  } else {
    // A host construct may write into its arguments: it gets a copy.
    std::vector<ESValue> copy(args, args + argc);
    copy.push_back(esUndefined);
    made = ctor->cls->construct(this, ctor, argc, copy.data());
  }
  if (!made) {
    QString name = ctor->primitiveValue.isString() ? ESValue::toQString(ctor->primitiveValue)
                                                   : toString(ctor->primitiveValue);
    throwError(errorClass->constructorObject, name + QLatin1String(esFailedToGenerate));
  }
  return made;
}

void ESContext::throwError(ESObject* ctor, const QString& message) {
  if (!ctor) throw ESFatalError(message); // raised before the error types exist
  ESValue msg = ESValue::fromText(message);
  ESObject* err = construct(ctor, 1, &msg);
  ESClass* c = err->cls;
  if (!fileName.isEmpty())
    c->putProperty(this, err, ESAtom::Intern(QStringLiteral("fileName")),
                   ESValue::fromText(fileName));
  QStringList lines = sourceText.split(QLatin1Char('\n'));
  if (currentLine != 0 && currentLine <= U32(lines.size())) {
    c->putProperty(this, err, ESAtom::Intern(QStringLiteral("lineNumber")),
                   ESValue::number(currentLine));
    c->putProperty(this, err, ESAtom::Intern(QStringLiteral("sourceLine")),
                   ESValue::fromText(lines[int(currentLine - 1)]));
  }
  throw ESException(ESValue::object(err));
}

void ESContext::raise(ES_MSG msg) {
  QString text = QString::fromLatin1(ES_MessageText(msg));
  switch (ES_MessageRaise(msg)) {
  case ES_RAISE_ERROR:
    throwError(errorClass ? errorClass->constructorObject : nullptr, text);
  case ES_RAISE_TYPEERROR:
    throwError(typeErrorClass ? typeErrorClass->constructorObject : nullptr, text);
  default:
    throw ESFatalError(text);
  }
}
