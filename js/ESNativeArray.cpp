// The Array native: the automatic length of arrays, the constructor and the methods of
// Array.prototype. Elements are properties named by array indices (ESObject::findElement).
#include "ESContext.h"
#include "ESNative.h"

#include <vector>

namespace {

enum ARRAY_ID : I32 {
  ARRAY_CTOR = 0,
  ARRAY_TOSTRING = 2,
  ARRAY_TOLOCALESTRING = 3,
  ARRAY_CONCAT = 4,
  ARRAY_JOIN = 5,
  ARRAY_POP = 6,
  ARRAY_PUSH = 7,
  ARRAY_REVERSE = 8,
  ARRAY_SHIFT = 9,
  ARRAY_SLICE = 10,
  ARRAY_SORT = 11,
};

const ES_NATIVE_ROW kArrayMethods[] = {
    {ARRAY_TOSTRING, "toString", 0}, {ARRAY_TOLOCALESTRING, "toLocaleString", 0},
    {ARRAY_CONCAT, "concat", 0},     {ARRAY_JOIN, "join", 1},
    {ARRAY_POP, "pop", 0},           {ARRAY_PUSH, "push", 0},
    {ARRAY_REVERSE, "reverse", 0},   {ARRAY_SHIFT, "shift", 0},
    {ARRAY_SLICE, "slice", 2},       {ARRAY_SORT, "sort", 1},
};

// Element access through the object's class; a missing element reads as undefined. Nothing
// is interned, so a walk over a long empty array leaves the atom table as it was.
ESValue get(ESContext* cx, ESObject* o, U32 k) {
  return cx->getIndex(o, k);
}

bool isUndefined(const ESValue& v) {
  return v.kind() == ES_UNDEFINED;
}

U32 lengthOf(ESContext* cx, ESObject* o) {
  return U32(cx->toInt32(o->cls->getProperty(cx, o, esAtomLength)));
}

void setLength(ESContext* cx, ESObject* o, double len) {
  o->cls->putProperty(cx, o, esAtomLength, ESValue::number(len));
}

// Appends a text, refusing one longer than the engine makes.
void appendText(ESContext* cx, QString* out, const QString& part) {
  if (out->size() + part.size() > ESContext::kMaxStringLength) cx->raise(ES_MSG_STRING_TOO_LONG);
  out->append(part);
}

// Array with one number: a length that must survive the unsigned 32-bit conversion.
ESValue makeArray(ESContext* cx, I32 argc, const ESValue* args) {
  if (argc == 1 && args[0].isNumber()) {
    U32 len = cx->toUint32(args[0]);
    if (double(len) != args[0].num) cx->raise(ES_MSG_ARRAY_BAD_LENGTH);
    ESObject* a = cx->newArray(0, nullptr);
    setLength(cx, a, len);
    return ESValue::object(a);
  }
  return ESValue::object(cx->newArray(argc, args));
}

ESValue toText(ESContext* cx, ESObject* self) {
  if (self->cls != cx->arrayClass) cx->raise(ES_MSG_ARRAY_TOSTRING);
  U32 len = lengthOf(cx, self);
  QString out;
  for (U32 k = 0; k < len && !ESNative::mustStop(cx, self); k++) {
    if (k) appendText(cx, &out, QStringLiteral(","));
    ESValue e = get(cx, self, k);
    if (e.kind() != ES_NULL) appendText(cx, &out, cx->toString(e));
  }
  return ESNative::text(cx, out);
}

ESValue join(ESContext* cx, ESObject* self, const ESValue& separator) {
  U32 len = lengthOf(cx, self);
  if (len == 0) return ESNative::text(cx, QString());
  QString sep = isUndefined(separator) ? QStringLiteral(",") : cx->toString(separator);
  QString out;
  for (U32 k = 0; k < len && !ESNative::mustStop(cx, self); k++) {
    ESValue e = get(cx, self, k);
    if (isUndefined(e) || e.kind() == ES_NULL) continue;
    if (k) appendText(cx, &out, sep);
    appendText(cx, &out, cx->toString(e));
  }
  return ESNative::text(cx, out);
}

ESValue concat(ESContext* cx, ESObject* self, I32 argc, const ESValue* args) {
  ESObject* r = cx->newArray(0, nullptr);
  U32 n = 0;
  for (I32 i = -1; i < argc; i++) {
    ESValue item = i < 0 ? ESValue::object(self) : args[i];
    ESObject* a = ESValue::getObject(item);
    if (!a || a->cls != cx->arrayClass) {
      cx->putIndex(r, n++, item);
      continue;
    }
    U32 len = lengthOf(cx, a);
    for (U32 k = 0; k < len; k++) {
      // Each element is looked up in the source and stored into the result.
      if (ESNative::mustStop(cx, a) || ESNative::mustStop(cx, r)) return ESValue::object(r);
      ESValue e = get(cx, a, k);
      if (isUndefined(e)) continue;
      ESNative::checkGrowth(cx, r);
      cx->putIndex(r, n++, e);
    }
  }
  return ESValue::object(r);
}

ESValue pop(ESContext* cx, ESObject* self) {
  U32 len = lengthOf(cx, self);
  if (len == 0) {
    setLength(cx, self, 0);
    return esUndefined;
  }
  ESValue e = get(cx, self, len - 1);
  ESObject::deleteIndex(self, len - 1);
  setLength(cx, self, len - 1);
  return e;
}

ESValue push(ESContext* cx, ESObject* self, I32 argc, const ESValue* args) {
  U32 g = lengthOf(cx, self);
  for (I32 j = 0; j < argc; j++)
    cx->putIndex(self, g + U32(j), args[j]);
  return ESValue::number(double(g) + argc);
}

// Stores a value as an element, or deletes the element when the value is undefined.
void putOrDelete(ESContext* cx, ESObject* o, U32 k, const ESValue& v) {
  if (isUndefined(v))
    ESObject::deleteIndex(o, k);
  else
    cx->putIndex(o, k, v);
}

ESValue reverse(ESContext* cx, ESObject* self) {
  U32 h = lengthOf(cx, self);
  for (U32 k = 0; k < h / 2 && !ESNative::mustStop(cx, self); k++) {
    ESValue lo = get(cx, self, k), hi = get(cx, self, h - 1 - k);
    putOrDelete(cx, self, k, hi);
    putOrDelete(cx, self, h - 1 - k, lo);
  }
  return ESValue::object(self);
}

ESValue shift(ESContext* cx, ESObject* self) {
  U32 len = lengthOf(cx, self);
  if (len == 0) {
    setLength(cx, self, 0);
    return esUndefined;
  }
  ESValue first = get(cx, self, 0);
  for (U32 k = 1; k < len; k++) {
    if (ESNative::mustStop(cx, self)) return first;
    // A hole moves down as a hole.
    if (!cx->hasIndex(self, k)) {
      ESObject::deleteIndex(self, k - 1);
      continue;
    }
    ESNative::checkGrowth(cx, self);
    cx->putIndex(self, k - 1, get(cx, self, k));
  }
  ESObject::deleteIndex(self, len - 1);
  setLength(cx, self, len - 1);
  return first;
}

// A slice bound made absolute against the length.
I32 sliceBound(I32 v, I32 len) {
  return v < 0 ? std::max(len + v, 0) : std::min(v, len);
}

ESValue slice(ESContext* cx, ESObject* self, const ESValue& start, const ESValue& end) {
  I32 len = I32(lengthOf(cx, self));
  I32 begin = sliceBound(I32(cx->toUint32(start)), len);
  I32 stop = isUndefined(end) ? len : sliceBound(I32(cx->toUint32(end)), len);
  ESObject* r = cx->newArray(0, nullptr);
  for (I32 i = begin; i < stop; i++) {
    if (ESNative::mustStop(cx, self) || ESNative::mustStop(cx, r)) break;
    if (!cx->hasIndex(self, U32(i))) continue;
    ESNative::checkGrowth(cx, r);
    cx->putIndex(r, U32(i - begin), get(cx, self, U32(i)));
  }
  return ESValue::object(r);
}

// A stable merge sort of the elements, undefined and missing elements behind the others. The
// elements are read once into a buffer, sorted there and written back, so that a sort stopped
// by the context's limit or left by an exception of the compare function changes nothing, and
// the write-back, once begun, runs to its end: no element is ever lost. The tail that the
// undefined and missing elements take keeps what stood at each of its positions when that was
// undefined or missing; a defined element moved away from it leaves a missing one.
class CSort {
public:
  CSort(ESContext* cx, ESObject* self, ESObject* compare) : m_cx(cx), m_self(self), m_f(compare) {}

  void run() {
    // A compare function sorts the values alone (16 bytes each, so that the buffers of a long
    // array stay in the cache); text order keeps each element's text beside it.
    if (m_f)
      _run(m_values);
    else
      _run(m_texts);
  }

private:
  struct TEXT_ITEM {
    ESValue v; // the element
    QString t; // its text when it is no object
  };

  static const ESValue& _value(const ESValue& e) { return e; }
  static const ESValue& _value(const TEXT_ITEM& e) { return e.v; }
  static void _add(std::vector<ESValue>* items, const ESValue& e) { items->push_back(e); }
  static void _add(std::vector<TEXT_ITEM>* items, const ESValue& e) {
    items->push_back({e, QString()});
  }

  template <class ITEM> void _run(std::vector<ITEM>& items) {
    I32 c = I32(lengthOf(m_cx, m_self));
    if (c < 2) return;
    // Only the defined elements are kept: a long sparse array costs its reads, not a buffer
    // of its length.
    for (I32 k = 0; k < c; k++) {
      if (ESNative::mustStop(m_cx, m_self)) return;
      ESValue e = get(m_cx, m_self, U32(k));
      if (!isUndefined(e)) _add(&items, e);
    }
    _takeTexts(items);
    // A merge moves its left half out and merges back into place: half the buffer.
    std::vector<ITEM> spare(items.size() / 2 + 1);
    if (!_sort(items, 0, items.size(), spare)) return;
    const size_t d = items.size();
    for (size_t k = 0; k < size_t(c); k++) {
      ESNative::mustStop(m_cx, m_self); // paid for, but never left half-written
      ESValue was = get(m_cx, m_self, U32(k));
      if (k < d) {
        if (!_same(was, _value(items[k]))) m_cx->putIndex(m_self, U32(k), _value(items[k]));
      } else if (!isUndefined(was)) {
        ESObject::deleteIndex(m_self, U32(k));
      }
    }
  }

  // Texts of the elements that converting cannot observe, taken once instead of at every
  // comparison; objects convert through their own methods at each comparison.
  static void _takeTexts(std::vector<ESValue>&) {}
  void _takeTexts(std::vector<TEXT_ITEM>& items) {
    for (TEXT_ITEM& e : items) {
      if (!e.v.isObject()) e.t = m_cx->toString(e.v);
    }
  }

  // Sorts items [lo, hi) by halves and merges them, the left half moved into spare first;
  // false when the context's limit stopped a comparison. Each merge compares the same pairs
  // in the same order as a merge of both halves into a buffer of their length would.
  template <class ITEM>
  bool _sort(std::vector<ITEM>& items, size_t lo, size_t hi, std::vector<ITEM>& spare) {
    if (hi - lo < 2) return true;
    const size_t mid = lo + (hi - lo) / 2;
    if (!_sort(items, lo, mid, spare) || !_sort(items, mid, hi, spare)) return false;
    // Halves already in order need no merge: one comparison.
    if (ESNative::mustStop(m_cx, m_self)) return false;
    if (!_after(items[mid - 1], items[mid])) return true;
    // The left half goes to spare; the merge writes from lo, never past the next unread
    // element of the right half. A stopped sort leaves the array as it was, so a merge stopped
    // midway needs no repair.
    const size_t n = mid - lo;
    std::move(items.begin() + std::ptrdiff_t(lo), items.begin() + std::ptrdiff_t(mid),
              spare.begin());
    size_t i = 0, j = mid, o = lo;
    while (i < n && j < hi) {
      if (ESNative::mustStop(m_cx, m_self)) return false;
      if (_after(spare[i], items[j]))
        items[o++] = std::move(items[j++]);
      else
        items[o++] = std::move(spare[i++]);
    }
    while (i < n)
      items[o++] = std::move(spare[i++]);
    return true;
  }

  // a goes after b when the comparison is greater than 0 or NaN; equal elements keep their
  // order.
  template <class ITEM> bool _after(const ITEM& a, const ITEM& b) {
    double r = _compare(a, b);
    return r > 0 || std::isnan(r);
  }

  double _compare(const TEXT_ITEM& a, const TEXT_ITEM& b) {
    QString x = a.v.isObject() ? m_cx->toString(a.v) : a.t;
    QString y = b.v.isObject() ? m_cx->toString(b.v) : b.t;
    return x < y ? -1 : y < x ? 1 : 0;
  }

  double _compare(const ESValue& a, const ESValue& b) {
    ESValue args[2] = {a, b}, r;
    m_cx->callFunction(m_f, m_self, 2, args, &r);
    return r.isNumber() ? r.num : m_cx->toDouble(r);
  }

  // The same value, so that storing it again would change nothing.
  static bool _same(const ESValue& a, const ESValue& b) {
    return a.kind() == b.kind() && a.bits == b.bits;
  }

  ESContext* m_cx;                // the running context
  ESObject* m_self;               // the array sorted
  ESObject* m_f;                  // the compare function, null for text order
  std::vector<ESValue> m_values;  // the defined elements in sorting, with a compare function
  std::vector<TEXT_ITEM> m_texts; // the defined elements and their texts, in text order
};

ESValue sort(ESContext* cx, ESObject* self, const ESValue& f) {
  ESObject* compare = nullptr;
  if (!isUndefined(f)) {
    compare = ESValue::getObject(f);
    if (!compare || !compare->function) cx->raise(ES_MSG_SORT_NOT_FUNCTION);
  }
  CSort(cx, self, compare).run();
  return ESValue::object(self);
}

} // namespace

I32 ESNativeArray::indexOf(const ESAtom* name) {
  return name->element;
}

void ESNativeArray::putProperty(ESContext* cx, ESObject* obj, ESAtom* name, const ESValue& value) {
  if (name->element >= 0) {
    putElement(cx, obj, U32(name->element), value);
    return;
  }
  ESClass::putProperty(cx, obj, name, value);
  if (name == esAtomLength)
    ESClass::putProperty(cx, obj, name, ESValue::number(double(U32(cx->toInt32(value)))));
}

void ESNativeArray::putElement(ESContext* cx, ESObject* obj, U32 index, const ESValue& value) {
  ESClass::putElement(cx, obj, index, value);
  if (index >= U32(cx->toInt32(ESClass::getProperty(cx, obj, esAtomLength))))
    ESClass::putProperty(cx, obj, esAtomLength, ESValue::number(double(index) + 1));
}

void ESNativeArray::defineBuiltins(ESContext* cx) {
  ESObject* ap = cx->arrayPrototype;
  ESNative::defineConstructor(cx, this, "Array", "Array", 0, ap);
  putProperty(cx, ap, esAtomLength, ESValue::number(0));
  ESNative::defineRows(cx, this, ap, "Array.prototype.", kArrayMethods);
}

ESObject* ESNativeArray::construct(ESContext* cx, ESObject* ctor, I32 argc, ESValue* args) {
  return ESNative::wrapConstruct(cx, ctor, argc, args);
}

void ESNativeArray::call(ESContext* cx, ESObject* fn, ESObject* thisObj, I32 argc, ESValue* args) {
  ESObject* self = ESNative::self(cx, thisObj);
  ESValue a0 = ESNative::arg(argc, args, 0), a1 = ESNative::arg(argc, args, 1);
  ESValue r;
  switch (fn->nativeId) {
  case ARRAY_CTOR:
    r = makeArray(cx, argc, args);
    break;
  case ARRAY_TOSTRING:
  case ARRAY_TOLOCALESTRING:
    r = toText(cx, self);
    break;
  case ARRAY_CONCAT:
    r = concat(cx, self, argc, args);
    break;
  case ARRAY_JOIN:
    r = join(cx, self, a0);
    break;
  case ARRAY_POP:
    r = pop(cx, self);
    break;
  case ARRAY_PUSH:
    r = push(cx, self, argc, args);
    break;
  case ARRAY_REVERSE:
    r = reverse(cx, self);
    break;
  case ARRAY_SHIFT:
    r = shift(cx, self);
    break;
  case ARRAY_SLICE:
    r = slice(cx, self, a0, a1);
    break;
  case ARRAY_SORT:
    r = sort(cx, self, a0);
    break;
  default:
    ESNative::badCall(cx);
  }
  args[0] = r;
}
