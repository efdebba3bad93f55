// The String native: String objects, the constructor, fromCharCode and the methods of
// String.prototype, all in UTF-16 code units through QString. Search, replace and split
// work on plain texts.
#include "ESContext.h"
#include "ESNative.h"

#include <cmath>

namespace {

enum STRING_ID : I32 {
  STRING_CTOR = 0,
  STRING_FROMCHARCODE = 1,
  STRING_TOSTRING = 2,
  STRING_VALUEOF = 3,
  STRING_CHARAT = 4,
  STRING_CHARCODEAT = 5,
  STRING_CONCAT = 6,
  STRING_INDEXOF = 7,
  STRING_LASTINDEXOF = 8,
  STRING_LOCALECOMPARE = 9,
  STRING_MATCH = 10,
  STRING_REPLACE = 11,
  STRING_SEARCH = 12,
  STRING_SLICE = 13,
  STRING_SPLIT = 14,
  STRING_SUBSTRING = 15,
  STRING_TOLOWERCASE = 16,
  STRING_TOLOCALELOWERCASE = 17,
  STRING_TOUPPERCASE = 18,
  STRING_TOLOCALEUPPERCASE = 19,
  STRING_TRIM = 20,
};

const ES_NATIVE_ROW kStringStatics[] = {
    {STRING_FROMCHARCODE, "fromCharCode", 0},
};

const ES_NATIVE_ROW kStringMethods[] = {
    {STRING_TOSTRING, "toString", 0},
    {STRING_VALUEOF, "valueOf", 0},
    {STRING_CHARAT, "charAt", 1},
    {STRING_CHARCODEAT, "charCodeAt", 1},
    {STRING_CONCAT, "concat", 0},
    {STRING_INDEXOF, "indexOf", 2},
    {STRING_LASTINDEXOF, "lastIndexOf", 2},
    {STRING_LOCALECOMPARE, "localeCompare", 1},
    {STRING_MATCH, "match", 1},
    {STRING_REPLACE, "replace", 2},
    {STRING_SEARCH, "search", 1},
    {STRING_SLICE, "slice", 2},
    {STRING_SPLIT, "split", 2},
    {STRING_SUBSTRING, "substring", 2},
    {STRING_TOLOWERCASE, "toLowerCase", 0},
    {STRING_TOLOCALELOWERCASE, "toLocaleLowerCase", 0},
    {STRING_TOUPPERCASE, "toUpperCase", 0},
    {STRING_TOLOCALEUPPERCASE, "toLocaleUpperCase", 0},
    {STRING_TRIM, "trim", 0},
};

constexpr I32 kMinI32 = std::numeric_limits<I32>::min();
constexpr I32 kMaxI32 = std::numeric_limits<I32>::max();

bool isUndefined(const ESValue& v) {
  return v.kind() == ES_UNDEFINED;
}

// A position truncated to 32 bits; anything outside the range is the lowest 32-bit number.
I32 clamp32(double d) {
  // The comparison comes before the cast because converting an out-of-range double to an integer
  // is undefined in C++. NaN fails the test and also gives kMinI32.
  return d >= double(kMinI32) && d <= double(kMaxI32) ? I32(d) : kMinI32;
}

// Position rule of indexOf and lastIndexOf.
I32 searchPosition(ESContext* cx, const ESValue& v) {
  return std::max(clamp32(cx->toInteger(v)), 0);
}

// Position rule of slice and substring.
I32 rangePosition(ESContext* cx, const ESValue& v) {
  double d = cx->toInteger(v);
  // Infinities are settled before clamp32, which would turn +Infinity into the lowest number:
  // slice(1, Infinity) must run to the end.
  if (std::isinf(d)) return d < 0 ? kMinI32 : kMaxI32;
  return clamp32(d);
}

// The text of a string object, or of any other this as converted.
QString textOf(ESContext* cx, ESObject* self) {
  // A String object's text is read straight from primitiveValue; another this, such as a Number
  // object, goes through the general conversion, so the methods also serve objects of other
  // classes.
  if (self->cls == cx->stringClass && self->primitiveValue.isString())
    return ESValue::toQString(self->primitiveValue);
  return cx->toString(ESValue::object(self));
}

ESValue charAt(ESContext* cx, const QString& s, const ESValue& pos, bool code) {
  double p = cx->toInteger(pos);
  // Compared as doubles, so a huge position is refused before the cast to qsizetype. In "abc"
  // position 2 gives "c" or 99, and position 3 gives "" or NaN.
  if (p < 0 || p >= double(s.size())) return code ? ESValue::number(esNaN) : ESNative::text(cx, {});
  QChar c = s.at(qsizetype(p));
  return code ? ESValue::number(c.unicode()) : ESNative::text(cx, QString(c));
}

ESValue fromCharCode(ESContext* cx, I32 argc, const ESValue* args) {
  QString out;
  // Each argument is cut to its low 16 bits, one UTF-16 unit: 65601 gives 65, "A". A character
  // above U+FFFF takes two arguments, its surrogate pair.
  for (I32 i = 0; i < argc; i++)
    out.append(QChar(char16_t(cx->toUint32(args[i]) & 0xFFFF)));
  return ESNative::text(cx, out);
}

ESValue concat(ESContext* cx, QString s, I32 argc, const ESValue* args) {
  for (I32 i = 0; i < argc; i++) {
    QString part = cx->toString(args[i]);
    // Tested before the append, so that an over-long text is not built; a sum of exactly
    // kMaxStringLength is allowed.
    if (s.size() + part.size() > ESContext::kMaxStringLength) cx->raise(ES_MSG_STRING_TOO_LONG);
    s += part;
  }
  return ESNative::text(cx, s);
}

ESValue slice(ESContext* cx, const QString& s, const ESValue& a, const ESValue& b) {
  I32 len = I32(s.size());
  // A negative position counts back from the end and stops at 0, a large one stops at len: for
  // length 5, -2 gives 3, -9 gives 0 and 9 gives 5.
  auto absolute = [len](I32 v) { return v < 0 ? std::max(len + v, 0) : std::min(v, len); };
  I32 start = absolute(rangePosition(cx, a));
  I32 end = absolute(isUndefined(b) ? len : rangePosition(cx, b));
  // A crossed range is empty, not swapped as in substring. slice(-3, -1) of "hello" becomes 2 to
  // 4, "ll".
  return ESNative::text(cx, end > start ? s.mid(start, end - start) : QString());
}

ESValue substring(ESContext* cx, const QString& s, const ESValue& a, const ESValue& b) {
  I32 len = I32(s.size());
  // Unlike in slice, a negative position means 0 here: substring(-3, 2) of "hello" gives "he".
  I32 start = std::clamp(rangePosition(cx, a), 0, len);
  I32 end = std::clamp(isUndefined(b) ? len : rangePosition(cx, b), 0, len);
  // Crossed ends are exchanged: substring(3, 1) of "hello" is read as 1 to 3, "el".
  if (start > end) std::swap(start, end);
  return ESNative::text(cx, s.mid(start, end - start));
}

ESValue split(ESContext* cx, const QString& s, const ESValue& separator) {
  const QString sep = cx->toString(separator);
  // The parts are counted before they are made.
  if (size_t(sep.isEmpty() ? s.size() : s.count(sep)) >= ESNative::kMaxElements)
    cx->raise(ES_MSG_TOO_MANY_ELEMENTS);
  // Empty parts are kept, so splitting at n commas gives n + 1 parts: "a,,b" gives "a", "" and
  // "b". That is why the test above already refuses a count equal to kMaxElements.
  QStringList parts = s.split(sep, Qt::KeepEmptyParts, Qt::CaseSensitive);
  ESObject* a = cx->newObject(cx->arrayPrototype, cx->arrayClass);
  // mustStop can end the loop early, which leaves the array with the parts stored so far.
  for (qsizetype i = 0; i < parts.size() && !ESNative::mustStop(cx, a); i++) {
    ESNative::checkGrowth(cx, a);
    cx->putIndex(a, U32(i), ESNative::text(cx, parts[i]));
  }
  return ESValue::object(a);
}

ESValue replace(ESContext* cx, QString s, const ESValue& search, const ESValue& by) {
  QString what = cx->toString(search), with = cx->toString(by);
  // Each occurrence may grow the text by the replacement less the search text.
  qsizetype growth = (with.size() - what.size()) * (what.isEmpty() ? s.size() + 1 : s.count(what));
  // The check runs on the computed length, before the new text is built: "a" replaced by "xyz" in
  // "banana" adds 3 * 2 to 6 and gives 12. An empty search text matches at each gap, size + 1
  // times.
  if (s.size() + growth > ESContext::kMaxStringLength) cx->raise(ES_MSG_STRING_TOO_LONG);
  return ESNative::text(cx, s.replace(what, with, Qt::CaseSensitive));
}

// The primitive text of a String object, or the TypeError of the method.
ESValue ownText(ESContext* cx, ESObject* self, ES_MSG error) {
  if (self->cls != cx->stringClass) cx->raise(error);
  return self->primitiveValue;
}

} // namespace

ESValue ESNativeString::getProperty(ESContext* cx, ESObject* obj, ESAtom* name) {
  if (name != esAtomLength) return ESClass::getProperty(cx, obj, name);
  // The length is not stored but counted from the text at each read, in UTF-16 units, so it cannot
  // go out of step.
  return ESValue::number(double(textOf(cx, obj).size()));
}

void ESNativeString::putProperty(ESContext* cx, ESObject* obj, ESAtom* name, const ESValue& value) {
  // A store to length is dropped without an error, so that the computed value stays the one seen.
  if (name != esAtomLength) ESClass::putProperty(cx, obj, name, value);
}

void ESNativeString::defineBuiltins(ESContext* cx) {
  ESObject* sp = cx->stringPrototype;
  ESObject* ctor = ESNative::defineConstructor(cx, this, "String", "String", 1, sp);
  putProperty(cx, sp, esAtomLength, ESValue::number(1)); // dropped by the store rule
  sp->primitiveValue = ESValue::fromText(QString());
  ESNative::defineRows(cx, this, ctor, "String.", kStringStatics);
  ESNative::defineRows(cx, this, sp, "String.prototype.", kStringMethods);
}

ESObject* ESNativeString::construct(ESContext* cx, ESObject* ctor, I32 argc, ESValue* args) {
  if (ctor->nativeId != STRING_CTOR) ESNative::refuseConstruct(cx);
  QString t = cx->toString(argc > 0 ? args[0] : esUndefined);
  // The object gets this class, which textOf and ownText test before they read its primitive.
  return cx->newObjectWithValue(cx->stringPrototype, this, ESNative::text(cx, t));
}

void ESNativeString::call(ESContext* cx, ESObject* fn, ESObject* thisObj, I32 argc, ESValue* args) {
  ESObject* self = ESNative::self(cx, thisObj);
  ESValue a0 = ESNative::arg(argc, args, 0), a1 = ESNative::arg(argc, args, 1);
  I32 id = fn->nativeId;
  // These four are settled before textOf: the constructor and fromCharCode do not use this, and
  // toString and valueOf must refuse a this that is no String object instead of converting it.
  if (id == STRING_CTOR || id == STRING_FROMCHARCODE || id == STRING_TOSTRING ||
      id == STRING_VALUEOF) {
    if (id == STRING_CTOR)
      args[0] = ESNative::text(cx, cx->toString(a0));
    else if (id == STRING_FROMCHARCODE)
      args[0] = fromCharCode(cx, argc, args);
    else
      args[0] =
          ownText(cx, self, id == STRING_TOSTRING ? ES_MSG_STRING_TOSTRING : ES_MSG_STRING_VALUEOF);
    return;
  }
  QString s = textOf(cx, self);
  ESValue r;
  switch (id) {
  case STRING_CHARAT:
  case STRING_CHARCODEAT:
    r = charAt(cx, s, a0, id == STRING_CHARCODEAT);
    break;
  case STRING_CONCAT:
    r = concat(cx, s, argc, args);
    break;
  case STRING_INDEXOF: {
    QString what = cx->toString(a0);
    I32 from = isUndefined(a1) ? 0 : searchPosition(cx, a1);
    r = ESValue::number(double(s.indexOf(what, from, Qt::CaseSensitive)));
    break;
  }
  case STRING_LASTINDEXOF: {
    QString what = cx->toString(a0);
    I32 from = isUndefined(a1) ? kMaxI32 : searchPosition(cx, a1);
    r = ESValue::number(double(s.lastIndexOf(what, from, Qt::CaseSensitive)));
    break;
  }
  case STRING_LOCALECOMPARE:
    // The order follows the locale's rules, so the sign of the result is what counts.
    r = ESValue::number(s.localeAwareCompare(cx->toString(a0)));
    break;
  case STRING_MATCH:
    r = esUndefined;
    break;
  case STRING_REPLACE:
    r = replace(cx, s, a0, a1);
    break;
  case STRING_SEARCH:
    r = ESValue::number(double(s.indexOf(cx->toString(a0), 0, Qt::CaseSensitive)));
    break;
  case STRING_SLICE:
    r = slice(cx, s, a0, a1);
    break;
  case STRING_SPLIT:
    r = split(cx, s, a0);
    break;
  case STRING_SUBSTRING:
    r = substring(cx, s, a0, a1);
    break;
  case STRING_TOLOWERCASE:
  case STRING_TOLOCALELOWERCASE:
    r = ESNative::text(cx, s.toLower());
    break;
  case STRING_TOUPPERCASE:
  case STRING_TOLOCALEUPPERCASE:
    r = ESNative::text(cx, s.toUpper());
    break;
  case STRING_TRIM:
    r = ESNative::text(cx, s.simplified());
    break;
  default:
    ESNative::badCall(cx);
  }
  // Stored after the switch, since concat still reads args[0] there.
  args[0] = r;
}
