// The context's conversions between value types and strict equality.
#include "ESClass.h"
#include "ESContext.h"
#include "ESNative.h"

#include <cmath>

namespace {

// Powers of two are exact in a double, so comparing with them and reducing by them adds no
// rounding of its own.
constexpr double kTwo32 = 4294967296.0;
constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo64 = 18446744073709551616.0;
const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// Digits of an unsigned value, produced from the least significant end into a buffer of the
// call (the engine may run on two threads one after the other, never sharing a buffer).
QString unsignedText(U64 value, U32 radix, bool negative) {
  // The longest text is 64 binary digits, a sign and the closing zero, 66 bytes, so the buffer
  // holds any 64-bit value in any radix from 2 up.
  char buf[72];
  char* p = buf + sizeof(buf);
  *--p = 0;
  // Testing after the first digit lets 0 still give "0". With 255 in radix 16, the remainders 15
  // and 15 are written from right to left as "ff".
  do {
    *--p = kDigits[value % radix];
    value /= radix;
  } while (value);
  if (negative) *--p = '-';
  return QString::fromLatin1(p);
}

// A number's text: six significant digits for fractions and for integers of magnitude 2^63
// or more (no 64-bit integer holds them), else the integer's digits.
QString numberText(double d, int radix) {
  // NaN, zero and the infinities must be answered first: NaN would pass the fraction test below
  // and an infinity the magnitude test, and both would get Qt's own spelling.
  if (std::isnan(d)) return QStringLiteral("NaN");
  if (d == 0) return QStringLiteral("0");
  if (std::isinf(d)) return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  // 3.14159265 gives "3.14159". Because magnitudes from 2^63 on leave here, the cast to I64 below
  // is always in range.
  if (d != std::trunc(d) || std::fabs(d) >= kTwo63) return QString::number(d, 'g', 6);
  I64 i = I64(d);
  if (radix < 2 || radix > 36) radix = 10;
  // The magnitude is taken in unsigned arithmetic and the sign handed over separately: -42 becomes
  // 42 with the negative flag set.
  if (radix == 10) return unsignedText(i < 0 ? U64(0) - U64(i) : U64(i), 10, i < 0);
  return unsignedText(U64(i), U32(radix), false);
}

// floor(|x|) with the sign of x, or 0 for NaN, 0 and the infinities.
double truncated(double d) {
  // std::fmod of an infinity is NaN, and converting NaN to an integer is undefined, so the integer
  // conversions need a finite number from here.
  if (std::isnan(d) || std::isinf(d)) return 0;
  return std::trunc(d);
}

} // namespace

// Replaces the value in place by its wrapper object; an object stays the same object. The first
// two cases need no break because raise never returns.
void ESContext::toObject(ESValue* v) {
  switch (v->kind()) {
  case ES_UNDEFINED:
    raise(ES_MSG_CANT_CONVERT_UNDEFINED);
  case ES_NULL:
    raise(ES_MSG_CANT_CONVERT_NULL);
  case ES_BOOLEAN:
    *v = ESValue::object(
        newObjectWithValue(booleanPrototype, booleanClass, ESValue::boolean(v->num != 0)));
    return;
  case ES_NUMBER:
    *v = ESValue::object(newObjectWithValue(numberPrototype, numberClass, *v));
    return;
  case ES_STRING:
  case ES_ATOM:
    // The text stays as it is: wrapping a made text for a method call interns nothing.
    *v = ESValue::object(newObjectWithValue(stringPrototype, stringClass, *v));
    return;
  case ES_OBJECT:
    return;
  default:
    throw ESFatalError(ES_MSG_UNKNOWN_TYPE_TOOBJECT);
  }
}

// On return the value is never an object, which lets toNumber and toString convert the result
// again without endless recursion. The global object gets a fixed text whatever the hint, and none
// of its methods is called.
void ESContext::toPrimitive(ESValue* v, ES_HINT hint) {
  if (!v->isObject()) return;
  if (v->obj == globalObject)
    *v = newString(QStringLiteral("[object global]"));
  else
    defaultValue(v->obj, hint, v);
  if (v->isObject()) throw ESFatalError(ES_MSG_BAD_TYPE_TOPRIMITIVE);
}

void ESContext::defaultValue(ESObject* obj, ES_HINT hint, ESValue* out) {
  static const char* const kOrder[2][2] = {{"valueOf", "toString"}, {"toString", "valueOf"}};
  // Without a hint, a date tries toString first and any other object valueOf, so the same
  // operation can read a date as text and a number object as a number.
  bool stringFirst = hint == ES_HINT_STRING || (hint == ES_HINT_NONE && obj->cls == dateClass);
  for (const char* name : kOrder[stringFirst]) {
    ESValue f = obj->cls->getProperty(this, obj, ESAtom::Intern(QString::fromLatin1(name)));
    // A member that is missing or cannot be called is passed over, and the other method gets its
    // turn.
    if (!f.isObject() || !f.obj->function) continue;
    ESValue r;
    // callFunction puts the accumulator back afterwards, so a conversion in the middle of an
    // instruction does not lose the machine's operand.
    callFunction(f.obj, obj, 0, nullptr, &r);
    // Undefined or an object counts as no answer and moves on to the second method; null is
    // accepted as a primitive.
    if (r.kind() != ES_UNDEFINED && !r.isObject()) {
      *out = r;
      return;
    }
  }
  raise(ES_MSG_NO_DEFAULT_VALUE);
}

void ESContext::toNumber(ESValue* v) {
  double d;
  switch (v->kind()) {
  case ES_UNDEFINED:
    d = esNaN;
    break;
  case ES_NULL:
    d = 0;
    break;
  case ES_BOOLEAN:
  case ES_NUMBER:
    d = v->num;
    break;
  case ES_STRING:
  case ES_ATOM: {
    // Blanks around the digits do not count, and the whole remaining text must be a number: " 12 "
    // gives 12, "0x1F" gives 31 and "12abc" gives NaN.
    QString t = ESValue::toQString(*v).trimmed();
    bool ok = false;
    if (t.isEmpty())
      d = esNaN;
    else if (t.startsWith(QLatin1String("0x")) || t.startsWith(QLatin1String("0X")))
      d = t.mid(2).toUInt(&ok, 16);
    else
      d = t.toDouble(&ok);
    if (!t.isEmpty() && !ok) d = esNaN;
    break;
  }
  case ES_OBJECT:
    toPrimitive(v, ES_HINT_NUMBER);
    // The value is a primitive by now, so this goes only one level deeper, as for an object whose
    // text is "12".
    if (!v->isNumber()) toNumber(v);
    return;
  default:
    throw ESFatalError(ES_MSG_BAD_TYPE_TONUMBER);
  }
  *v = ESValue::number(d);
}

double ESContext::_toDoubleOther(const ESValue& v) {
  // Converting a copy leaves the caller's value alone, since toNumber overwrites what it is given.
  ESValue c = v;
  toNumber(&c);
  return c.num;
}

double ESContext::toInteger(const ESValue& v) {
  double d = toDouble(v);
  if (std::isnan(d)) return 0;
  if (d == 0 || std::isinf(d)) return d;
  return std::trunc(d);
}

U32 ESContext::toUint32(const ESValue& v) {
  // fmod keeps the sign of its left operand, so a negative remainder is moved up by 2^32: -1
  // becomes 4294967295, and 4294967298 becomes 2.
  double r = std::fmod(truncated(toDouble(v)), kTwo32);
  if (r < 0) r += kTwo32;
  return U32(r);
}

I32 ESContext::toInt32(const ESValue& v) {
  // The upper half of the unsigned range turns negative: 4294967295 gives -1.
  return I32(toUint32(v));
}

U64 ESContext::toUint64(const ESValue& v) {
  double r = std::fmod(truncated(toDouble(v)), kTwo64);
  // For -1 the sum with 2^64 would round to 2^64 itself, which U64 cannot hold; going through I64
  // gives 18446744073709551615.
  if (r >= 0) return U64(r);
  // Below -2^63 the sum is exact; above it the two's complement of the 64-bit integer is.
  return r < -kTwo63 ? U64(r + kTwo64) : U64(I64(r));
}

QString ESContext::toString(const ESValue& v, int radix) {
  switch (v.kind()) {
  case ES_UNDEFINED:
    return QStringLiteral("undefined");
  case ES_NULL:
    return QStringLiteral("null");
  case ES_BOOLEAN:
    return v.num != 0 ? QStringLiteral("true") : QStringLiteral("false");
  case ES_NUMBER:
    return numberText(v.num, radix);
  case ES_STRING:
  case ES_ATOM:
    return ESValue::toQString(v);
  case ES_OBJECT: {
    ESValue p = v;
    toPrimitive(&p, ES_HINT_STRING);
    return toString(p, 10);
  }
  default:
    throw ESFatalError(ES_MSG_UNKNOWN_TYPE_TOSTRING);
  }
}

ESAtom* ESContext::toAtom(const ESValue& v) {
  // Whole numbers from 0 to 99 get their atom straight from the index, without building a text.
  if (v.isNumber() && v.num >= 0 && v.num <= 99 && v.num == std::trunc(v.num))
    return ESAtom::indexAtom(U32(v.num));
  if (v.kind() == ES_STRING) return ESAtom::Intern(*v.str);
  if (v.kind() == ES_ATOM) return v.atom;
  return ESAtom::Intern(toString(v, 10));
}

ES_KEY ESContext::_toKeyOther(const ESValue& v, bool make) {
  I32 element = -1;
  if (v.isNumber()) {
    // The range is tested before the cast, so U32 can hold the number. 7 becomes index 7, while
    // 1.5 and -1 go on as names.
    if (v.num >= 0 && v.num <= ESAtom::kLastElement && v.num == std::trunc(v.num))
      return ES_KEY{nullptr, U32(v.num), false};
  } else if (v.kind() == ES_STRING) {
    element = ESAtom::elementOf(*v.str);
  } else if (v.kind() == ES_ATOM) {
    element = v.atom->element;
  }
  if (element >= 0) return ES_KEY{nullptr, U32(element), false};
  ESAtom* atom = nullptr;
  if (make || v.kind() == ES_ATOM || v.isObject()) {
    atom = toAtom(v);
  } else {
    atom = ESAtom::find(v.kind() == ES_STRING ? *v.str : toString(v, 10));
    if (!atom) return ES_KEY{nullptr, 0, true};
  }
  // A name that only now proves to be an index, such as an object whose text is "3", must give the
  // same key as the number 3, or the two would reach different members.
  return atom->element >= 0 ? ES_KEY{nullptr, U32(atom->element), false} : ES_KEY{atom, 0, false};
}

// The element count of an array argument; not an array, or longer than any argument list
// the engine will allocate, is the Error "array argument expected".
U32 ESContext::_arrayLength(const ESValue& v) {
  ESObject* a = ESValue::getObject(v);
  if (!a || a->cls != arrayClass) raise(ES_MSG_ARRAY_EXPECTED);
  U32 n = toUint32(a->cls->getProperty(this, a, esAtomLength));
  // Checked before anything is allocated or looped over; the limit also keeps the count within I32
  // for toIntArray.
  if (n > kMaxArrayArgument) raise(ES_MSG_ARRAY_EXPECTED);
  return n;
}

QStringList ESContext::toStringList(const ESValue& v) {
  U32 n = _arrayLength(v);
  QStringList list;
  // The length is read once. Converting an element may run script that changes the array, but the
  // number of rounds stays fixed. v.obj can be used directly because _arrayLength raised for
  // anything but an array.
  for (U32 i = 0; i < n; i++)
    list.append(toString(getIndex(v.obj, i), 10));
  return list;
}

std::unique_ptr<U32[]> ESContext::toIntArray(const ESValue& v, I32* count) {
  U32 n = _arrayLength(v);
  *count = I32(n);
  // The count is already stored, so an empty array gives a null pointer together with a count of
  // 0.
  if (n == 0) return nullptr;
  std::unique_ptr<U32[]> out(new U32[n]);
  for (U32 i = 0; i < n; i++)
    out[i] = toUint32(getIndex(v.obj, i));
  return out;
}

bool ESContext::strictEquals(const ESValue& a, const ESValue& b) {
  // Atoms and made texts are both strings to a script, so they count as one type here and are
  // compared by their characters. 1 and "1" differ in type and are unequal without any conversion.
  U32 ta = a.kind() == ES_ATOM ? U32(ES_STRING) : a.kind();
  U32 tb = b.kind() == ES_ATOM ? U32(ES_STRING) : b.kind();
  if (ta != tb) return false;
  switch (ta) {
  case ES_UNDEFINED:
  case ES_NULL:
    return true;
  case ES_BOOLEAN:
  case ES_NUMBER:
    return a.num == b.num; // NaN equals nothing, +0 equals -0
  case ES_STRING:
    return ESValue::toQString(a) == ESValue::toQString(b);
  case ES_OBJECT:
    return a.obj == b.obj;
  default:
    raise(ES_MSG_UNKNOWN_STRICT_TYPE);
  }
}
