// The print engine: a printf-style formatter with its own integer and floating-point output.

#include "core/print.h"

#include <cmath>
#include <cstring>

namespace {

// Flag word of one conversion.
enum : U32 {
  FLAG_LONG = 0x0001,      // "l", "L": accepted, no effect
  FLAG_64 = 0x0002,        // "ll", "j": 64-bit integer argument
  FLAG_16 = 0x0004,        // "h": 16-bit integer
  FLAG_8 = 0x0008,         // "hh": 8-bit integer
  FLAG_LEFT = 0x0010,      // "-": left-justify
  FLAG_PLUS = 0x0020,      // "+": sign for non-negative signed values
  FLAG_BLANK = 0x0040,     // " ": blank for non-negative signed values
  FLAG_ALT = 0x0080,       // "#": alternate form
  FLAG_PRECISION = 0x0100, // a precision is given
  FLAG_ZERO = 0x0200,      // "0": pad with zeros
  FLAG_EXP = 0x0400,       // e, E (with FLAG_FIXED: g, G)
  FLAG_FIXED = 0x0800,     // f, F (with FLAG_EXP: g, G)
  FLAG_ENG = 0x1000,       // "^": engineering notation
  FLAG_UPPER = 0x2000,     // E, F, G, X
  FLAG_SIGNED = 0x4000,    // d, i
  FLAG_GROUP = 0x8000,     // "'": digit grouping
};
// General style is both style bits together, so tests must compare the whole mask; testing one bit
// would also match plain e or f.
const U32 FLAG_GENERAL = FLAG_EXP | FLAG_FIXED;

// 10 to the powers of two: 10^1, 10^2, 10^4 .. 10^256.
const double _aPow10Pow2[] = {1e1, 1e2, 1e4, 1e8, 1e16, 1e32, 1e64, 1e128, 1e256};

// 10^0 .. 10^19.
const U64 _aPow10U64[] = {
    1ull,
    10ull,
    100ull,
    1000ull,
    10000ull,
    100000ull,
    1000000ull,
    10000000ull,
    100000000ull,
    1000000000ull,
    10000000000ull,
    100000000000ull,
    1000000000000ull,
    10000000000000ull,
    100000000000000ull,
    1000000000000000ull,
    10000000000000000ull,
    100000000000000000ull,
    1000000000000000000ull,
    10000000000000000000ull,
};
static_assert(sizeof(_aPow10U64) / sizeof(_aPow10U64[0]) == 20, "10^0..10^19");

// The digit cap of floating output: at most this many digits come from the value.
const I32 MAX_FLOAT_DIGITS = 16;

// One parsed conversion: its flags, width and precision.
struct SPEC {
  U32 Flags;     // FLAG_* bits
  I32 Width;     // minimum field width
  I32 Precision; // precision, valid with FLAG_PRECISION
};

// Counts each character even when nothing can be stored, so NumChars ends as the length of the
// full text. With a buffer, the last place receives a zero instead of the character: BufSize 4 and
// "abcdef" leave "abc" and a count of 6. Without a buffer, BufSize limits the calls of pfPutChar
// in the same way but no zero is sent.
void _PrintPutChar(PRINT_SINK* pSink, char c) {
  if (pSink->pBuf || pSink->pWideBuf) {
    if (pSink->NumChars < pSink->BufSize) {
      char Out = (pSink->NumChars == pSink->BufSize - 1) ? '\0' : c;
      if (pSink->pBuf) {
        pSink->pBuf[pSink->NumChars] = Out;
      } else {
        pSink->pWideBuf[pSink->NumChars] = (U8)Out;
      }
    }
  } else if (pSink->pfPutChar && pSink->NumChars < pSink->BufSize) {
    pSink->pfPutChar(c, pSink);
  }
  // Incremented after the callback, which therefore sees the zero-based position of its character
  // in NumChars.
  pSink->NumChars++;
}

// A zero or negative n prints nothing; callers rely on this and pass a padding that may be
// negative when the text is wider than its field.
void _PrintPutChars(PRINT_SINK* pSink, char c, I32 n) {
  for (; n > 0; n--) {
    _PrintPutChar(pSink, c);
  }
}

void _PrintPutStr(PRINT_SINK* pSink, const char* s, I32 Len) {
  for (I32 i = 0; i < Len; i++) {
    _PrintPutChar(pSink, s[i]);
  }
}

// Writes the first NumDigits decimal digits of Value, most significant first, leading zeros kept.
void _PrintDecDigits(PRINT_SINK* pSink, U64 Value, I32 NumDigits) {
  // Value must be below 10^NumDigits, because a surplus would push the first character past '9'.
  // Value 7 with two digits gives "07". Positions from 20 upward have no table power and print
  // '0'.
  for (I32 i = NumDigits - 1; i >= 0; i--) {
    U64 Pow = (i < 20) ? _aPow10U64[i] : 0;
    char Digit = '0';
    if (Pow) {
      while (Value >= Pow) { // repeated subtraction of the table powers
        Value -= Pow;
        Digit++;
      }
    }
    _PrintPutChar(pSink, Digit);
  }
}

// 10^k by repeated squaring over the table; the reciprocal for negative k.
double _Pow10(I32 k) {
  // Each set bit of the magnitude multiplies in one table entry: k = 5 is binary 101, giving 1e1 *
  // 1e4. The nine entries cover magnitudes up to 511. Anything larger becomes infinity, and a
  // product that overflows does so by itself, so a strongly negative k yields 0.
  U32 Mag = (U32)(k < 0 ? -k : k);
  double r = 1.0;
  for (int i = 0; Mag && i < 9; i++, Mag >>= 1) {
    if (Mag & 1) r *= _aPow10Pow2[i];
  }
  if (Mag) r = INFINITY;
  return (k < 0) ? 1.0 / r : r;
}

// Zero counts as one digit. The limit of 20 is tested first, so the table is not read past 10^19
// for the largest 64-bit values.
I32 _NumDecDigits(U64 v) {
  I32 n = 1;
  while (n < 20 && v >= _aPow10U64[n])
    n++;
  return n;
}

//
// Parsing
//

// flags: any of " #'+-0^"
const char* _ParseFlags(const char* s, SPEC* pSpec) {
  // Flags may come in any order and repeat. Leading zeros are consumed here, before the width is
  // read: "%08x" sets the zero flag and leaves width 8.
  for (;; s++) {
    switch (*s) {
    case ' ':
      pSpec->Flags |= FLAG_BLANK;
      break;
    case '#':
      pSpec->Flags |= FLAG_ALT;
      break;
    case '\'':
      pSpec->Flags |= FLAG_GROUP;
      break;
    case '+':
      pSpec->Flags |= FLAG_PLUS;
      break;
    case '-':
      pSpec->Flags |= FLAG_LEFT;
      break;
    case '0':
      pSpec->Flags |= FLAG_ZERO;
      break;
    case '^':
      pSpec->Flags |= FLAG_ENG;
      break;
    default:
      return s;
    }
  }
}

// number: digit {digit}; an overflow to a negative value counts as 0
const char* _ParseNumber(const char* s, I32* pValue) {
  // Unsigned arithmetic keeps the wrap-around of long digit strings defined. Without any digit the
  // result is 0, which gives an absent width and a bare "." their meaning.
  U32 v = 0;
  while (*s >= '0' && *s <= '9') {
    v = v * 10u + (U32)(*s - '0');
    s++;
  }
  *pValue = ((I32)v < 0) ? 0 : (I32)v;
  return s;
}

// width: "*" | number
const char* _ParseWidth(const char* s, SPEC* pSpec, va_list* pArgs) {
  if (*s == '*') {
    I32 w = va_arg(*pArgs, I32);
    // A negative width from the argument list means left-justify with its magnitude. INT32_MIN has
    // no positive counterpart in 32 bits and becomes width 0.
    if (w < 0) {
      pSpec->Flags |= FLAG_LEFT;
      w = (w == INT32_MIN) ? 0 : -w;
    }
    pSpec->Width = w;
    return s + 1;
  }
  return _ParseNumber(s, &pSpec->Width);
}

// precision: "." ("*" | [number])
const char* _ParsePrecision(const char* s, SPEC* pSpec, va_list* pArgs) {
  if (*s != '.') return s;
  s++;
  if (*s == '*') {
    I32 p = va_arg(*pArgs, I32);
    // A negative precision argument counts as no precision at all, so the conversion keeps its
    // default. The argument is consumed either way, which keeps the later ones aligned.
    if (p >= 0) {
      pSpec->Flags |= FLAG_PRECISION;
      pSpec->Precision = p;
    }
    return s + 1;
  }
  pSpec->Flags |= FLAG_PRECISION;
  return _ParseNumber(s, &pSpec->Precision);
}

// length: "hh" | "h" | "ll" | "l" | "L" | "j" | "z" | "t"
const char* _ParseLength(const char* s, SPEC* pSpec) {
  // Only "ll" and "j" make the integer conversions fetch a 64-bit argument. The other lengths
  // accepted here are skipped or narrow the value, and the argument is still fetched as a 32-bit
  // int.
  switch (*s) {
  case 'h':
    if (s[1] == 'h') {
      pSpec->Flags |= FLAG_8;
      return s + 2;
    }
    pSpec->Flags |= FLAG_16;
    return s + 1;
  case 'l':
    if (s[1] == 'l') {
      pSpec->Flags |= FLAG_64;
      return s + 2;
    }
    pSpec->Flags |= FLAG_LONG;
    return s + 1;
  case 'L':
    pSpec->Flags |= FLAG_LONG;
    return s + 1;
  case 'j':
    pSpec->Flags |= FLAG_64;
    return s + 1;
  case 'z':
  case 't':
    return s + 1;
  default:
    return s;
  }
}

//
// Integers
//

// Integer output: prefix, padding, zero fill, digits.
void _PrintInteger(PRINT_SINK* pSink, const SPEC* pSpec, U64 Magnitude, const char* sPrefix,
                   U32 Base) {
  // The magnitude carries no sign; the sign or base mark arrives as sPrefix. "%+08d" of 42 has two
  // digits and a one-character prefix, so the padding is 5 and the zeros go between the sign and
  // the digits: "+0000042".
  const char* sDigits = (pSpec->Flags & FLAG_UPPER) ? "0123456789ABCDEF" : "0123456789abcdef";
  // Large enough for the longest cases: 22 octal digits, or 20 decimal digits with 6 commas.
  char acDigits[32]; // least significant first
  I32 n = 0;
  bool Group = (pSpec->Flags & FLAG_GROUP) && Base == 10;
  while (Magnitude) {
    // The index n counts commas too, so one falls on every fourth place, 3, 7, 11 and so on:
    // 1234567 is collected as "765,432,1" and printed backwards.
    if (Group && (n % 4) == 3) acDigits[n++] = ',';
    acDigits[n++] = sDigits[Magnitude % Base];
    Magnitude /= Base;
  }
  U32 Flags = pSpec->Flags;
  // An explicit precision overrides zero padding: "%06.3d" of 7 gives three blanks and "007".
  if (Flags & FLAG_PRECISION) Flags &= ~FLAG_ZERO;
  // A magnitude of 0 produces no digits in the loop above; the default minimum of 1 supplies its
  // "0" as zero fill. With precision 0 the value 0 therefore prints no digit.
  I32 MinDigits = (Flags & FLAG_PRECISION) ? pSpec->Precision : 1;
  I32 ZeroFill = (MinDigits > n) ? MinDigits - n : 0;
  I32 PrefixLen = (I32)strlen(sPrefix);
  I32 Padding = pSpec->Width - ZeroFill - n - PrefixLen;
  if (!(Flags & (FLAG_LEFT | FLAG_ZERO))) _PrintPutChars(pSink, ' ', Padding);
  _PrintPutStr(pSink, sPrefix, PrefixLen);
  if ((Flags & FLAG_ZERO) && !(Flags & FLAG_LEFT)) _PrintPutChars(pSink, '0', Padding);
  _PrintPutChars(pSink, '0', ZeroFill);
  while (n > 0)
    _PrintPutChar(pSink, acDigits[--n]);
  if (Flags & FLAG_LEFT) _PrintPutChars(pSink, ' ', Padding);
}

void _PrintSigned(PRINT_SINK* pSink, const SPEC* pSpec, va_list* pArgs) {
  // Arguments shorter than int are promoted when passed through "...", so int is fetched first and
  // narrowed afterwards to the 8 or 16 bits asked for.
  I64 v = (pSpec->Flags & FLAG_64) ? va_arg(*pArgs, long long) : (I64)va_arg(*pArgs, int);
  if (pSpec->Flags & FLAG_8) {
    v = (I8)v;
  } else if (pSpec->Flags & FLAG_16) {
    v = (I16)v;
  }
  const char* sPrefix = "";
  if (v < 0) {
    sPrefix = "-";
  } else if (pSpec->Flags & FLAG_PLUS) {
    sPrefix = "+";
  } else if (pSpec->Flags & FLAG_BLANK) {
    sPrefix = " ";
  }
  // Negating in unsigned arithmetic also works for the most negative 64-bit value, whose magnitude
  // 2^63 does not fit I64.
  U64 Magnitude = (v < 0) ? (U64)0 - (U64)v : (U64)v;
  _PrintInteger(pSink, pSpec, Magnitude, sPrefix, 10);
}

void _PrintUnsigned(PRINT_SINK* pSink, const SPEC* pSpec, va_list* pArgs, char Conv) {
  U64 v = (pSpec->Flags & FLAG_64) ? va_arg(*pArgs, unsigned long long)
                                   : (U64)va_arg(*pArgs, unsigned int);
  if (pSpec->Flags & FLAG_8) {
    v &= 0xFF;
  } else if (pSpec->Flags & FLAG_16) {
    v &= 0xFFFF;
  }
  // The prefix holds only the base mark, so the "+" and blank flags have no effect on unsigned
  // conversions.
  const char* sPrefix = "";
  U32 Base = 10;
  if (Conv == 'x' || Conv == 'X') {
    Base = 16;
    if (pSpec->Flags & FLAG_ALT) sPrefix = (Conv == 'X') ? "0X" : "0x";
  } else if (Conv == 'o') {
    Base = 8;
    if (pSpec->Flags & FLAG_ALT) sPrefix = "0";
  }
  _PrintInteger(pSink, pSpec, v, sPrefix, Base);
}

// Prints a fixed 16 hex digits with leading zeros, on every target. Width, precision and
// justification are not consulted; "#" puts a '#' in front.
void _PrintPointer(PRINT_SINK* pSink, const SPEC* pSpec, va_list* pArgs) {
  U64 v = (U64)(uintptr_t)va_arg(*pArgs, void*);
  if (pSpec->Flags & FLAG_ALT) _PrintPutChar(pSink, '#');
  for (int Shift = 60; Shift >= 0; Shift -= 4) {
    _PrintPutChar(pSink, "0123456789abcdef"[(v >> Shift) & 0xF]);
  }
}

void _PrintStore(PRINT_SINK* pSink, const SPEC* pSpec, va_list* pArgs) {
  // The pointer is consumed even when null, which keeps later arguments aligned. NumChars includes
  // characters that did not fit, so the count is a position in the full text, not in the buffer.
  void* p = va_arg(*pArgs, void*);
  if (!p) return;
  if (pSpec->Flags & FLAG_8) {
    *(char*)p = (char)pSink->NumChars;
  } else if (pSpec->Flags & FLAG_64) {
    *(long long*)p = pSink->NumChars;
  } else {
    *(int*)p = pSink->NumChars;
  }
}

//
// Characters and strings
//

void _PrintChar(PRINT_SINK* pSink, const SPEC* pSpec, va_list* pArgs) {
  char c = (char)va_arg(*pArgs, int);
  I32 Padding = pSpec->Width - 1;
  if (!(pSpec->Flags & FLAG_LEFT))
    _PrintPutChars(pSink, (pSpec->Flags & FLAG_ZERO) ? '0' : ' ', Padding);
  _PrintPutChar(pSink, c);
  if (pSpec->Flags & FLAG_LEFT) _PrintPutChars(pSink, ' ', Padding);
}

// Pads with blanks only; the zero flag has no effect here. That matters for "nan" and "inf", which
// must not get zeros in front.
void _PrintPaddedStr(PRINT_SINK* pSink, const SPEC* pSpec, const char* s, I32 Len) {
  I32 Padding = pSpec->Width - Len;
  if (!(pSpec->Flags & FLAG_LEFT)) _PrintPutChars(pSink, ' ', Padding);
  _PrintPutStr(pSink, s, Len);
  if (pSpec->Flags & FLAG_LEFT) _PrintPutChars(pSink, ' ', Padding);
}

void _PrintString(PRINT_SINK* pSink, const SPEC* pSpec, va_list* pArgs) {
  const char* s = va_arg(*pArgs, const char*);
  // The replacement text obeys width and precision like any other: "%.3s" of a null pointer prints
  // "(nu".
  if (!s) s = "(null)";
  I32 Len = 0;
  bool Limit = (pSpec->Flags & FLAG_PRECISION) != 0;
  while (s[Len] && (!Limit || Len < pSpec->Precision))
    Len++;
  _PrintPaddedStr(pSink, pSpec, s, Len);
}

//
// Floating values
//

// A floating value split into what is printed.
struct FLOAT_PARTS {
  U64 IntPart;   // integer part
  I32 IntDigits; // digits of the integer part that are printed
  I32 Extra;     // zeros after the integer part (fixed style beyond 17 digits)
  double Frac;   // fraction, 0 <= Frac < 1
  I32 P;         // digits after the point
  bool Exp;      // exponential style
  I32 n;         // decimal exponent, for the exponential style
  // Holds the negated number of characters of the number itself, without sign and point;
  // _PrintFloat adds the field width to it.
  I32 Padding;   // field padding before the sign and zero padding are accounted for
};

// Decimal exponent n with 10^n <= v < 10^(n+1), up to the rounding of the powers.
I32 _DecimalExponent(double v) {
  // frexp gives the binary exponent, and 3/10 approximates the decimal logarithm of 2. The loops
  // then correct the estimate: 9.5 has e2 = 4, which gives 12/10 = 1, and since 9.5 is below 10^1
  // the second loop lowers n to 0.
  int e2 = 0;
  frexp(v, &e2);
  I32 n = e2 * 3 / 10;
  // Zero has no decimal exponent and keeps n = 0; without this test the second loop would lower n
  // until the power itself became 0.
  if (v != 0) {
    while (v > _Pow10(n + 1))
      n++;
    while (v < _Pow10(n))
      n--;
  }
  return n;
}

// v * 10^-n; scaled in two steps for the smallest values, whose 10^-n exceeds the range.
double _ScaleToUnit(double v, I32 n) {
  // 10^-308 lies below the smallest normal double and has lost precision, so the largest values
  // are divided by 1e308 instead of multiplied by the reciprocal.
  if (n == 308) return v / 1e308;
  if (n < -300) return v * 1e300 * _Pow10(-n - 300);
  return v * _Pow10(-n);
}

// Engineering shift: digits to move into the integer part so that n is a multiple of 3.
I32 _EngShift(I32 n) {
  // The remainder keeps the sign of n, hence the two cases per result. n = 4 shifts by 1 down to
  // exponent 3; n = -4 leaves -1 and shifts by 2 down to -6, so 1.5e-4 becomes 150e-6.
  I32 r = n % 3;
  if (r == 1 || r == -2) return 1;
  if (r == 2 || r == -1) return 2;
  return 0;
}

void _SplitExponential(double v, I32 n, I32 P, U32 Flags, FLOAT_PARTS* pParts) {
  bool General = (Flags & FLAG_GENERAL) == FLAG_GENERAL;
  double x = _ScaleToUnit(v, n);
  // Brings x into 1..10 when the exponent was only approximate. For the smallest subnormal values
  // the search stops at n = -309, because lower powers evaluate to 0, and this loop finds the
  // rest. Zero must be excluded, as multiplying would never raise it to 1.
  if (x != 0) {
    while (x >= 10) {
      x /= 10;
      n++;
    }
    while (x < 1) {
      x *= 10;
      n--;
    }
  }
  // In general style P counts significant digits; one of them stands before the point.
  if (General && P > 0) P--;
  I32 s = (Flags & FLAG_ENG) ? _EngShift(n) : 0;
  x *= _Pow10(s);
  n -= s;
  // Adds half a unit of the last printed decimal, so that the later conversions can simply cut off
  // the remaining digits.
  x += 0.5 * _Pow10(-P);
  if (x >= _Pow10(s + 1)) {
    if (Flags & FLAG_ENG) {
      x /= 1000;
      n += 3;
    } else {
      // Rounding can carry into a second integer digit: 9.996 with two decimals becomes 10.001,
      // which is stored as 1.0001 with the exponent raised by one and prints as 1.00e+01.
      x /= 10;
      n++;
    }
    s = 0;
  }
  // General style drops trailing zeros unless "#" is given. 1500000 under "%g" arrives with P = 5
  // and m = 150000; four zeros are stripped, leaving P = 1 and "1.5e+06".
  if (General && !(Flags & FLAG_ALT) && P > 0) {
    P = (P < MAX_FLOAT_DIGITS) ? P : MAX_FLOAT_DIGITS;
    U64 m = (U64)(x * _Pow10(P));
    if (m == 0) {
      P = 0;
    }
    while (P > 0 && m % 10 == 0) {
      m /= 10;
      P--;
    }
  }
  pParts->IntPart = (U64)x;
  pParts->Frac = x - (double)pParts->IntPart;
  pParts->IntDigits = 1 + s;
  pParts->Extra = 0;
  pParts->P = P;
  pParts->Exp = true;
  pParts->n = n;
  // The 5 stands for one integer digit, the 'e', the exponent sign and two exponent digits. The
  // engineering shift adds integer digits, and an exponent of 100 or more in magnitude takes a
  // third digit.
  pParts->Padding = -5 - s - P - ((n >= 100 || n <= -100) ? 1 : 0);
}

void _SplitFixed(double v, I32 n, I32 P, U32 Flags, FLOAT_PARTS* pParts) {
  if ((Flags & FLAG_GENERAL) == FLAG_GENERAL) {
    // Converts significant digits into decimals: 0.001234 with P = 6 has n = -3 and gets 8
    // decimals. The caller chooses fixed style only for n < P, so the result is not negative.
    P = P - 1 - n;
    P = (P < MAX_FLOAT_DIGITS) ? P : MAX_FLOAT_DIGITS;
    if (n >= 15) {
      P = 0;
    } else if (!(Flags & FLAG_ALT)) {
      // Tests the rounded value for a trailing zero at the current number of decimals: 100 under
      // "%g" starts with three decimals and ends with none.
      while (P > 0 && fmod(floor(v * _Pow10(P) + 0.5), 10.0) == 0)
        P--;
    }
  }
  // Rounds at the last printed decimal or at the 17th significant digit, whichever is coarser.
  // 2.346 with two decimals becomes 2.351 and is cut to 2.35. Exact halves move away from zero:
  // "%.0f" of 2.5 prints 3.
  I32 RoundDigit = (-P > n - 16) ? -P : n - 16;
  v += 0.5 * _Pow10(RoundDigit);
  // Rounding may have added a digit: 9.996 with two decimals is now 10.001, so N is 1 although n
  // was 0.
  I32 N = (v >= _Pow10(n + 1)) ? n + 1 : n;
  pParts->Extra = 0;
  if (N < 0) {
    pParts->IntPart = 0;
    pParts->Frac = v;
  } else if (N <= 16) {
    pParts->IntPart = (U64)v;
    pParts->Frac = v - (double)pParts->IntPart;
  } else {
    // Beyond 17 integer digits the value is scaled down to 17, which fit a U64, and the remaining
    // places become zeros: 1e20 has N = 20 and gives 10^16 followed by four zeros.
    pParts->Extra = N - 16;
    pParts->IntPart = (U64)(v / _Pow10(N - 16));
    pParts->Frac = 0;
  }
  pParts->IntDigits = _NumDecDigits(pParts->IntPart);
  pParts->P = P;
  pParts->Exp = false;
  pParts->n = 0;
  pParts->Padding = -pParts->Extra - P - pParts->IntDigits;
}

// NaN and infinity print as texts under the width, without precision.
void _PrintNonFinite(PRINT_SINK* pSink, const SPEC* pSpec, double v) {
  // NaN is tested first and shows no sign, even when its sign bit is set.
  bool Upper = (pSpec->Flags & FLAG_UPPER) != 0;
  const char* s;
  if (std::isnan(v)) {
    s = Upper ? "NAN" : "nan";
  } else if (std::signbit(v)) {
    s = Upper ? "-INF" : "-inf";
  } else if (pSpec->Flags & FLAG_PLUS) {
    s = Upper ? "+INF" : "+inf";
  } else {
    s = Upper ? "INF" : "inf";
  }
  _PrintPaddedStr(pSink, pSpec, s, (I32)strlen(s));
}

void _PrintFraction(PRINT_SINK* pSink, const FLOAT_PARTS* pParts) {
  I32 D = (pParts->P < MAX_FLOAT_DIGITS) ? pParts->P : MAX_FLOAT_DIGITS;
  // Truncation is right here because the rounding half was already added when the value was split.
  U64 m = (U64)(pParts->Frac * (double)_aPow10U64[D]);
  // The product can round up to 10^D itself, which has one digit too many for _PrintDecDigits; the
  // clamp keeps it at all nines.
  if (m >= _aPow10U64[D]) m = _aPow10U64[D] - 1;
  _PrintDecDigits(pSink, m, D);
  _PrintPutChars(pSink, '0', pParts->P - D);
}

void _PrintExponent(PRINT_SINK* pSink, U32 Flags, I32 n) {
  _PrintPutChar(pSink, (Flags & FLAG_UPPER) ? 'E' : 'e');
  _PrintPutChar(pSink, (n < 0) ? '-' : '+');
  U32 Mag = (U32)((n < 0) ? -n : n);
  _PrintDecDigits(pSink, Mag, (Mag >= 100) ? 3 : 2);
}

void _PrintFloat(PRINT_SINK* pSink, const SPEC* pSpec, va_list* pArgs) {
  // Fetches a double whatever length modifier was given.
  double v = va_arg(*pArgs, double);
  if (!std::isfinite(v)) {
    _PrintNonFinite(pSink, pSpec, v);
    return;
  }
  U32 Flags = pSpec->Flags;
  I32 P = (Flags & FLAG_PRECISION) ? pSpec->Precision : 6;
  bool General = (Flags & FLAG_GENERAL) == FLAG_GENERAL;
  if (General && P == 0) P = 1;
  // The sign bit is used rather than v < 0 so that negative zero keeps its '-'. Everything after
  // this works on the magnitude.
  bool Negative = std::signbit(v);
  if (Negative) v = -v;
  I32 n = _DecimalExponent(v);
  // General style goes exponential when the exponent does not fit the precision or is below -4:
  // with the default P of 6, 1234567 has n = 6 and prints as 1.23457e+06, while 0.0001 stays
  // fixed.
  bool Exp = (Flags & FLAG_GENERAL) == FLAG_EXP || (General && (n >= P || n < -4));
  FLOAT_PARTS Parts;
  if (Exp) {
    _SplitExponential(v, n, P, Flags, &Parts);
  } else {
    _SplitFixed(v, n, P, Flags, &Parts);
  }
  bool Point = Parts.P > 0 || (Flags & FLAG_ALT);
  char Sign = Negative ? '-' : (Flags & FLAG_PLUS) ? '+' : (Flags & FLAG_BLANK) ? ' ' : 0;
  I32 Padding = pSpec->Width + Parts.Padding - (Point ? 1 : 0) - (Sign ? 1 : 0);
  if (Padding < 0) Padding = 0;
  if (!(Flags & (FLAG_LEFT | FLAG_ZERO))) _PrintPutChars(pSink, ' ', Padding);
  if (Sign) _PrintPutChar(pSink, Sign);
  // Zero padding must follow the sign while blank padding precedes it: "%08.2f" of -1.5 gives
  // "-0001.50".
  if ((Flags & FLAG_ZERO) && !(Flags & FLAG_LEFT)) _PrintPutChars(pSink, '0', Padding);
  _PrintDecDigits(pSink, Parts.IntPart, Parts.IntDigits);
  _PrintPutChars(pSink, '0', Parts.Extra);
  if (Point) {
    _PrintPutChar(pSink, '.');
    _PrintFraction(pSink, &Parts);
  }
  if (Parts.Exp) _PrintExponent(pSink, Flags, Parts.n);
  if (Flags & FLAG_LEFT) _PrintPutChars(pSink, ' ', Padding);
}

//
// Dispatch
//

// Performs one conversion; the conversion character sets its flags first.
void _PrintConversion(PRINT_SINK* pSink, SPEC* pSpec, char Conv, va_list* pArgs) {
  switch (Conv) {
  case '%':
    _PrintPutChar(pSink, '%');
    break;
  case 'd':
  case 'i':
    pSpec->Flags |= FLAG_SIGNED;
    _PrintSigned(pSink, pSpec, pArgs);
    break;
  case 'X':
    pSpec->Flags |= FLAG_UPPER;
    _PrintUnsigned(pSink, pSpec, pArgs, Conv);
    break;
  case 'u':
  case 'x':
  case 'o':
    _PrintUnsigned(pSink, pSpec, pArgs, Conv);
    break;
  case 'p':
    _PrintPointer(pSink, pSpec, pArgs);
    break;
  case 'c':
    _PrintChar(pSink, pSpec, pArgs);
    break;
  case 's':
    _PrintString(pSink, pSpec, pArgs);
    break;
  case 'n':
    _PrintStore(pSink, pSpec, pArgs);
    break;
  case 'E':
    pSpec->Flags |= FLAG_UPPER;
    [[fallthrough]];
  case 'e':
    pSpec->Flags |= FLAG_EXP;
    _PrintFloat(pSink, pSpec, pArgs);
    break;
  case 'F':
    pSpec->Flags |= FLAG_UPPER;
    [[fallthrough]];
  case 'f':
    pSpec->Flags |= FLAG_FIXED;
    _PrintFloat(pSink, pSpec, pArgs);
    break;
  case 'G':
    pSpec->Flags |= FLAG_UPPER;
    [[fallthrough]];
  case 'g':
    pSpec->Flags |= FLAG_GENERAL;
    _PrintFloat(pSink, pSpec, pArgs);
    break;
  default:
    break; // unknown: prints nothing, takes no argument
  }
}

} // namespace

I32 PRINT_FormatV(PRINT_SINK* pSink, const char* sFormat, va_list Args) {
  // The helpers advance the list through a pointer. Taking the address of the parameter itself
  // would not be portable, since va_list may be an array type that decays to a pointer; a local
  // copy has the proper type.
  va_list ArgsCopy;
  va_copy(ArgsCopy, Args);
  pSink->NumChars = 0;
  I32 r = 0;
  const char* s = sFormat;
  while (*s) {
    if (*s != '%') {
      _PrintPutChar(pSink, *s++);
      continue;
    }
    SPEC Spec = {0, 0, 0};
    // The parts are parsed in this fixed order, so a '*' width takes its argument before a '*'
    // precision, and both before the value.
    s = _ParseFlags(s + 1, &Spec);
    s = _ParseWidth(s, &Spec, &ArgsCopy);
    s = _ParsePrecision(s, &Spec, &ArgsCopy);
    s = _ParseLength(s, &Spec);
    if (*s == '\0') {
      // The format ended inside a conversion. The text produced so far is still terminated below,
      // but the call returns -1 instead of a count.
      r = -1;
      break;
    }
    _PrintConversion(pSink, &Spec, *s++, &ArgsCopy);
  }
  va_end(ArgsCopy);
  // Only needed when the text fell short of the buffer; otherwise _PrintPutChar already put the
  // zero in the last place. A returned count of BufSize or more tells the caller that the text was
  // cut.
  if (pSink->pBuf && pSink->NumChars < pSink->BufSize) pSink->pBuf[pSink->NumChars] = '\0';
  if (pSink->pWideBuf && pSink->NumChars < pSink->BufSize) pSink->pWideBuf[pSink->NumChars] = 0;
  return (r < 0) ? -1 : pSink->NumChars;
}

// Returns the buffer for direct use in an expression; the count and a -1 from PRINT_FormatV are
// dropped, so callers that must detect a cut need PRINT_FormatV.
char* PRINT_Format(char* pBuf, I32 BufSize, const char* sFormat, ...) {
  PRINT_SINK Sink = {0, BufSize, pBuf, nullptr, nullptr};
  va_list Args;
  va_start(Args, sFormat);
  PRINT_FormatV(&Sink, sFormat, Args);
  va_end(Args);
  return pBuf;
}

//
// Bit layouts
//

namespace {

void _TextPutChar(PRINT_TEXT* pText, char c) {
  // Unlike the sink functions, this counts only characters actually stored. The + 1 keeps the last
  // place of the buffer free for the terminating zero.
  if (pText->NumChars + 1 < pText->BufSize && pText->NumChars < pText->MaxChars) {
    pText->pBuf[pText->NumChars++] = c;
  }
}

// Bits Hi..Lo of Value, most significant first.
void _TextPutBits(PRINT_TEXT* pText, U64 Value, int Hi, int Lo) {
  for (int i = Hi; i >= Lo; i--)
    _TextPutChar(pText, ((Value >> i) & 1) ? '1' : '0');
}

void _TextPutStr(PRINT_TEXT* pText, const char* s) {
  while (*s)
    _TextPutChar(pText, *s++);
}

// The terminating zero is put like any character and counted; a text cut by its limits is
// still terminated in the last place of the buffer.
void _TextTerminate(PRINT_TEXT* pText) {
  I32 Before = pText->NumChars;
  _TextPutChar(pText, '\0');
  if (pText->NumChars == Before && pText->BufSize > 0) {
    // If MaxChars stopped the text, the zero goes directly behind it; if the buffer was full, it
    // goes in the reserved last place. In both cases it is not counted.
    I32 Pos = (Before < pText->BufSize - 1) ? Before : pText->BufSize - 1;
    pText->pBuf[Pos] = '\0';
  }
}

// Shows the integer bit that the IEEE 754 formats leave implicit: 0 for zero and subnormal values,
// 1 for normal ones, and no marker for infinity and NaN, whose exponent bits are all ones.
const char* _HiddenBitMarker(U64 Exponent, U64 MaxExponent) {
  if (Exponent == 0) return "[0.]";
  return (Exponent == MaxExponent) ? "" : "[1.]";
}

} // namespace

I32 PRINT_DoubleBits(PRINT_TEXT* pText, I32 Sign, U64 Exponent, U64 Mantissa) {
  // NumChars is not reset, so the layout is appended to what the text already holds and only the
  // added characters are returned. With enough room a normal value takes 76 characters plus the
  // counted zero, so the result is 77.
  I32 Start = pText->NumChars;
  _TextPutChar(pText, Sign ? '1' : '0');
  _TextPutChar(pText, ' ');
  _TextPutBits(pText, Exponent, 10, 0);
  _TextPutChar(pText, ' ');
  // Masked to the 11 bits printed above, so that marker and shown exponent agree even if higher
  // bits are set.
  _TextPutStr(pText, _HiddenBitMarker(Exponent & 0x7FF, 0x7FF));
  _TextPutBits(pText, Mantissa, 51, 48);
  // Four bits were printed first, so the remaining 48 divide into six whole bytes; Hi runs 47, 39
  // down to 7.
  for (int Hi = 47; Hi > 0; Hi -= 8) {
    _TextPutChar(pText, ' ');
    _TextPutBits(pText, Mantissa, Hi, Hi - 7);
  }
  _TextTerminate(pText);
  return pText->NumChars - Start;
}

I32 PRINT_FloatBits(PRINT_TEXT* pText, I32 Sign, I32 Exponent, I32 Mantissa) {
  // Appends like PRINT_DoubleBits. The 23 mantissa bits are grouped as 7, 8 and 8; a normal value
  // takes 40 characters plus the counted zero when everything fits.
  I32 Start = pText->NumChars;
  _TextPutChar(pText, Sign ? '1' : '0');
  _TextPutChar(pText, ' ');
  _TextPutBits(pText, (U32)Exponent, 7, 0);
  _TextPutChar(pText, ' ');
  _TextPutStr(pText, _HiddenBitMarker((U32)Exponent & 0xFF, 0xFF));
  _TextPutBits(pText, (U32)Mantissa, 22, 16);
  _TextPutChar(pText, ' ');
  _TextPutBits(pText, (U32)Mantissa, 15, 8);
  _TextPutChar(pText, ' ');
  _TextPutBits(pText, (U32)Mantissa, 7, 0);
  _TextTerminate(pText);
  return pText->NumChars - Start;
}
