// The Number, Boolean and Math natives.
#include "ESContext.h"
#include "ESNative.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace {

enum NUMBER_ID : I32 {
  NUMBER_CTOR = 0,
  NUMBER_TOSTRING = 2,
  NUMBER_TOFIXED = 3,
  NUMBER_VALUEOF = 4,
};

const ES_NATIVE_ROW kNumberMethods[] = {
    {NUMBER_TOSTRING, "toString", 1},
    {NUMBER_TOFIXED, "toFixed", 1},
    {NUMBER_VALUEOF, "valueOf", 0},
};

enum BOOLEAN_ID : I32 {
  BOOLEAN_CTOR = 0,
  BOOLEAN_TOSTRING = 1,
  BOOLEAN_VALUEOF = 2,
};

const ES_NATIVE_ROW kBooleanMethods[] = {
    {BOOLEAN_TOSTRING, "toString", 0},
    {BOOLEAN_VALUEOF, "valueOf", 0},
};

// The Math functions: id, name, declared arguments.
#define ES_MATH_FUNCTIONS(X)                                                                       \
  X(ABS, 1, "abs", 1)                                                                              \
  X(ACOS, 2, "acos", 1)                                                                            \
  X(ASIN, 3, "asin", 1)                                                                            \
  X(ATAN, 4, "atan", 1)                                                                            \
  X(ATAN2, 5, "atan2", 2)                                                                          \
  X(CEIL, 6, "ceil", 1)                                                                            \
  X(COS, 7, "cos", 1)                                                                              \
  X(EXP, 8, "exp", 1)                                                                              \
  X(FLOOR, 9, "floor", 1)                                                                          \
  X(LOG, 10, "log", 1)                                                                             \
  X(MAX, 11, "max", 0)                                                                             \
  X(MIN, 12, "min", 0)                                                                             \
  X(POW, 13, "pow", 2)                                                                             \
  X(RANDOM, 14, "random", 0)                                                                       \
  X(ROUND, 15, "round", 1)                                                                         \
  X(SIN, 16, "sin", 1)                                                                             \
  X(SQRT, 17, "sqrt", 1)                                                                           \
  X(TAN, 18, "tan", 1)

// The ids run from 1 to 18 without a gap, and call accepts a one-argument function by testing that
// range. A function added to the list needs a case in unary or call, or it would compute the
// tangent; if it is added after TAN, the range test must move too.
enum MATH_ID : I32 {
#define ES_MATH_ENUM(id, num, name, argc) MATH_##id = num,
  ES_MATH_FUNCTIONS(ES_MATH_ENUM)
#undef ES_MATH_ENUM
};

const ES_NATIVE_ROW kMathFunctions[] = {
#define ES_MATH_ROW(id, num, name, argc) {num, name, argc},
    ES_MATH_FUNCTIONS(ES_MATH_ROW)
#undef ES_MATH_ROW
};

struct CONSTANT {
  const char* name; // property name
  double value;     // its value
};

// The primitive value of an object of the class, or the TypeError of the method.
ESValue ownValue(ESContext* cx, ESObject* self, ESClass* cls, ES_MSG error) {
  // The test is on the object's own class, so a method borrowed by another kind of object raises
  // before primitiveValue is read.
  if (self->cls != cls) cx->raise(error);
  return self->primitiveValue;
}

void putConstants(ESContext* cx, ESObject* target, const CONSTANT* rows, size_t count) {
  for (size_t i = 0; i < count; i++) {
    ESAtom* name = ESAtom::Intern(QString::fromLatin1(rows[i].name));
    target->cls->putProperty(cx, target, name, ESValue::number(rows[i].value));
    ESNative::hide(target, name);
  }
}

ESValue toFixed(ESContext* cx, ESObject* self, const ESValue& digits) {
  double n = digits.kind() == ES_UNDEFINED ? 0 : cx->toDouble(digits);
  // Tested before the cast to int, so -0.5 and 20.5 are refused while 2.9 passes and is cut to 2
  // digits.
  if (n < 0 || n > 20) cx->raise(ES_MSG_FRACTION_DIGITS);
  if (std::isnan(n)) n = 0; // NaN passes the range test: no digits
  double v = cx->toDouble(self->primitiveValue);
  // The C library's formatting: an exact half rounds to even, as in (2.5).toFixed(0) = "2".
  char buf[400];
  // The longest result fits: the largest double has 309 digits before the point, and a sign, the
  // point, 20 decimals and the terminator make 332. Shorter texts are padded to 40 columns and the
  // padding is trimmed below: 3.14159 with 2 digits ends as "3.14".
  std::snprintf(buf, sizeof buf, "%40.*f", int(n), v);
  return ESNative::text(cx, QString::fromLatin1(buf).trimmed());
}

ESValue numberToString(ESContext* cx, ESObject* self, const ESValue& radixArg) {
  ESValue v = ownValue(cx, self, cx->numberClass, ES_MSG_NUMBER_TOSTRING);
  U32 radix = cx->toUint32(radixArg);
  // A radix outside 2 to 36 falls back to 10 rather than raising; -1 becomes 4294967295 in the
  // conversion and so falls back too.
  if (radix == 0 || radix == 1 || radix > 36) radix = 10;
  return ESNative::text(cx, cx->toString(v, int(radix)));
}

// max and min after the integer conversion; +0 wins over -0 in max, -0 in min.
double maxOf(double a, double b) {
  if (a > b) return a;
  if (a < b) return b;
  // The two zeros compare equal, so the sign bit decides: maxOf(-0, +0) returns b, the +0.
  if (a == b) return a == 0 && std::signbit(a) ? b : a;
  // Reached just when a or b is NaN, as the three comparisons are then false.
  return esNaN;
}

double minOf(double a, double b) {
  if (a < b) return a;
  if (a > b) return b;
  // The mirror of maxOf: minOf(+0, -0) returns b, the -0.
  if (a == b) return b == 0 && std::signbit(b) ? b : a;
  return esNaN;
}

double extreme(ESContext* cx, bool isMax, I32 argc, const ESValue* args) {
  // The starting value gives way to any other number, and it is the result without arguments:
  // max() is -Infinity and min() is Infinity.
  double r = isMax ? -esInfinity : esInfinity;
  for (I32 i = 0; i < argc; i++) {
    double v = cx->toInteger(args[i]);
    r = isMax ? maxOf(r, v) : minOf(r, v);
  }
  return r;
}

double round(double d) {
  if (std::isnan(d)) return d;
  if (d == 0 && std::signbit(d)) return d;
  // From -0.5 up to zero the sum below would floor to +0 and lose the sign, so -0 is returned
  // here.
  if (d >= -0.5 && d < 0) return -0.0;
  // Halves go up, toward positive infinity: 2.5 gives 3 and -2.5 gives -2.
  return std::floor(d + 0.5);
}

// The C standard's sample generator: 15-bit results from a fixed starting state.
double random(U32* state) {
  *state = *state * 1103515245u + 12345u;
  // Bits 16 to 30 of the new state become a fraction from 0 up to but not including 1. From a
  // state of 1 the step gives 1103527590, whose quotient by 65536 is 16838, and 16838 / 32768 is
  // about 0.514.
  return double((*state / 65536u) % 32768u) / 32768.0;
}

double unary(I32 id, double x) {
  switch (id) {
  case MATH_ABS:
    // -0 is not below 0, so the second test turns it into +0; NaN fails both tests and comes back
    // unchanged.
    return x < 0 ? -x : x == 0 ? 0.0 : x;
  case MATH_ACOS:
    return std::acos(x);
  case MATH_ASIN:
    return std::asin(x);
  case MATH_ATAN:
    return std::atan(x);
  case MATH_CEIL:
    return std::ceil(x);
  case MATH_COS:
    return std::cos(x);
  case MATH_EXP:
    return std::exp(x);
  case MATH_FLOOR:
    return std::floor(x);
  case MATH_LOG:
    return std::log(x);
  case MATH_ROUND:
    // The function above, not the C library's round, which would take -2.5 to -3.
    return round(x);
  case MATH_SIN:
    return std::sin(x);
  case MATH_SQRT:
    return std::sqrt(x);
  default: // MATH_TAN
    return std::tan(x);
  }
}

} // namespace

void ESNativeNumber::defineBuiltins(ESContext* cx) {
  ESObject* np = cx->numberPrototype;
  ESObject* ctor = ESNative::defineConstructor(cx, this, "Number", "Number", 1, np);
  // Methods called on the prototype itself, such as toFixed, read this value.
  np->primitiveValue = ESValue::number(0);
  // MIN_VALUE is the smallest subnormal double; DBL_MIN, the smallest normal one, would be far too
  // large.
  const CONSTANT constants[] = {
      {"MAX_VALUE", DBL_MAX},
      {"MIN_VALUE", 5e-324},
      {"NaN", esNaN},
      {"NEGATIVE_INFINITY", -esInfinity},
      {"POSITIVE_INFINITY", esInfinity},
  };
  putConstants(cx, ctor, constants, sizeof(constants) / sizeof(constants[0]));
  ESNative::defineRows(cx, this, np, "Number.prototype.", kNumberMethods);
}

ESObject* ESNativeNumber::construct(ESContext* cx, ESObject* ctor, I32 argc, ESValue* args) {
  return ESNative::wrapConstruct(cx, ctor, argc, args);
}

void ESNativeNumber::call(ESContext* cx, ESObject* fn, ESObject* thisObj, I32 argc, ESValue* args) {
  ESObject* self = ESNative::self(cx, thisObj);
  ESValue a0 = ESNative::arg(argc, args, 0);
  switch (fn->nativeId) {
  case NUMBER_CTOR:
    args[0] = ESValue::number(argc == 0 ? 0 : cx->toDouble(a0));
    break;
  case NUMBER_TOSTRING:
    args[0] = numberToString(cx, self, a0);
    break;
  case NUMBER_TOFIXED:
    args[0] = toFixed(cx, self, a0);
    break;
  case NUMBER_VALUEOF:
    args[0] = ownValue(cx, self, this, ES_MSG_NUMBER_VALUEOF);
    break;
  default:
    ESNative::badCall(cx);
  }
}

void ESNativeBoolean::defineBuiltins(ESContext* cx) {
  ESObject* bp = cx->booleanPrototype;
  ESNative::defineConstructor(cx, this, "Boolean", "Boolean", 1, bp);
  putProperty(cx, bp, esAtomLength, ESValue::number(1));
  bp->primitiveValue = esFalse;
  ESNative::defineRows(cx, this, bp, "Boolean.prototype.", kBooleanMethods);
}

ESObject* ESNativeBoolean::construct(ESContext* cx, ESObject* ctor, I32 argc, ESValue* args) {
  return ESNative::wrapConstruct(cx, ctor, argc, args);
}

void ESNativeBoolean::call(ESContext* cx, ESObject* fn, ESObject* thisObj, I32 argc,
                           ESValue* args) {
  ESObject* self = ESNative::self(cx, thisObj);
  switch (fn->nativeId) {
  case BOOLEAN_CTOR:
    args[0] = ESValue::boolean(ESValue::toBoolean(ESNative::arg(argc, args, 0)));
    break;
  case BOOLEAN_TOSTRING: {
    ESValue v = ownValue(cx, self, this, ES_MSG_BOOLEAN_TOSTRING);
    args[0] = ESValue::fromAtom(ESValue::toBoolean(v) ? esAtomTrue : esAtomFalse);
    break;
  }
  case BOOLEAN_VALUEOF:
    args[0] = ownValue(cx, self, this, ES_MSG_BOOLEAN_VALUEOF);
    break;
  default:
    ESNative::badCall(cx);
  }
}

void ESNativeMath::defineBuiltins(ESContext* cx) {
  // Math itself is a plain object of the Object class; it is the functions put on it that are
  // defined with this native, so that their calls are handled by ESNativeMath::call.
  ESObject* math = cx->newObject(cx->objectPrototype, cx->objectClass);
  cx->globalObject->cls->putProperty(cx, cx->globalObject, ESAtom::Intern(QStringLiteral("Math")),
                                     ESValue::object(math));
  // LOG2E and LOG10E use log2(e) = 1 / ln 2 and log10(e) = 1 / ln 10.
  const CONSTANT constants[] = {
      {"E", std::exp(1.0)},         {"LN10", std::log(10.0)},       {"LN2", std::log(2.0)},
      {"LOG2E", 1 / std::log(2.0)}, {"LOG10E", 1 / std::log(10.0)}, {"PI", 3.141592653589793},
      {"SQRT1_2", std::sqrt(0.5)},  {"SQRT2", std::sqrt(2.0)},
  };
  putConstants(cx, math, constants, sizeof(constants) / sizeof(constants[0]));
  ESNative::defineRows(cx, this, math, "Math.", kMathFunctions);
}

ESObject* ESNativeMath::construct(ESContext* cx, ESObject*, I32, ESValue*) {
  ESNative::refuseConstruct(cx);
}

void ESNativeMath::call(ESContext* cx, ESObject* fn, ESObject*, I32 argc, ESValue* args) {
  ESValue a0 = ESNative::arg(argc, args, 0), a1 = ESNative::arg(argc, args, 1);
  double r;
  switch (fn->nativeId) {
  case MATH_ATAN2:
    r = std::atan2(cx->toDouble(a0), cx->toDouble(a1));
    break;
  case MATH_POW:
    r = std::pow(cx->toDouble(a0), cx->toDouble(a1));
    break;
  case MATH_MAX:
  case MATH_MIN:
    // The whole argument list goes in, as max and min take a variable number.
    r = extreme(cx, fn->nativeId == MATH_MAX, argc, args);
    break;
  case MATH_RANDOM:
    // The state is a member, so each call continues the sequence of the one before.
    r = random(&randomState);
    break;
  default:
    // Guards unary, whose default would otherwise compute a tangent for an unknown id.
    if (fn->nativeId < MATH_ABS || fn->nativeId > MATH_TAN) ESNative::badCall(cx);
    r = unary(fn->nativeId, cx->toDouble(a0));
    break;
  }
  args[0] = ESValue::number(r);
}
