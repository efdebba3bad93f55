// Calling and constructing functions from host code, and raising script errors.
#include "ESClass.h"
#include "ESCode.h"
#include "ESContext.h"
#include "ESNative.h"

namespace {

// Counts a native call among the nested executions while it lives: a native that calls back
// into natives (the text of an array that holds itself) nests without the machine.
struct NATIVE_DEPTH {
  explicit NATIVE_DEPTH(ESContext* cx) : m_cx(cx) {
    if (++cx->callDepth > ESContext::kMaxCallDepth) {
      cx->callDepth--;
      throw ESFatalError(ES_MSG_STACK_TOO_SMALL);
    }
  }
  ~NATIVE_DEPTH() { m_cx->callDepth--; }
  ESContext* m_cx; // the context whose depth is counted
};

} // namespace

void ESContext::_stackTooSmall() {
  throw ESFatalError(ES_MSG_STACK_TOO_SMALL);
}

void ESContext::push(const ESValue& v) {
  _checkStack(1);
  stack[stackTop++] = v;
}

void ESContext::call(ESObject* fn, ESObject* thisObj, I32 argc) {
  if (!fn || !fn->function) raise(ES_MSG_CALL_NON_FUNCTION);
  I32 given = argc;
  while (argc < fn->function->parameterCount) {
    push(esUndefined);
    argc++;
  }
  passedArgumentCount = given;
  if (fn->nativeId < 0) {
    _callScript(fn, thisObj, argc, given);
    return;
  }
  // With no arguments the result goes into the entry just above the stack.
  if (argc == 0) _checkStack(1);
  ESValue* args = stack + stackTop - argc;
  NATIVE_DEPTH depth(this);
  fn->cls->call(this, fn, thisObj, argc, args);
  accumulator = args[0];
  stackTop -= argc;
}

// Steps 4 to 7 of a call: the frame, the variables, the run and the frame restored.
void ESContext::_callScript(ESObject* fn, ESObject* thisObj, I32 argc, I32 given) {
  ESFunctionInfo* info = fn->function;
  ESCode* code = info->code;
  if (!code) {
    // A script function without a body (Function.prototype): undefined.
    accumulator = esUndefined;
    stackTop -= given;
    return;
  }
  ESObject* savedThis = thisObject;
  ESValue* savedBase = argumentsBase;
  I32 savedCount = argumentCount;
  ESObject* savedScope = scopeChain;
  I32 base = stackTop - argc;
  argumentCount = argc;
  argumentsBase = stack + base;
  scopeChain = info->scope;
  struct RESTORE {
    ESContext* cx;
    ESObject* savedThis;
    ESValue* savedBase;
    I32 savedCount;
    ESObject* savedScope;
    I32 top;
    ~RESTORE() {
      cx->thisObject = savedThis;
      cx->argumentsBase = savedBase;
      cx->argumentCount = savedCount;
      cx->scopeChain = savedScope;
      cx->stackTop = top;
    }
  } restore{this, savedThis, savedBase, savedCount, savedScope, base};
  if (code->needsActivation) {
    ESObject* act = newObject(nullptr, activationClass);
    I32 p = code->parameterCount;
    const size_t entries = code->locals.size() + size_t(std::max(argc - p, 0));
    chargeProperties(entries * sizeof(ESProperty));
    act->props.reserve(entries);
    for (I32 i = 0; i < p && i < I32(code->locals.size()); i++)
      act->props.push_back(code->locals[size_t(i)]);
    for (I32 i = p; i < argc; i++)
      act->props.push_back(ESProperty{nullptr, ES_PROP_DONTENUM, esUndefined});
    for (size_t i = size_t(p); i < code->locals.size(); i++)
      act->props.push_back(code->locals[i]);
    for (I32 i = 0; i < argc && size_t(i) < act->props.size(); i++)
      act->props[size_t(i)].value = stack[base + i];
    scopeChain = newObjectWithValue(scopeChain, activationClass, ESValue::object(act));
  } else {
    _checkStack(code->localCount);
    for (I32 i = 0; i < code->localCount; i++)
      stack[stackTop++] = esUndefined;
  }
  if (code->usesArguments) {
    // The block starts by storing the caller's own arguments into its `arguments`.
    ESObject* array = newArray(given, stack + base);
    _checkStack(1);
    stack[stackTop++] = accumulator;
    accumulator = ESValue::object(array);
  }
  thisObject = thisObj;
  if (!execute(code)) return;
}

void ESFunctionInfo::init(ESCode* block, ESContext* cx) {
  parameterCount = block ? block->parameterCount : 0;
  localCount = block ? block->localCount : 0;
  code = block;
  scope = cx->scopeChain;
}

ESObject* ESContext::newFunction(ESCode* code, ESObject* scope) {
  ESObject* fn = newObject(functionPrototype, functionClass);
  fn->function = new ESFunctionInfo;
  fn->function->init(code, this);
  fn->function->scope = scope;
  fn->constructor = fn->function;
  fn->cls->putProperty(this, fn, esAtomLength, ESValue::number(code->parameterCount));
  ESObject* proto = newObject(objectPrototype, objectClass);
  fn->cls->putProperty(this, fn, esAtomPrototype, ESValue::object(proto));
  // Not enumerated, so that for-in over the objects the function makes lists their own names.
  ESClass::appendProperty(proto, esAtomConstructor, ES_PROP_DONTENUM, ESValue::object(fn));
  return fn;
}

// Whether the object or its prototype chain has an own entry of the name.
static bool hasName(ESObject* obj, ESAtom* name) {
  for (ESObject* o = obj; o; o = o->prototype) {
    if (o->findOwn(name)) return true;
  }
  return false;
}

ESObject* ESContext::lookupName(ESAtom* name, ESValue* out) {
  for (ESObject* node = scopeChain; node; node = node->prototype) {
    ESObject* scope = ESValue::getObject(node->primitiveValue);
    if (scope && hasName(scope, name)) {
      *out = scope->cls->getProperty(this, scope, name);
      return scope;
    }
  }
  *out = globalObject->cls->getProperty(this, globalObject, name);
  return globalObject;
}

void ESContext::assignName(ESAtom* name, const ESValue& value) {
  for (ESObject* node = scopeChain; node; node = node->prototype) {
    ESObject* scope = ESValue::getObject(node->primitiveValue);
    if (scope && hasName(scope, name)) {
      scope->cls->putProperty(this, scope, name, value);
      return;
    }
  }
  globalObject->cls->putProperty(this, globalObject, name, value);
}

bool ESContext::deleteName(ESAtom* name) {
  for (ESObject* node = scopeChain; node; node = node->prototype) {
    ESObject* scope = ESValue::getObject(node->primitiveValue);
    if (scope && scope->findOwn(name)) return ESObject::deleteProperty(scope, name);
  }
  return false;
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
  case ES_RAISE_RANGEERROR:
    throwError(rangeErrorClass ? rangeErrorClass->constructorObject : nullptr, text);
  default:
    throw ESFatalError(text);
  }
}
