// The print engine, compared with the C library's printf where both define the same text.

#include "core/print.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// The engine's own flags are unknown to the compiler's format checker.
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"

namespace {

// Formats through the engine into a string that can be compared or shown on failure. Results are
// cut at 511 characters, as in Libc, so both sides have the same room.
template <typename... Args> std::string Engine(const char* sFormat, Args... args) {
  char acBuf[512];
  PRINT_Format(acBuf, sizeof(acBuf), sFormat, args...);
  return acBuf;
}

template <typename... Args> std::string Libc(const char* sFormat, Args... args) {
  char acBuf[512];
  snprintf(acBuf, sizeof(acBuf), sFormat, args...);
  return acBuf;
}

// Calls the engine through a sink built here, which gives a test its return value and a size of
// its choice, 0 included. Size is the room in pBuf with the terminator counted.
I32 EngineResult(char* pBuf, I32 Size, const char* sFormat, ...) {
  PRINT_SINK Sink = {0, Size, pBuf, nullptr, nullptr};
  va_list ap;
  va_start(ap, sFormat);
  I32 r = PRINT_FormatV(&Sink, sFormat, ap);
  va_end(ap);
  return r;
}

// Expands its arguments more than once, so they must have no side effects: an i++ would give the
// two sides different values.
#define EXPECT_SAME_AS_LIBC(fmt, ...)                                                              \
  EXPECT_EQ(Engine(fmt, __VA_ARGS__), Libc(fmt, __VA_ARGS__)) << "format " << fmt

// The "%*d" entry takes its width from an argument. The loop below recognises it by the asterisk
// and passes two values instead of one.
const char* const _asSignedFormats[] = {"%d",    "%i",    "%5d",  "%-5d",  "%05d",
                                        "%+d",   "% d",   "%.3d", "%8.3d", "%-8.3d",
                                        "%+08d", "%- 6d", "%.0d", "%+.4i", "%*d"};
// The smallest int is written as a subtraction because 2147483648 on its own does not fit an int.
const int _aiSigned[] = {0, 1, -1, 42, -42, 999, 1000, -32768, 2147483647, -2147483647 - 1};

const char* const _asUnsignedFormats[] = {"%u",    "%x",    "%X",    "%o",    "%10x",
                                          "%-10X", "%010o", "%.5x",  "%#10x", "%#010x",
                                          "%#X",   "%#o",   "%8.6u", "%-#8x", "%.0u"};
// Zero is left out: with "#" the engine prints "0x0" and "00", where the C library prints "0".
// Those cases are in the OwnBehaviour table.
const unsigned _auUnsigned[] = {1, 7, 8, 255, 4096, 0xDEADBEEF, 0xFFFFFFFF};

TEST(PrintEngine, IntegersAgreeWithLibc) {
  for (const char* f : _asSignedFormats) {
    for (int v : _aiSigned) {
      if (strchr(f, '*')) {
        EXPECT_SAME_AS_LIBC(f, 7, v);
        // A negative width argument means left-aligned: -7 has the same effect as "%-7d".
        EXPECT_SAME_AS_LIBC(f, -7, v);
      } else {
        EXPECT_SAME_AS_LIBC(f, v);
      }
    }
  }
  for (const char* f : _asUnsignedFormats) {
    for (unsigned v : _auUnsigned)
      EXPECT_SAME_AS_LIBC(f, v);
  }
}

TEST(PrintEngine, IntegerLengthsAgreeWithLibc) {
  // The values lose bits in the short lengths: 0x1FF as hhd keeps 0xFF and prints -1, 0x18000 as
  // hd keeps 0x8000 and prints -32768.
  const long long aValues[] = {0x1FF, 0x18000, -1, 0x123456789ABCDEFll, -0x7FFFFFFFFFFFFFFFll};
  for (long long v : aValues) {
    EXPECT_SAME_AS_LIBC("%lld|%llu|%llx|%llX|%#llo|%jd", v, v, v, v, v, (intmax_t)v);
    EXPECT_SAME_AS_LIBC("%hhd|%hhu|%hd|%hu|%hx", (int)v, (int)v, (int)v, (int)v, (int)v);
    EXPECT_SAME_AS_LIBC("%+20lld|%-20llu|%020llx", v, v, v);
  }
}

TEST(PrintEngine, CharactersAndStringsAgreeWithLibc) {
  EXPECT_SAME_AS_LIBC("[%c|%3c|%-3c]", 'a', 'b', 'c');
  const char* asTexts[] = {"", "ab", "abcdef", "a longer text"};
  for (const char* s : asTexts) {
    // The arguments 8 and 3 are the width and the precision for the two asterisks. Each stands
    // before its string, as the conversions take them in order.
    EXPECT_SAME_AS_LIBC("[%s|%10s|%-10s|%.2s|%10.2s|%-*s|%.*s]", s, s, s, s, s, 8, s, 3, s);
  }
  EXPECT_SAME_AS_LIBC("100%% %d%%", 5);
}

// The shortest decimal mantissa of the values below: Digits digits, none of them a trailing
// 0 or 5, so that no rounding of any length meets a tie.
struct DEC_VALUE {
  double v;  // the value
  I32 Exp10; // decimal exponent of its first digit
};

std::vector<DEC_VALUE> _MakeValues(int Count, int MinExp, int MaxExp) {
  // The fixed seed gives the same values in each run, so a failure can be repeated.
  std::mt19937 Rng(12345);
  std::vector<DEC_VALUE> aValues;
  for (int i = 0; i < Count; i++) {
    int Digits = 1 + (int)(Rng() % 14);
    std::string Mantissa;
    for (int d = 0; d < Digits; d++) {
      char c = (char)('0' + Rng() % 10);
      if (d == 0 && c == '0') c = '1';
      // Replaces a final 0 or 5 by 7, so the mantissa 125 becomes 127. Without it, rounding 1.25
      // to one decimal would be a tie, where the engine and the C library may differ.
      if (d == Digits - 1 && (c == '0' || c == '5')) c = '7';
      Mantissa += c;
    }
    int Exp10 = MinExp + (int)(Rng() % (unsigned)(MaxExp - MinExp + 1));
    // Builds the decimal text, such as 1.27e-5, and lets strtod find the nearest double. Exp10 is
    // thus known from the construction and need not be computed from the value.
    std::string Text =
        Mantissa.substr(0, 1) + "." + Mantissa.substr(1) + "e" + std::to_string(Exp10);
    double v = strtod(Text.c_str(), nullptr);
    aValues.push_back({(i % 3 == 0) ? -v : v, Exp10});
  }
  return aValues;
}

// Style is lower case for the upper-case conversions too, and P repeats the precision in sFormat,
// 6 if none is given. Both are kept by hand and must follow any change of the format.
struct FLOAT_FORMAT {
  const char* sFormat; // the conversion
  char Style;          // 'e', 'f' or 'g'
  I32 P;               // its precision
};

const FLOAT_FORMAT _aFloatFormats[] = {
    {"%e", 'e', 6},     {"%.3e", 'e', 3},    {"%.10e", 'e', 10},   {"%E", 'e', 6},
    {"%+.0e", 'e', 0},  {"%-14.4e", 'e', 4}, {"%015.2E", 'e', 2},  {"%#.0e", 'e', 0},
    {"%f", 'f', 6},     {"%.2f", 'f', 2},    {"%.0f", 'f', 0},     {"%.9f", 'f', 9},
    {"%12.4f", 'f', 4}, {"%-12.1F", 'f', 1}, {"%+012.3f", 'f', 3}, {"% .5f", 'f', 5},
    {"%#.0f", 'f', 0},  {"%g", 'g', 6},      {"%.3g", 'g', 3},     {"%.12g", 'g', 12},
    {"%G", 'g', 6},     {"%#g", 'g', 6},     {"%.1g", 'g', 1},     {"%+14.8g", 'g', 8},
    {"%-10g", 'g', 6},  {"%010.4G", 'g', 4},
};

// Significant digits that the format prints of a value with that decimal exponent.
I32 _PrintedDigits(const FLOAT_FORMAT& F, I32 Exp10) {
  if (F.Style == 'e') return F.P + 1;
  if (F.Style == 'g') return F.P ? F.P : 1;
  // For %f the digits before the point count as well: 123.4 has the exponent 2, so "%.2f" prints 2
  // + 1 + 2 = 5. A small value can give a result of zero or less, which passes the limit in the
  // caller.
  return Exp10 + 1 + F.P;
}

// Whether rounding to the printed digits carries into the next decade. The engine chooses the
// %g style from the exponent before rounding, the C library after it.
bool _RoundingCarries(const FLOAT_FORMAT& F, const DEC_VALUE& Value) {
  if (F.Style != 'g') return false;
  char acBuf[64];
  // Rounds to the same number of digits in exponent form and reads the exponent back. For 9.787
  // with "%.1g" this prints 1e+01, exponent 1 instead of 0, so the value is skipped.
  snprintf(acBuf, sizeof(acBuf), "%.*e", F.P ? F.P - 1 : 0, Value.v);
  return atoi(strchr(acBuf, 'e') + 1) != Value.Exp10;
}

TEST(PrintEngine, FloatsAgreeWithLibc) {
  int Compared = 0;
  for (const DEC_VALUE& Value : _MakeValues(3000, -40, 40)) {
    for (const FLOAT_FORMAT& F : _aFloatFormats) {
      if (F.Style == 'f' && Value.Exp10 > 15) continue; // beyond the digit cap
      // More than 15 significant digits go beyond what a double holds reliably in decimal, so the
      // two sides need not agree there.
      if (_PrintedDigits(F, Value.Exp10) > 15 || _RoundingCarries(F, Value)) continue;
      EXPECT_EQ(Engine(F.sFormat, Value.v), Libc(F.sFormat, Value.v))
          << "format " << F.sFormat << " value " << Value.v;
      Compared++;
    }
  }
  // Of 3000 values times 26 formats, 78000 pairs, most must really have been compared. This
  // catches a skip condition that grew too wide.
  EXPECT_GT(Compared, 50000);
}

TEST(PrintEngine, SpecialFloatsAgreeWithLibc) {
  const double aValues[] = {0.0,   1.0,    1.5,      100000, 1000000,   1e-5,    1e-4,
                            1e100, 1e-100, 123456.0, 0.001,  2.25e-300, 9.87e299};
  for (double v : aValues) {
    for (const char* f : {"%e", "%f", "%g", "%.3g", "%G", "%#g", "%.2e"}) {
      // The two huge values, 1e100 and 9.87e299, are skipped for %f alone, where their digits
      // would run past the engine's limit. The exponent forms still cover them.
      if (f[1] == 'f' && v > 1e15) continue;
      EXPECT_SAME_AS_LIBC(f, v);
    }
  }
  EXPECT_SAME_AS_LIBC("%f|%e|%g|%5.1f", NAN, NAN, NAN, NAN);
  EXPECT_SAME_AS_LIBC("%f|%e|%G|%-6f|%6f", -INFINITY, INFINITY, INFINITY, INFINITY, -INFINITY);
  EXPECT_SAME_AS_LIBC("%f|%e|%g", -0.0, -0.0, -0.0);
}

// Texts where the engine differs from the C library by design, or that have no C counterpart.
TEST(PrintEngine, OwnBehaviour) {
  struct ROW {
    std::string Got;
    const char* sExpected;
  };
  // Some rules behind the rows: "'" groups decimal digits but not hexadecimal ones; "^" keeps the
  // exponent a multiple of 3, so 12345.6 prints as 12.345600e+03; halves round up in size, so 2.5
  // gives 3; z takes only the low 32 bits; an unknown conversion such as %y prints nothing and
  // uses up no argument.
  const ROW aRows[] = {
      {Engine("%'u", 1234567u), "1,234,567"},
      {Engine("%'d", -1000), "-1,000"},
      {Engine("%'12d", 1234567), "   1,234,567"},
      {Engine("%'lld", 1234567890123ll), "1,234,567,890,123"},
      {Engine("%'x", 0x1234567u), "1234567"},
      {Engine("%#x", 0u), "0x0"},
      {Engine("%#o", 0u), "00"},
      {Engine("%#o", 8u), "010"},
      {Engine("%#X", 255u), "0XFF"},
      {Engine("%p", (void*)0x1234), "0000000000001234"},
      {Engine("%#p", (void*)0xABCDEF), "#0000000000abcdef"},
      {Engine("%05s", "ab"), "   ab"},
      {Engine("%03c", 'x'), "00x"},
      {Engine("%zu", (size_t)0x100000001ull), "1"},
      {Engine("%.1f", 0.95), "1.0"},
      {Engine("%.0f", 0.5), "1"},
      {Engine("%.0f", 2.5), "3"},
      {Engine("%.17g", 0.1), "0.1"},
      {Engine("%.1g", 9.787), "10"},
      {Engine("%.2g", 9.96e-5), "1e-04"},
      {Engine("%.20f", 0.1), "0.10000000000000000000"},
      {Engine("%f", 1e20), "100000000000000000000.000000"},
      {Engine("%f", 123456789012345678901234.0), "123456789012345680000000.000000"},
      {Engine("%^e", 12345.6), "12.345600e+03"},
      {Engine("%^.2e", 0.00012), "120.00e-06"},
      {Engine("%^e", 999999.9999999), "1.000000e+06"},
      {Engine("%^.1E", 1234567.0), "1.2E+06"},
      {Engine("%+ f", 1.0), "+1.000000"},
      {Engine("%F", INFINITY), "INF"},
      {Engine("%+f", INFINITY), "+inf"},
      {Engine("%e", 5e-324), "4.940656e-324"},
      {Engine("%y|%d", 3), "|3"},
  };
  for (const ROW& Row : aRows)
    EXPECT_EQ(Row.Got, Row.sExpected);
}

TEST(PrintEngine, BoundedOutput) {
  char acBuf[8];
  memset(acBuf, 'x', sizeof(acBuf));
  // The result is the full length of 6, although only three characters and the terminator fit. A
  // result not below the size therefore means that the text was cut.
  EXPECT_EQ(EngineResult(acBuf, 4, "abcdef"), 6);
  EXPECT_STREQ(acBuf, "abc");
  EXPECT_EQ(acBuf[4], 'x');

  memset(acBuf, 'x', sizeof(acBuf));
  // With size 0 nothing is written, not even a terminator, but the length is still counted.
  EXPECT_EQ(EngineResult(acBuf, 0, "abc"), 3);
  EXPECT_EQ(acBuf[0], 'x');

  EXPECT_EQ(EngineResult(acBuf, 8, "%d%s", 12345, "678"), 8);
  EXPECT_STREQ(acBuf, "1234567");

  // A format that ends inside a conversion gives -1. What was printed before it stays in the
  // buffer and is terminated, which the checks after both calls rely on.
  EXPECT_EQ(EngineResult(acBuf, 8, "abc%"), -1);
  EXPECT_STREQ(acBuf, "abc");
  EXPECT_EQ(EngineResult(acBuf, 8, "a%-08.3l"), -1);
  EXPECT_STREQ(acBuf, "a");
}

TEST(PrintEngine, StoresCount) {
  int n32 = -1;
  long long n64 = -1;
  signed char n8 = -1;
  char acBuf[4];
  // The counts go on past the four bytes of the buffer: 5 after "abcde" and 6 after the bar. Each
  // length modifier must store through a pointer of its own width, since a wider store into n8
  // would overwrite its neighbours.
  EXPECT_EQ(EngineResult(acBuf, sizeof(acBuf), "abcde%n%lln|%hhn", &n32, &n64, &n8), 6);
  EXPECT_EQ(n32, 5);
  EXPECT_EQ(n64, 5);
  EXPECT_EQ(n8, 6);
}

// Outside text is data, never a format.
TEST(PrintEngine, OutsideTextAsArgument) {
  const char* sOutside = "100% %n %s";
  EXPECT_EQ(Engine("%s", sOutside), sOutside);
}

// Filled by the callback below and shared by the tests in this file, so it must be cleared before
// use.
std::string _Collected;
void _Collect(char c, PRINT_SINK*) {
  _Collected += c;
}

TEST(PrintEngine, OtherTargets) {
  _Collected.clear();
  // With a callback as target the limit of 5 lets through five characters, as no place is kept for
  // a terminator. The returned length is still the full 7.
  PRINT_SINK Sink = {0, 5, nullptr, nullptr, _Collect};
  auto Run = [](PRINT_SINK* p, const char* f, ...) {
    va_list ap;
    va_start(ap, f);
    I32 r = PRINT_FormatV(p, f, ap);
    va_end(ap);
    return r;
  };
  EXPECT_EQ(Run(&Sink, "x=%d!", 1234), 7);
  EXPECT_EQ(_Collected, "x=123");

  U16 aWide[6];
  PRINT_SINK Wide = {0, 6, nullptr, aWide, nullptr};
  EXPECT_EQ(Run(&Wide, "%s", "\xE4zz"), 3);
  // 0xE4 is negative as a signed char. The wide target must get 0x00E4, not the sign-extended
  // 0xFFE4.
  EXPECT_EQ(aWide[0], 0xE4);
  EXPECT_EQ(aWide[2], 'z');
  EXPECT_EQ(aWide[3], 0);
}

struct BITS_ROW {
  float f;            // a single value
  const char* sFloat; // its layout
};

// Copies the bits instead of converting the value, then splits them as IEEE single precision: sign
// in bit 31, exponent in bits 30 to 23, mantissa in the low 23.
void _FloatFields(float f, I32* pSign, I32* pExp, I32* pMant) {
  U32 u;
  memcpy(&u, &f, 4);
  *pSign = (I32)(u >> 31);
  *pExp = (I32)((u >> 23) & 0xFF);
  *pMant = (I32)(u & 0x7FFFFF);
}

TEST(PrintEngine, BitLayouts) {
  // -2.5 is -1.25 times 2, so its exponent is 127 + 1 = 128, binary 10000000, and its mantissa
  // starts 01. 1e-45 becomes the smallest subnormal, shown with a leading 0. instead of 1., and
  // infinity has no leading digit at all.
  const BITS_ROW aRows[] = {
      {1.0f, "0 01111111 [1.]0000000 00000000 00000000"},
      {-2.5f, "1 10000000 [1.]0100000 00000000 00000000"},
      {1e-45f, "0 00000000 [0.]0000000 00000000 00000001"},
      {INFINITY, "0 11111111 0000000 00000000 00000000"},
  };
  for (const BITS_ROW& Row : aRows) {
    char acBuf[64];
    PRINT_TEXT Text = {acBuf, sizeof(acBuf), 0, 1000};
    I32 s, e, m;
    _FloatFields(Row.f, &s, &e, &m);
    I32 n = PRINT_FloatBits(&Text, s, e, m);
    EXPECT_STREQ(acBuf, Row.sFloat);
    // The returned count includes the terminator, unlike the result of PRINT_FormatV.
    EXPECT_EQ(n, (I32)strlen(Row.sFloat) + 1);
  }

  char acBuf[128];
  PRINT_TEXT Text = {acBuf, sizeof(acBuf), 0, 1000};
  U64 u;
  double d = -1.0;
  memcpy(&u, &d, 8);
  // Double precision has 11 exponent bits and 52 mantissa bits, hence the shift by 52 and the two
  // masks. For -1.0 the exponent is 1023, ten ones after a zero.
  PRINT_DoubleBits(&Text, (I32)(u >> 63), (u >> 52) & 0x7FF, u & 0xFFFFFFFFFFFFFull);
  EXPECT_STREQ(acBuf,
               "1 01111111111 [1.]0000 00000000 00000000 00000000 00000000 00000000 00000000");

  // Cut by its limit, the text stays terminated.
  char acSmall[8];
  PRINT_TEXT Small = {acSmall, sizeof(acSmall), 0, 1000};
  PRINT_FloatBits(&Small, 0, 127, 0);
  EXPECT_STREQ(acSmall, "0 01111");
  // The limit counts characters without the terminator, so 4 gives "0 01". The buffer size in the
  // case above does count it, so 8 bytes hold 7 characters.
  PRINT_TEXT Limited = {acBuf, sizeof(acBuf), 0, 4};
  PRINT_FloatBits(&Limited, 0, 127, 0);
  EXPECT_STREQ(acBuf, "0 01");
}

} // namespace
