// Creating and destroying a context; the object pool and the objects made from it.
#include "ESContext.h"
#include "ESCode.h"
#include "ESNative.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <unordered_set>

namespace {
// The context whose evaluation runs now (the engine is entered by one thread at a time).
ESContext* _running = nullptr;
} // namespace

ESContext::ESContext() = default;

// Hands back the context that was set before, so that a caller can put it back when a nested
// evaluation ends.
ESContext* ESContext::swapRunning(ESContext* cx) {
  ESContext* was = _running;
  _running = cx;
  return was;
}

// Without a running evaluation nothing is counted. The check comes before the addition, so a
// refused charge leaves the total as it was.
void ESContext::chargeProperties(size_t bytes) {
  if (!_running) return;
  _running->_checkHeap(bytes);
  _running->m_propertyBytes += bytes;
}

// Only a running evaluation is refused: what a host makes between evaluations it has bounded.
void ESContext::_checkHeap(size_t bytes) const {
  // A limit of 0 means none. Filling the heap exactly is allowed: with a limit of 1000 and 900
  // bytes held, a request for 100 passes and one for 101 throws.
  if (heapLimit != 0 && _running == this && heapBytes() + bytes > heapLimit)
    throw ESFatalError(ES_MSG_OUT_OF_MEMORY);
}

// Builds the context in steps that lean on one another: the prototypes hold class pointers and so
// need the classes, and the natives come when both are there. A null cx makes a new context.
ESContext* ESContext::init(ESContext* cx) {
  if (!cx) cx = new ESContext;
  ESAtom::initTable();
  // Step 1: the well-known atoms.
  esAtomLength = ESAtom::Intern(QStringLiteral("length"));
  esAtomPrototype = ESAtom::Intern(QStringLiteral("prototype"));
  esAtomNull = ESAtom::Intern(QStringLiteral("null"));
  esAtomTrue = ESAtom::Intern(QStringLiteral("true"));
  esAtomFalse = ESAtom::Intern(QStringLiteral("false"));
  esAtomEval = ESAtom::Intern(QStringLiteral("eval"));
  esAtomArguments = ESAtom::Intern(QStringLiteral("arguments"));
  esAtomCallee = ESAtom::Intern(QStringLiteral("callee"));
  esAtomConstructor = ESAtom::Intern(QStringLiteral("constructor"));
  esAtomIndex = ESAtom::Intern(QStringLiteral("index"));
  cx->_initClasses();
  // Step 3: the value stack, all undefined (the zero value).
  cx->stack = static_cast<ESValue*>(std::calloc(kStackCapacity, sizeof(ESValue)));
  if (!cx->stack) throw std::bad_alloc();
  cx->stackCapacity = kStackCapacity;
  cx->_initPrototypes();
  cx->_installNatives();
  // Step 7: Function.prototype is callable and answers undefined.
  ESObject* fp = cx->functionPrototype;
  fp->function = new ESFunctionInfo{0, 0, nullptr, cx->scopeChain};
  fp->primitiveValue = ESValue::fromText(QStringLiteral("Function.prototype"));
  fp->cls->putProperty(cx, fp, esAtomLength, ESValue::number(0));
  return cx;
}

// Step 2: one class object per native family.
void ESContext::_initClasses() {
  objectClass = new ESNativeObject;
  booleanClass = new ESNativeBoolean;
  arrayClass = new ESNativeArray;
  globalClass = new ESNativeGlobal;
  errorClass = new ESNativeError;
  rangeErrorClass = new ESNativeRangeError;
  referenceErrorClass = new ESNativeReferenceError;
  syntaxErrorClass = new ESNativeSyntaxError;
  typeErrorClass = new ESNativeTypeError;
  evalErrorClass = new ESNativeEvalError;
  numberClass = new ESNativeNumber;
  mathClass = new ESNativeMath;
  stringClass = new ESNativeString;
  functionClass = new ESNativeFunction;
  dateClass = new ESNativeDate;
  activationClass = new ESActivation;
}

// Steps 4 and 5: the global object and the prototype objects.
void ESContext::_initPrototypes() {
  // The global object comes first, before there is a prototype to give it, and is linked to
  // objectPrototype at the end. objectPrototype itself has none, so walks up the chain end there.
  globalObject = newObjectWithValue(nullptr, globalClass,
                                    ESValue::fromText(QStringLiteral("[object global]")));
  thisObject = globalObject;
  objectPrototype = newObject(nullptr, objectClass);
  functionPrototype = newObject(objectPrototype, functionClass);
  arrayPrototype = newObject(objectPrototype, arrayClass);
  stringPrototype = newObject(objectPrototype, stringClass);
  numberPrototype = newObject(objectPrototype, numberClass);
  booleanPrototype = newObject(objectPrototype, booleanClass);
  datePrototype = newObject(objectPrototype, dateClass);
  globalObject->prototype = objectPrototype;
}

// Step 6: the natives in their order.
void ESContext::_installNatives() {
  static_cast<ESNativeObject*>(objectClass)->defineBuiltins(this);
  static_cast<ESNativeBoolean*>(booleanClass)->defineBuiltins(this);
  static_cast<ESNativeArray*>(arrayClass)->defineBuiltins(this);
  globalClass->defineBuiltins(this);
  for (ESNativeError* e : {errorClass, rangeErrorClass, referenceErrorClass, syntaxErrorClass,
                           typeErrorClass, evalErrorClass})
    e->defineBuiltins(this);
  static_cast<ESNativeNumber*>(numberClass)->defineBuiltins(this);
  static_cast<ESNativeMath*>(mathClass)->defineBuiltins(this);
  static_cast<ESNativeString*>(stringClass)->defineBuiltins(this);
  static_cast<ESNativeFunction*>(functionClass)->defineBuiltins(this);
  static_cast<ESNativeDate*>(dateClass)->defineBuiltins(this);
}

ESContext::~ESContext() {
  std::free(stack);
  for (ESClass* c :
       {static_cast<ESClass*>(globalClass), arrayClass, functionClass,
        static_cast<ESClass*>(errorClass), static_cast<ESClass*>(evalErrorClass), numberClass,
        stringClass, booleanClass, static_cast<ESClass*>(referenceErrorClass),
        static_cast<ESClass*>(rangeErrorClass), static_cast<ESClass*>(syntaxErrorClass),
        static_cast<ESClass*>(typeErrorClass), dateClass, objectClass, mathClass, activationClass})
    delete c;
  for (ESObject* o = allObjects; o;) {
    ESObject* next = o->nextAllocated;
    // constructor can point to the same record as function; the comparison keeps that record from
    // being deleted twice.
    if (o->constructor && o->constructor != o->function) {
      delete o->constructor->code;
      delete o->constructor;
    }
    if (o->function) {
      delete o->function->code;
      delete o->function;
    }
    o = next;
  }
  // Objects go by whole blocks, as growObjectPool made them, and only after the walk above, whose
  // links lie inside them.
  for (ESObject* block : m_objectBlocks)
    delete[] block;
  for (ESCode* c : functionTable)
    delete c;
}

void ESContext::growObjectPool() {
  // One block per growth: objects live as long as the context, and a block keeps them
  // together instead of scattered among the texts that come and go.
  _checkHeap(kPoolGrowth * sizeof(ESObject));
  ESObject* block = new ESObject[kPoolGrowth];
  m_objectBlocks.push_back(block);
  // Each object joins two lists at the front: the free list, which allocObject takes from, and
  // allObjects, which it stays on so that the text sweep and the destructor can reach it. The last
  // object of a block is handed out first.
  for (int i = 0; i < kPoolGrowth; i++) {
    ESObject* o = &block[i];
    *o = ESObject{nullptr, esUndefined, nullptr, nullptr, nullptr, {}, -1, freeObjects, allObjects};
    freeObjects = o;
    allObjects = o;
  }
}

ESObject* ESContext::allocObject() {
  while (!freeObjects)
    growObjectPool();
  ESObject* o = freeObjects;
  freeObjects = o->nextFree;
  o->nextFree = nullptr;
  return o;
}

ESObject* ESContext::newObject(ESObject* prototype, ESClass* cls) {
  ESObject* o = allocObject();
  o->prototype = prototype;
  o->cls = cls;
  return o;
}

ESObject* ESContext::newObjectWithValue(ESObject* prototype, ESClass* cls, const ESValue& value) {
  ESObject* o = newObject(prototype, cls);
  o->primitiveValue = value;
  return o;
}

// Wraps a primitive and returns an object as it is: 5 becomes a new object with numberPrototype
// and 5 as its primitiveValue. No argument counts as undefined and gives a new empty object.
ESObject* ESContext::objectFromValue(I32 argc, const ESValue* args) {
  ESValue v = argc > 0 ? args[0] : esUndefined;
  switch (v.kind()) {
  case ES_UNDEFINED:
  case ES_NULL:
    return newObject(objectPrototype, objectClass);
  case ES_BOOLEAN:
    return newObjectWithValue(booleanPrototype, booleanClass, v);
  case ES_NUMBER:
    return newObjectWithValue(numberPrototype, numberClass, v);
  case ES_STRING:
  case ES_ATOM:
    return newObjectWithValue(stringPrototype, stringClass, v);
  case ES_OBJECT:
    return v.obj;
  default:
    raise(ES_MSG_UNKNOWN_OBJECT_TYPE);
  }
}

ESObject* ESContext::newArray(I32 count, const ESValue* values) {
  ESObject* a = newObject(arrayPrototype, arrayClass);
  a->cls->putProperty(this, a, esAtomLength, ESValue::number(count));
  for (I32 i = 0; i < count; i++)
    putIndex(a, U32(i), values[i]);
  return a;
}

// Indices up to kLastElement are handled as elements, larger ones as properties named by an atom.
// A large index for which findIndexAtom has no atom reads as undefined; putIndex calls indexAtom
// instead, as a store needs a name.
ESValue ESContext::getIndex(ESObject* obj, U32 index) {
  if (index <= ESAtom::kLastElement) return obj->cls->getElement(this, obj, index);
  ESAtom* name = ESAtom::findIndexAtom(index);
  return name ? obj->cls->getProperty(this, obj, name) : esUndefined;
}

void ESContext::putIndex(ESObject* obj, U32 index, const ESValue& value) {
  if (index <= ESAtom::kLastElement)
    obj->cls->putElement(this, obj, index, value);
  else
    obj->cls->putProperty(this, obj, ESAtom::indexAtom(index), value);
}

bool ESContext::hasIndex(ESObject* obj, U32 index) {
  ESAtom* name = index <= ESAtom::kLastElement ? nullptr : ESAtom::findIndexAtom(index);
  if (index > ESAtom::kLastElement && !name) return false;
  for (ESObject* o = obj; o; o = o->prototype) {
    if (name ? o->findOwn(name) : o->findElement(index)) return true;
  }
  return false;
}

ESValue ESContext::getMember(ESObject* obj, const ES_KEY& key) {
  if (key.none) return esUndefined;
  return key.atom ? obj->cls->getProperty(this, obj, key.atom)
                  : obj->cls->getElement(this, obj, key.index);
}

void ESContext::putMember(ESObject* obj, const ES_KEY& key, const ESValue& value) {
  if (key.none) return; // not made by toKey for a store
  if (key.atom)
    obj->cls->putProperty(this, obj, key.atom, value);
  else
    obj->cls->putElement(this, obj, key.index, value);
}

bool ESContext::deleteMember(ESObject* obj, const ES_KEY& key) {
  if (key.none) return true;
  return key.atom ? ESObject::deleteProperty(obj, key.atom) : ESObject::deleteIndex(obj, key.index);
}

// The length is worked out from the text in UTF-16 units, so "abc" gives 3. Other keys are looked
// up on stringPrototype directly, with no wrapper object made.
ESValue ESContext::getStringMember(const ESValue& text, const ES_KEY& key) {
  if (key.atom == esAtomLength) return ESValue::number(double(ESValue::toQString(text).size()));
  return getMember(stringPrototype, key);
}

ESProperty* ESContext::findOwnMember(ESObject* obj, const ES_KEY& key) {
  if (key.none) return nullptr;
  return key.atom ? obj->findOwn(key.atom) : obj->findElement(key.index);
}

ESObject* ESContext::defineNativeFunction(ESObject* target, const ESNativeFuncDesc& desc,
                                          ESObject* prototype, ESClass* cls) {
  // A native has no ESCode; nativeId says which one it is. The function's own value is the text
  // fullName, while target holds it under desc.name.
  ESFunctionInfo* info = new ESFunctionInfo{desc.argumentCount, 0, nullptr, nullptr};
  ESObject* fn = newObjectWithValue(prototype, cls, ESValue::fromAtom(desc.fullName));
  fn->function = info;
  fn->nativeId = desc.functionId;
  fn->cls->putProperty(this, fn, esAtomLength, ESValue::number(desc.argumentCount));
  target->cls->putProperty(this, target, desc.name, ESValue::object(fn));
  if (desc.help)
    fn->cls->putProperty(this, fn, ESAtom::Intern(QStringLiteral("help")),
                         ESValue::fromText(QString::fromUtf8(desc.help)));
  return fn;
}

ESObject* ESContext::makeGlobalObject(const char* className) {
  ESObject* o = newObject(objectPrototype, objectClass);
  ESAtom* name = ESAtom::Intern(QString::fromLatin1(className));
  globalObject->cls->putProperty(this, globalObject, name, ESValue::object(o));
  return o;
}

ESValue ESContext::newString(const QString& text) {
  return _keepText(text, size_t(text.size()));
}

// Building a text by repeated appends would copy it each time, so m_appendTails remembers recent
// results whose buffers have spare room. If a is exactly such a text, with the same buffer, start
// and size, b is written behind it in place. The size must match because only the newest text ends
// where the free room starts: once a tail of 300 characters has grown to 310, another append to
// the 300 fails the test and copies, and so cannot overwrite the 10 added.
ESValue ESContext::concatenate(const QString& a, const QString& b) {
  const QString::DataPointer& left = a.data_ptr();
  const qsizetype n = b.size();
  for (QString& tailText : m_appendTails) {
    const QString::DataPointer& tail = tailText.data_ptr();
    // One more character of room keeps the terminator QString writes after its characters.
    if (n == 0 || left.d == nullptr || left.d != tail.d || left.ptr != tail.ptr ||
        left.size != tail.size || tail.freeSpaceAtEnd() <= n)
      continue;
    QString::DataPointer grown(tail); // shares the buffer
    std::copy_n(reinterpret_cast<const char16_t*>(b.constData()), n, grown.ptr + grown.size);
    grown.size += n;
    grown.ptr[grown.size] = u'\0';
    // The slot moves on to the longer text, so the next append to the result finds it. Only the n
    // new characters are charged, as the others were when a was made.
    tailText = QString(std::move(grown));
    return _keepText(tailText, size_t(n));
  }
  if (a.size() < kAppendRoomMinimum) return newString(a + b);
  // Room for as much again, so that the appends to the result copy each character once on
  // average.
  QString text;
  text.reserve(std::min(2 * (a.size() + n), kMaxStringLength + 1));
  text.append(a).append(b);
  // The slots are overwritten in turn, so the oldest entry gives way.
  m_appendTails[m_nextAppendTail] = text;
  m_nextAppendTail = (m_nextAppendTail + 1) % kAppendTails;
  return newString(text);
}

// made is the number of characters newly written, which is less than the text's size when
// concatenate extended a shared buffer. Each QString has its own allocation, so the pointer in a
// value stays good when m_texts grows.
ESValue ESContext::_keepText(const QString& text, size_t made) {
  const size_t cost = 2 * made + kTextOverhead;
  _checkHeap(cost);
  m_texts.push_back(std::make_unique<QString>(text));
  m_textBytes += cost;
  m_textCharacters += made;
  // The sweep is only marked as due: run here, it could drop texts that so far only C++ locals
  // refer to, such as the one just made.
  if (m_texts.size() >= m_textSweepAt || m_textCharacters >= m_textCharactersAt)
    m_textSweepDue = true;
  ESValue v;
  v.type = ES_STRING;
  v.str = m_texts.back().get();
  return v;
}

// Mark and sweep over the texts. A text lives if the accumulator, the second operand, the stack
// below stackTop, or the value or a property of an object points at it; objects are all taken as
// live. The first floor texts are kept unconditionally, so a caller must cover by floor what it
// holds elsewhere.
void ESContext::_releaseUnusedTexts(size_t floor) {
  std::unordered_set<const QString*> live;
  size_t entries = 0; // property entries walked
  auto mark = [&](const ESValue& v) {
    if (v.kind() == ES_STRING) live.insert(v.str);
  };
  mark(accumulator);
  mark(secondOperand);
  for (I32 i = 0; i < stackTop; i++)
    mark(stack[i]);
  for (ESObject* o = allObjects; o; o = o->nextAllocated) {
    mark(o->primitiveValue);
    for (const ESProperty& p : o->props)
      mark(p.value);
    entries += o->props.size() + 1;
  }
  auto dead = [&](const std::unique_ptr<QString>& t) { return !live.count(t.get()); };
  auto from = m_texts.begin() + std::ptrdiff_t(std::min(floor, m_texts.size()));
  // Texts before from are not touched and the survivors keep their order, so positions below floor
  // go on naming the same texts.
  m_texts.erase(std::remove_if(from, m_texts.end(), dead), m_texts.end());
  size_t kept = 0;
  for (auto it = m_texts.begin() + std::ptrdiff_t(std::min(floor, m_texts.size()));
       it != m_texts.end(); ++it)
    kept += size_t((*it)->size());
  // The next pass waits until the work since this one outweighs the walk it costs.
  m_textSweepAt = std::max(kTextSweepMinimum, 2 * m_texts.size());
  m_textCharacters = 0;
  // With 500 entries walked and 1000 characters kept, the next pass waits for 8000 new characters,
  // or for kTextSweepCharacters if that is more.
  m_textCharactersAt = std::max({kTextSweepCharacters, 2 * kept, 16 * entries});
  m_textBytes = 0;
  for (const std::unique_ptr<QString>& t : m_texts)
    m_textBytes += _textCost(t->size());
  // Near the heap limit the dead texts go sooner, so that they never make up the difference.
  if (heapLimit != 0) {
    // The comparison avoids wrapping round below zero, as size_t is unsigned. A room of 80000
    // bytes lowers the threshold to at most 10000 characters; with no room it is at most 4096.
    const size_t room = heapLimit > heapBytes() ? heapLimit - heapBytes() : 0;
    m_textCharactersAt = std::min(m_textCharactersAt, std::max<size_t>(room / 8, 4096));
  }
  m_textSweepDue = false;
  // A buffer that no kept text shares any more is not held for an append that cannot come.
  for (QString& tailText : m_appendTails)
    if (tailText.isDetached()) tailText = QString();
}

// The index is the code's position in the table and stays valid because entries are added at the
// end; the parser stores it as functionIndex.
I32 ESContext::registerCode(ESCode* code) {
  functionTable.push_back(code);
  return I32(functionTable.size() - 1);
}
