// Tests of the StrConv number texts: grouping against Python's, unit parsing, hexadecimal and
// base-2 texts, scaled texts, and the values of C base types through a stand-in plug-in.
#include <gtest/gtest.h>

#include "thread_util.h"

#include <QProcess>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/coreif.h"
#include "core/sysvar.h"
#include "core/strconv.h"

namespace {

using namespace StrConv;

constexpr char16_t HALF_SPACE = 0x2008;

// Preference values of the separator choices.
enum {
  SEP_NONE = 0,
  SEP_HALF_SPACE = 1,
  SEP_SPACE = 2,
  SEP_COMMA = 3,
  SEP_COLON = 4,
  SEP_UNDERSCORE = 5,
  SEP_TICK = 6,
};

// Every test starts from the separators' state before any preference is set.
class StrConvNumberTest : public ::testing::Test {
protected:
  // The separators are process-wide, so they are reset on both sides of a test: before, against
  // what earlier code left, and after, so that nothing leaks into tests outside this fixture.
  void SetUp() override { _ResetSeparators(); }
  void TearDown() override { _ResetSeparators(); }

  static void _ResetSeparators() {
    SetDecBlockSeparator(-1);
    SetHexBlockSeparator(-1);
    SetBinBlockSeparator(-1);
    SYSVAR_Reset();
  }

  // Sets the choice in both places that hold it, the StrConv separator and the stored preference,
  // so that the two agree. The decimal and base-2 tests use the StrConv setter alone.
  static void SetHexSeparator(I32 PrefValue) {
    SetHexBlockSeparator(PrefValue);
    SYSVAR_SetInt(PREF_HEX_BLOCK_SEPARATOR, PrefValue);
  }
};

//
// Decimal grouping, checked against Python's format(n, ',')
//

enum NUM_KIND { KIND_I32, KIND_I64, KIND_U64 };

// Kind decides which of the two number fields counts; the other stays 0. Two fields are needed
// because UINT64_MAX does not fit in an I64 and negative values do not fit in a U64.
struct GROUP_VALUE {
  NUM_KIND Kind;
  I64 Signed;   // value of the I32 and I64 kinds
  U64 Unsigned; // value of the U64 kind
};

std::string ValueArg(const GROUP_VALUE& v) {
  return (v.Kind == KIND_U64) ? std::to_string(v.Unsigned) : std::to_string(v.Signed);
}

// Python's grouped text of each value, in order.
QStringList PythonGrouped(const std::vector<GROUP_VALUE>& aValues) {
  // Python's integers have no size limit, so INT64_MIN and UINT64_MAX are grouped exactly. After
  // -c the interpreter stops reading options, so a value such as -999 reaches the script as an
  // argument.
  QStringList Args = {"-c", "import sys\nfor a in sys.argv[1:]: print(format(int(a), ','))"};
  for (const GROUP_VALUE& v : aValues) {
    Args << QString::fromStdString(ValueArg(v));
  }
  QProcess Python;
  Python.start("python3", Args);
  // A missing interpreter, a run longer than 60 seconds or a failing script gives an empty list,
  // which the caller's size check turns into a test failure.
  if (!Python.waitForFinished(60000) || Python.exitCode() != 0) {
    return {};
  }
  // The output ends with a newline; skipping empty parts keeps the list at one entry per value.
  return QString::fromLatin1(Python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// A null Separator makes the functions use the decimal block separator that is set at the time.
// AllowHalfSpace reaches I32ToStr alone, as the other two have no such parameter.
QString Grouped(const GROUP_VALUE& v, bool AllowHalfSpace, QChar Separator) {
  switch (v.Kind) {
  case KIND_I32:
    return I32ToStr(static_cast<I32>(v.Signed), true, AllowHalfSpace, Separator);
  case KIND_I64:
    return I64ToStr(v.Signed, true, Separator);
  default:
    return U64ToStr(v.Unsigned, true, Separator);
  }
}

// Calls the functions with their default arguments, which must leave the digits ungrouped whatever
// separator is set.
QString Ungrouped(const GROUP_VALUE& v) {
  switch (v.Kind) {
  case KIND_I32:
    return I32ToStr(static_cast<I32>(v.Signed));
  case KIND_I64:
    return I64ToStr(v.Signed);
  default:
    return U64ToStr(v.Unsigned);
  }
}

TEST_F(StrConvNumberTest, GroupedDecimalMatchesPython) {
  const std::vector<GROUP_VALUE> aValues = {
      {KIND_I32, 0, 0},         {KIND_I32, 999, 0},        {KIND_I32, -999, 0},
      {KIND_I32, 1000, 0},      {KIND_I32, -1000, 0},      {KIND_I32, -1234, 0},
      {KIND_I32, 1234567, 0},   {KIND_I32, INT32_MAX, 0},  {KIND_I32, INT32_MIN, 0},
      {KIND_I64, 0, 0},         {KIND_I64, 999, 0},        {KIND_I64, -1000, 0},
      {KIND_I64, INT64_MAX, 0}, {KIND_I64, INT64_MIN, 0},  {KIND_I64, 1234567890123, 0},
      {KIND_U64, 0, 0},         {KIND_U64, 0, 999},        {KIND_U64, 0, 1000},
      {KIND_U64, 0, 1234567},   {KIND_U64, 0, UINT32_MAX}, {KIND_U64, 0, UINT64_MAX},
  };
  const QStringList Python = PythonGrouped(aValues);
  // This has to stop the test, since the loops below index the Python list by the position of the
  // value.
  ASSERT_EQ(Python.size(), static_cast<qsizetype>(aValues.size())) << "python3 did not run";

  struct SEP_CASE {
    I32 PrefValue;
    bool AllowHalfSpace;
    QChar InText; // what stands for Python's ","
  };
  // A null InText means that Python's commas are removed instead of replaced. The last row sets
  // U+2008 but forbids it, and a plain space must appear in its place.
  const SEP_CASE aSeparators[] = {
      {SEP_COMMA, true, ','},       {SEP_SPACE, true, ' '},
      {SEP_UNDERSCORE, true, '_'},  {SEP_TICK, true, '\''},
      {SEP_NONE, true, QChar()},    {SEP_HALF_SPACE, true, QChar(HALF_SPACE)},
      {SEP_HALF_SPACE, false, ' '},
  };
  for (const SEP_CASE& Sep : aSeparators) {
    SetDecBlockSeparator(Sep.PrefValue);
    // Reads back the character that the preference stands for, so that the same grouping can be
    // asked for a second time through the argument. It is null when grouping is off, and that
    // check is then skipped.
    const QChar Explicit = DecBlockSeparator();
    for (size_t i = 0; i < aValues.size(); ++i) {
      const GROUP_VALUE& v = aValues[i];
      QString Expected = Python[static_cast<qsizetype>(i)];
      // For -1234, Python's "-1,234" becomes "-1 234" with the space and "-1234" with no
      // separator.
      Expected = Sep.InText.isNull() ? Expected.remove(',') : Expected.replace(',', Sep.InText);
      if (!Sep.AllowHalfSpace && v.Kind != KIND_I32) {
        continue; // only I32ToStr may refuse U+2008
      }
      SCOPED_TRACE(ValueArg(v) + " separator " + std::to_string(Sep.PrefValue));
      EXPECT_EQ(Grouped(v, Sep.AllowHalfSpace, QChar()), Expected) << "decimal block separator";
      if (!Explicit.isNull()) {
        EXPECT_EQ(Grouped(v, Sep.AllowHalfSpace, Explicit), Expected) << "separator argument";
      }
      EXPECT_EQ(Ungrouped(v), QString(Python[static_cast<qsizetype>(i)]).remove(','));
    }
  }
  // The separator argument wins over the block separator.
  SetDecBlockSeparator(SEP_NONE);
  // 4000000000 is above INT32_MAX, so this also shows that the value is not taken through a signed
  // 32-bit type, which would print a negative number.
  EXPECT_EQ(U32ToStr(4000000000u, true, ':'), "4:000:000:000");
}

TEST_F(StrConvNumberTest, GroupedDouble) {
  SetDecBlockSeparator(SEP_UNDERSCORE);
  // Grouping touches the digits before the decimal point alone, and the sign is not counted as a
  // digit, as "-2 500.5" shows. The number has at most six significant digits: 0.000123456789 is
  // rounded to 0.000123457.
  EXPECT_EQ(DoubleToGroupedStr(12345.6), "12_345.6");
  EXPECT_EQ(DoubleToGroupedStr(-2500.5, ' '), "-2 500.5");
  EXPECT_EQ(DoubleToGroupedStr(999.5), "999.5");
  EXPECT_EQ(DoubleToGroupedStr(0.000123456789), "0.000123457");
}

//
// Unit suffixes and parsing
//

TEST_F(StrConvNumberTest, UnitSuffixes) {
  // The first argument is a scale factor relative to the table's base unit. Time counts in
  // nanoseconds, so factor 1000 is "us", while frequency counts in hertz, so factor 1000000 is
  // "MHz". A factor of 7 gets the base unit of the size table.
  EXPECT_STREQ(_GetUnitSuffix(1000, UNIT_TABLE_TIME), "us");
  EXPECT_STREQ(_GetUnitSuffix(1000000, UNIT_TABLE_FREQ), "MHz");
  EXPECT_STREQ(_GetUnitSuffix(1, UNIT_TABLE_METRIC), "");
  EXPECT_STREQ(_GetUnitSuffix(7, UNIT_TABLE_SIZE), "byte");
  // Table numbers 0 and 5 give a null pointer, which differs from the empty text that the metric
  // table has for factor 1. The result must be checked before it is used as a string.
  EXPECT_EQ(_GetUnitSuffix(1000, 0), nullptr);
  EXPECT_EQ(_GetUnitSuffix(1000, 5), nullptr);
}

TEST_F(StrConvNumberTest, IntegerParsing) {
  SetDecBlockSeparator(SEP_COMMA);
  struct CASE {
    const char* sText;
    I32 Base;
    I64 Expected;
    bool Ok;
  };
  // Base 0 takes the base from the prefix, so "010" is octal 8. Unit letters scale by powers of
  // 1000, which makes "4k" 4000, and the comma is skipped because it is the block separator set
  // above. Sixteen F digits are read as a 64-bit pattern and come back as -1. A leading plus sign
  // and a fraction are refused.
  const CASE aCases[] = {
      {"4k", 0, 4000, true},
      {"2M", 0, 2000000, true},
      {"1,000", 0, 1000, true},
      {"0x10", 0, 16, true},
      {"010", 0, 8, true},
      {"-5", 10, -5, true},
      {"  12", 0, 12, true},
      {"10UL", 0, 10, true},
      {"FF", 16, 255, true},
      {"b'101", 2, 5, true},
      {"FFFFFFFFFFFFFFFF", 16, -1, true},
      {"abc", 0, 0, false},
      {"", 0, 0, false},
      {"+5", 0, 0, false},
      {"99999999999999P", 0, 0, false}, // the scaled value does not fit
      {"1.5k", 0, 0, false},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sText);
    // Ok starts as the opposite of what is expected, so the check fails if the function does not
    // write it.
    bool Ok = !c.Ok;
    EXPECT_EQ(StrToInt(c.sText, c.Base, &Ok), c.Expected);
    EXPECT_EQ(Ok, c.Ok);
  }
  EXPECT_EQ(StrToInt("3k", 0, nullptr), 3000);
}

TEST_F(StrConvNumberTest, FloatingAndDurationParsing) {
  struct CASE {
    const char* sText;
    I32 Table;
    double Expected;
    bool Ok;
  };
  // Here a comma is read as the decimal point, so "1,5" is 1.5. The result is in the table's base
  // unit: 1.5 ms becomes 1.5e6 nanoseconds. A text that starts with the point is refused, although
  // IsFloatStr accepts it.
  const CASE aCases[] = {
      {"2.5k", UNIT_TABLE_METRIC, 2500, true}, {"1,5", UNIT_TABLE_METRIC, 1.5, true},
      {"-3", UNIT_TABLE_METRIC, -3, true},     {"1.5ms", UNIT_TABLE_TIME, 1.5e6, true},
      {"5MHz", UNIT_TABLE_FREQ, 5e6, true},    {"4kB", UNIT_TABLE_SIZE, 4000, true},
      {"12 bytes", UNIT_TABLE_SIZE, 12, true}, {".5", UNIT_TABLE_METRIC, 0, false},
      {"x", UNIT_TABLE_METRIC, 0, false},      {"", UNIT_TABLE_METRIC, 0, false},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sText);
    bool Ok = !c.Ok;
    EXPECT_DOUBLE_EQ(StrToDouble(c.sText, c.Table, &Ok), c.Expected);
    EXPECT_EQ(Ok, c.Ok);
  }
  // Durations are whole nanoseconds, so two minutes are 120 * 10^9. There is no success flag, and
  // a text that cannot be read gives 0, the same as a zero duration.
  EXPECT_EQ(StrToDuration("1.5ms"), 1500000);
  EXPECT_EQ(StrToDuration("2min"), 120000000000);
  EXPECT_EQ(StrToDuration("1h"), 3600000000000);
  EXPECT_EQ(StrToDuration("250us"), 250000);
  EXPECT_EQ(StrToDuration("1e30s"), 0); // beyond the I64 range
  EXPECT_EQ(StrToDuration("soon"), 0);
}

TEST_F(StrConvNumberTest, NumberTextChecks) {
  EXPECT_EQ(DetectNumberBase("b'1010"), 2);
  EXPECT_EQ(DetectNumberBase("0x1F"), 16);
  // A text without a recognised prefix gives 0 rather than 10.
  EXPECT_EQ(DetectNumberBase("123"), 0);
  EXPECT_EQ(RemoveLeadingZeros("007"), "7");
  // One zero has to remain, or the text of the number zero would become empty.
  EXPECT_EQ(RemoveLeadingZeros("000"), "0");
  EXPECT_EQ(RemoveLeadingZeros(""), "");
  EXPECT_TRUE(IsFloatStr(".5"));
  EXPECT_TRUE(IsFloatStr("+1e3"));
  EXPECT_FALSE(IsFloatStr("inf"));
  EXPECT_FALSE(IsFloatStr(""));
  EXPECT_TRUE(IsIntStr("0x1F", false));
  EXPECT_FALSE(IsIntStr("1.5", false));
  // The second argument allows unit suffixes: "4k" is an integer text with it and none without it.
  EXPECT_FALSE(IsIntStr("4k", false));
  EXPECT_TRUE(IsIntStr("4k", true));
  EXPECT_TRUE(IsIntStr("1.5k", true)); // a normalized text that reads as a double counts
  EXPECT_FALSE(IsIntStr("1,5", true));
}

TEST_F(StrConvNumberTest, BoolTexts) {
  const char* asTrue[] = {"true", "ON", "1", "0x1", "Enabled", "active", "YES"};
  const char* asFalse[] = {"false", "Off", "0", "0X0", "disabled", "INACTIVE", "no"};
  for (const char* s : asTrue) {
    bool Ok = false;
    EXPECT_TRUE(StrToBool(s, &Ok)) << s;
    EXPECT_TRUE(Ok) << s;
  }
  for (const char* s : asFalse) {
    bool Ok = false;
    EXPECT_FALSE(StrToBool(s, &Ok)) << s;
    EXPECT_TRUE(Ok) << s;
  }
  // A failed conversion returns false, the same as a text such as "no", so Ok alone tells the two
  // apart. Case does not matter, but spaces are not trimmed and numbers other than 0 and 1 are
  // refused.
  for (const char* s : {"maybe", "", " true", "2"}) {
    bool Ok = true;
    EXPECT_FALSE(StrToBool(s, &Ok)) << s;
    EXPECT_FALSE(Ok) << s;
  }
}

TEST_F(StrConvNumberTest, AddressRanges) {
  struct CASE {
    const char* sText;
    bool Ok;
    U64 Start;
    U64 End;
  };
  // The start is hexadecimal even without a prefix. After a comma comes a size that follows the C
  // prefixes: 256 is decimal and 010 is 8, so "1000,010" ends at 0x1008, the address after the
  // last byte. After a dash comes an end address, also hexadecimal, which is returned as written:
  // 0x1FFF stays 0x1FFF.
  const CASE aCases[] = {
      {"1000,0x100", true, 0x1000, 0x1100},
      {"1000,256", true, 0x1000, 0x1100},
      {"1000,010", true, 0x1000, 0x1008},
      {"1000-1FFF", true, 0x1000, 0x1FFF},
      {"0x20000000-0x20000FFF", true, 0x20000000, 0x20000FFF},
      {"1000", false, 0, 0},
      {"1000,1,2", false, 0, 0},
      {"1-2-3", false, 0, 0},
      {"1000,", false, 0, 0},
      {"zz-10", false, 0, 0},
      {"FFFFFFFFFFFFFFFF,2", false, 0, 0}, // past the end of the address space
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sText);
    // The start values 7 and 9 show that a failed parse leaves both outputs untouched.
    U64 Start = 7;
    U64 End = 9;
    EXPECT_EQ(ParseAddrRange(c.sText, &Start, &End), c.Ok);
    EXPECT_EQ(Start, c.Ok ? c.Start : 7);
    EXPECT_EQ(End, c.Ok ? c.End : 9);
  }
  EXPECT_FALSE(ParseAddrRange("1-2", nullptr, nullptr));
  EXPECT_EQ(AddrRangeToStr(0x1000, 0x1FFF, 8), "00001000-00001FFF");
  // Equal start and end addresses give an empty text instead of a range.
  EXPECT_EQ(AddrRangeToStr(0x1000, 0x1000, 8), "");
}

//
// Hexadecimal, base-2 and scaled texts
//

TEST_F(StrConvNumberTest, HexTexts) {
  SetHexSeparator(SEP_UNDERSCORE);
  EXPECT_EQ(HexToStr(0x12345678, 8, true, true, true), "0x1234_5678");
  // The digit count cuts as well as pads: six digits keep the low part 345678 of the value, and
  // sixteen fill up with zeros. A count of 0 prints as many digits as the value needs. Groups have
  // four digits, and the six-digit texts here stay whole although grouping is on.
  EXPECT_EQ(HexToStr(0x12345678, 6, true, true, true), "0x345678");
  EXPECT_EQ(HexToStr(0x12345678, 16, false, true, true), "0000_0000_1234_5678");
  EXPECT_EQ(HexToStr(0xABCDEF, 8, true, false, true), "0x00ABCDEF");
  EXPECT_EQ(HexToStr(0xABCDEF, 0, false, true, true), "ABCDEF");
  EXPECT_STREQ(_HexToCStr(0x1F, 4, true), "0x001F");

  SetHexSeparator(SEP_HALF_SPACE);
  EXPECT_EQ(HexToStr(0x12345678, 8, true, true, true),
            QString("0x1234") + QChar(HALF_SPACE) + "5678");
  // The last argument allows U+2008. When it is false, a plain space takes its place, so the
  // groups remain.
  EXPECT_EQ(HexToStr(0x12345678, 8, true, true, false), "0x1234 5678");

  SetHexSeparator(SEP_NONE); // grouping off
  EXPECT_EQ(HexToStr(0x12345678, 8, true, true, true), "0x12345678");
}

TEST_F(StrConvNumberTest, MaskedHexTexts) {
  SetHexSeparator(SEP_COLON);
  struct CASE {
    U64 Value;
    U64 Mask;
    bool Prefix;
    bool Group;
    const char* sExpected;
  };
  // A digit whose four mask bits are 0 is printed as X. The value sets the width: 0x1234 has four
  // digits, so mask 0xF0F gives X2X4, and value 0 has a single digit, which mask 0xF0 hides. A
  // mask that covers part of a digit, such as 0x0F8, gives an empty text, and so does mask 0.
  // Seven digits are not grouped.
  const CASE aCases[] = {
      {0x1234, 0xF0F, false, false, "X2X4"},
      {0x1234, 0x0F8, false, false, ""},
      {0x1234, 0, true, false, ""},
      {0x1234, ~0ull, true, false, "0x1234"},
      {0x12345678, 0xFFFF00FF, true, true, "0x1234:XX78"},
      {0x12345678, 0xFFFF00FF, false, false, "1234XX78"},
      {0x12345678, 0xFFFFFFFF, false, true, "1234:5678"},
      {0x1234567, 0xFFFFFFF, false, true, "1234567"},
      {0, 0xF0, false, false, "X"},
      {~0ull, 0xFFFFFFFF00000000, false, false, "FFFFFFFFXXXXXXXX"},
  };
  for (const CASE& c : aCases) {
    EXPECT_EQ(HexMaskToStr(c.Value, c.Mask, c.Prefix, c.Group), c.sExpected)
        << std::hex << c.Value << " mask " << c.Mask;
  }
}

TEST_F(StrConvNumberTest, BinaryTexts) {
  SetBinBlockSeparator(SEP_SPACE);
  struct CASE {
    U64 Value;
    I32 Digits;
    bool Prefix;
    I32 GroupSize;
    const char* sExpected;
  };
  // Digits is a minimum here and does not cut: value 5 with one digit still prints 101. The prefix
  // is left out when one digit was asked for, or when no count was given and the value is 0 or 1.
  // Groups are counted from the right, so 0x1FF gives "1 1111 1111".
  const CASE aCases[] = {
      {5, 8, true, 4, "b'0000 0101"},
      {1, 0, true, 0, "1"},
      {0, 0, true, 0, "0"},
      {2, 0, true, 0, "b'10"},
      {5, 1, true, 0, "101"},
      {0x1FF, 0, false, 4, "1 1111 1111"},
      {0xF0, 0, false, 4, "1111 0000"},
      {3, 6, false, 3, "000 011"},
      {~0ull, 0, false, 32, "11111111111111111111111111111111 11111111111111111111111111111111"},
  };
  for (const CASE& c : aCases) {
    EXPECT_EQ(BinToStr(c.Value, c.Digits, c.Prefix, c.GroupSize), c.sExpected) << c.Value;
  }
  SetBinBlockSeparator(SEP_NONE);
  // Without a separator the group size has no effect, but the padding to eight digits stays.
  EXPECT_EQ(BinToStr(5, 8, true, 4), "b'00000101");
  // The arguments are the lowest bit and the number of bits, so 4 and 3 cover bits 6 down to 4. A
  // range of no bits gives an empty text.
  EXPECT_EQ(BitRangeToStr(4, 3), "[6:4]");
  EXPECT_EQ(BitRangeToStr(31, 1), "[31:31]");
  EXPECT_EQ(BitRangeToStr(4, 0), "");
}

TEST_F(StrConvNumberTest, ScaledTexts) {
  // The second argument is the number of decimals. It applies when the scaled value has a
  // fraction: 1500 ns gives 1.50 us, while 2000000 ns is exactly 2 ms and gets no zeros.
  EXPECT_EQ(DurationToStr(1500, 2), "1.50 us");
  EXPECT_EQ(DurationToStr(2000000, 2), "2 ms");
  EXPECT_EQ(DurationToStr(-2500, -1), "-2.5 us");
  EXPECT_EQ(DurationToStr(999, 3), "999 ns");
  EXPECT_EQ(DurationToStr(3000000000000000, -1), "3 MSec");
  // With -1 decimals the text keeps what the value needs, rounded to nine significant digits.
  // INT64_MIN has no positive counterpart in an I64, so it is the edge case for the sign handling.
  EXPECT_EQ(DurationToStr(INT64_MIN, -1), "-9223.37204 MSec");
  EXPECT_EQ(FreqToStr(12345678), "12.345678 MHz");
  EXPECT_EQ(FreqToStr(2000000), "2 MHz");
  EXPECT_EQ(FreqToStr(0), "0 Hz");
  EXPECT_EQ(FreqToStr(2000000000000), "2000 GHz"); // the table has no larger unit
  // The fourth argument puts a space before the unit. In the metric table, 999 has no unit, and
  // then no space is left at the end either. Sizes scale by 1000, so 4096 bytes are 4.096 kB.
  EXPECT_EQ(ScaledValueToStr(1500, -1, false, false, UNIT_TABLE_METRIC), "1.5k");
  EXPECT_EQ(ScaledValueToStr(999, -1, false, true, UNIT_TABLE_METRIC), "999");
  EXPECT_EQ(ScaledValueToStr(4096, -1, false, true, UNIT_TABLE_SIZE), "4.096 kB");
  EXPECT_EQ(ScaledValueToStr(~0ull, -1, false, true, UNIT_TABLE_SIZE), "18446.7441 PB");
}

TEST_F(StrConvNumberTest, PercentDateAndTimeTexts) {
  // The whole part is padded to three characters, so that percentages up to 100 line up in a
  // column.
  EXPECT_EQ(PercentToStr(5.5f, 1), "  5.5%");
  EXPECT_EQ(PercentToStr(50, 2), " 50.00%");
  EXPECT_EQ(PercentToStr(100, 0), "100%");
  EXPECT_EQ(DateToStr(QDate(2021, 3, 7)), "210307");
  EXPECT_EQ(TimeOfDayToStr(QTime(9, 5, 30)), "090530");
}

TEST_F(StrConvNumberTest, CharacterTexts) {
  EXPECT_EQ(CharToStr(200), QString("'") + QChar(0xC8) + "'");
  // The number after the backslash is decimal with three digits, not octal as in C: byte 31 prints
  // as \031 and byte 127 as \127.
  EXPECT_EQ(CharToStr(31), "'\\031'");
  EXPECT_EQ(CharToStr('\n'), "'\\n'");
  EXPECT_EQ(CharToStr('\r'), "'\\r'");
  EXPECT_EQ(CharToStr(0), "'\\0'");
  EXPECT_EQ(CharToStr('A'), "'A'");
  EXPECT_EQ(CharToStr(0x7F), "'\\127'");

  // Every byte's text reads back as that byte.
  for (I32 b = 0; b < 256; ++b) {
    bool Ok = false;
    EXPECT_EQ(CharLiteralToInt(CharToStr(static_cast<U8>(b)), &Ok), b);
    EXPECT_TRUE(Ok) << b;
  }
  struct CASE {
    const char* sText;
    I64 Expected;
  };
  // The escapes are read as decimal as well, so '\65' is 65, with or without a leading zero. A
  // single backslash between the quotes stands for itself. Hexadecimal escapes, negative numbers,
  // double quotes and more than one character are refused with -1.
  const CASE aCases[] = {
      {"'\\65'", 65}, {"'\\065'", 65}, {"'\\0'", 0},   {"'a'", 'a'},  {"ab", -1},
      {"'\\'", '\\'}, {"'\\x41'", -1}, {"'\\-5'", -1}, {"\"a\"", -1}, {"'ab'", -1},
  };
  for (const CASE& c : aCases) {
    // Ok starts as the opposite of the expected result, so a call that does not set it is noticed.
    bool Ok = c.Expected < 0;
    EXPECT_EQ(CharLiteralToInt(c.sText, &Ok), c.Expected) << c.sText;
    EXPECT_EQ(Ok, c.Expected >= 0) << c.sText;
  }
}

TEST_F(StrConvNumberTest, FloatingTexts) {
  // Doubles print through the engine's own decimal algorithm; every text reads back exactly.
  EXPECT_EQ(DoubleToStr(0.1, NUM_FORMAT_DEC, 0, false, false), "0.1");
  EXPECT_EQ(DoubleToStr(-0.5, NUM_FORMAT_DEC, 0, false, false), "-0.5");
  EXPECT_EQ(DoubleToStr(1e300, NUM_FORMAT_DEC, 0, false, false), "1e+300");
  // Compares the value read back instead of the text, because the exact digits are up to the
  // algorithm as long as the same double returns.
  for (double d : {-1.0 / 3, 6.02214076e23, 2.5e-300, 123456789.125}) {
    EXPECT_EQ(DoubleToStr(d, NUM_FORMAT_DEC, 0, false, false).toDouble(), d);
  }
  char acExpected[64];
  for (float f : {0.1f, 3.14159274f, -1e-20f}) {
    // Nine significant digits are enough to tell any two float values apart.
    snprintf(acExpected, sizeof(acExpected), "%.9g", static_cast<double>(f));
    EXPECT_EQ(FloatToStr(f, NUM_FORMAT_DEC, 0, false, false), QString(acExpected));
  }
  EXPECT_EQ(FloatToStr(1.0f, NUM_FORMAT_HEX, 8, true, false), "0x3F800000");
  EXPECT_EQ(DoubleToStr(1.0, NUM_FORMAT_HEX, 16, true, false), "0x3FF0000000000000");
  // The character format shows the low byte of the bit pattern and not the number: 1.0f is
  // 0x3F800000, whose low byte is 0.
  EXPECT_EQ(FloatToStr(1.0f, NUM_FORMAT_CHAR, 0, false, false), "'\\0'");
  // The base-2 text separates sign, exponent and fraction. For -2.0f the sign is 1 and the stored
  // exponent is 1 + 127 = 128, which is 10000000. For the double 1.0 it is 1023, ten ones after a
  // zero.
  EXPECT_TRUE(FloatToStr(-2.0f, NUM_FORMAT_BIN, 0, false, false).startsWith("b'1 10000000 "));
  EXPECT_TRUE(DoubleToStr(1.0, NUM_FORMAT_BIN, 0, false, false).startsWith("b'0 01111111111 "));
}

// Threads print doubles and hexadecimal texts at once, each through its own buffers: every
// text reads back as its own value.
TEST_F(StrConvNumberTest, ThreadsPrintAtOnce) {
  int Wrong = RunInThreads(4, 1000, [](int t, int i) {
    // Eighths are exact in a double, so comparing with == is correct. The thread number sets the
    // thousands here and the upper 32 bits of v below, so a text that came from another thread's
    // buffer reads back as a different value.
    double d = (t + 1) * 1000.0 + i / 8.0;
    U64 v = ((U64)(t + 1) << 32) | (U64)i;
    return DoubleToStr(d, NUM_FORMAT_DEC, 0, false, false).toDouble() == d &&
           HexToStr(v, 16, true, false, true).toULongLong(nullptr, 16) == v;
  });
  EXPECT_EQ(Wrong, 0);
}

//
// Values of C base types, with a stand-in for the core support plug-in
//

// Size and signedness per base-type code, as a 32-bit core reports them.
struct FAKE_TYPE {
  U32 Size;
  bool Signed;
};
// The base-type code is the index, so the order of the entries has to match the CORE_BT_
// constants. The table can be changed: a test gives types odd sizes, and the value fixture
// restores them.
FAKE_TYPE aFakeTypes[] = {
    {0, false}, // void
    {1, true},  // char
    {1, false}, // unsigned char
    {2, true},  // short
    {2, false}, // unsigned short
    {4, true},  // int
    {4, false}, // unsigned int
    {4, true},  // long
    {4, false}, // unsigned long
    {8, true},  // long long
    {8, false}, // unsigned long long
    {4, true},  // float
    {8, true},  // double
    {8, true},  // long double
    {1, false}, // bool
    {4, false}, // pointer
};
constexpr I32 NUM_FAKE_TYPES = sizeof(aFakeTypes) / sizeof(aFakeTypes[0]);

// A wrong context or an unknown code returns -1 and leaves the description untouched. The range
// check comes before the table is indexed.
int FakeDescribeBaseType(U32 Context, int BaseType, CORE_BASE_TYPE_DESC* pDesc) {
  if (Context != 0x1234 || BaseType < 0 || BaseType >= NUM_FAKE_TYPES) {
    return -1;
  }
  pDesc->Size = aFakeTypes[BaseType].Size;
  pDesc->IsSigned = aFakeTypes[BaseType].Signed ? 1 : 0;
  return 0;
}

constexpr U32 CONTEXT = 0x1234; // the stand-in answers only for this context

class StrConvValueTest : public StrConvNumberTest {
protected:
  void SetUp() override {
    StrConvNumberTest::SetUp();
    // Every entry except the one set next stays null, so the tests depend on pfDescribeBaseType
    // alone.
    memset(&_API, 0, sizeof(_API));
    _API.pfDescribeBaseType = FakeDescribeBaseType;
    Core::SetPluginAPI(&_API);
    // Keeps a copy of the type table, because a test may overwrite sizes in it.
    _aSaved = {std::begin(aFakeTypes), std::end(aFakeTypes)};
  }
  void TearDown() override {
    // The table is a member of the fixture and has to be taken out before the fixture goes away.
    // The tests without a plug-in also rely on finding none.
    Core::SetPluginAPI(nullptr);
    std::copy(_aSaved.begin(), _aSaved.end(), aFakeTypes);
    StrConvNumberTest::TearDown();
  }

  static QString Value(U64 Raw, I32 BaseType, I32 Format, I32 Digits = 0, bool Prefix = true,
                       bool Group = false) {
    U8 abBytes[8];
    for (I32 i = 0; i < 8; ++i) {
      // Lays the value out with the low byte first on any host. Eight bytes are passed even for
      // shorter types, which lets a test show that the rest is ignored: 0xAAAA0005 read as a short
      // uses the bytes 05 00 and gives 5.
      abBytes[i] = static_cast<U8>(Raw >> (8 * i));
    }
    return ValueToStr(abBytes, CONTEXT, BaseType, Format, Digits, Prefix, Group);
  }

  // Builds the array byte by byte, so zero bytes are kept; a plain C string would end at the first
  // of them.
  static QByteArray Bytes(std::initializer_list<U8> Values) {
    QByteArray a;
    for (U8 b : Values) {
      a.append(static_cast<char>(b));
    }
    return a;
  }

  CORE_PLUGIN_API _API;
  std::vector<FAKE_TYPE> _aSaved;
};

TEST_F(StrConvValueTest, ValueTexts) {
  SetDecBlockSeparator(SEP_COMMA);
  SetHexSeparator(SEP_UNDERSCORE);
  SetBinBlockSeparator(SEP_SPACE);
  double Half = 0.5;
  U64 HalfBits;
  // Copies the bits of the double instead of converting the number, since the test needs the
  // pattern as it lies in memory.
  memcpy(&HalfBits, &Half, sizeof(HalfBits));
  struct CASE {
    const char* sName;
    U64 Raw;
    I32 BaseType;
    I32 Format;
    I32 Digits;
    bool Group;
    const char* sExpected;
  };
  // The type's size and sign decide how the bytes are read: 0xFFFFFB2E as an int is 2^32 - 1234
  // below the wrap, so -1,234. The default format is decimal for integers but hexadecimal for
  // pointers. A bool ignores the format, and the base-2 format uses the low 32 bits, so
  // 0x100000003 gives b'11. Void and an unknown format give an empty text.
  const CASE aCases[] = {
      {"signed short -1", 0xFFFF, CORE_BT_SHORT, NUM_FORMAT_DEC, 0, false, "-1"},
      {"unsigned short", 0xFFFF, CORE_BT_USHORT, NUM_FORMAT_DEFAULT, 0, true, "65,535"},
      {"signed char", 0x80, CORE_BT_CHAR, NUM_FORMAT_DEC, 0, true, "-128"},
      {"unsigned char", 0xFF, CORE_BT_UCHAR, NUM_FORMAT_DEC, 0, true, "255"},
      {"int grouped", 0xFFFFFB2E, CORE_BT_INT, NUM_FORMAT_DEC, 0, true, "-1,234"},
      {"unsigned int", 0xFFFFFFFF, CORE_BT_UINT, NUM_FORMAT_DEC, 0, true, "4,294,967,295"},
      {"long long", 0x8000000000000000, CORE_BT_LONGLONG, NUM_FORMAT_DEC, 0, false,
       "-9223372036854775808"},
      {"unsigned long long", ~0ull, CORE_BT_ULONGLONG, NUM_FORMAT_DEC, 0, true,
       "18,446,744,073,709,551,615"},
      {"only the type's bytes", 0xAAAA0005, CORE_BT_SHORT, NUM_FORMAT_DEC, 0, false, "5"},
      {"pointer defaults to hex", 0x20000000, CORE_BT_POINTER, NUM_FORMAT_DEFAULT, 0, false,
       "0x20000000"},
      {"pointer grouped", 0x20000000, CORE_BT_POINTER, NUM_FORMAT_DEFAULT, 0, true, "0x2000_0000"},
      {"hex with digits", 0x1F, CORE_BT_UCHAR, NUM_FORMAT_HEX, 2, false, "0x1F"},
      {"hex 8 bytes grouped", 0x1122334455667788, CORE_BT_ULONGLONG, NUM_FORMAT_HEX, 0, true,
       "0x1122_3344_5566_7788"},
      {"char format", 'A', CORE_BT_INT, NUM_FORMAT_CHAR, 0, false, "'A'"},
      {"base 2 of a byte", 0xFFFFFF05, CORE_BT_UCHAR, NUM_FORMAT_BIN, 8, true, "b'0000 0101"},
      {"base 2 low 32 bits", 0x100000003, CORE_BT_ULONGLONG, NUM_FORMAT_BIN, 0, false, "b'11"},
      {"bool", 1, CORE_BT_BOOL, NUM_FORMAT_HEX, 0, false, "1"},
      {"float", 0x3FC00000, CORE_BT_FLOAT, NUM_FORMAT_DEFAULT, 0, false, "1.5"},
      {"float hex", 0x3FC00000, CORE_BT_FLOAT, NUM_FORMAT_HEX, 8, false, "0x3FC00000"},
      {"double", HalfBits, CORE_BT_DOUBLE, NUM_FORMAT_DEC, 0, false, "0.5"},
      {"long double as double", HalfBits, CORE_BT_LONGDOUBLE, NUM_FORMAT_DEC, 0, false, "0.5"},
      {"void", 0, CORE_BT_VOID, NUM_FORMAT_DEFAULT, 0, false, ""},
      {"unknown format", 5, CORE_BT_INT, 7, 0, false, ""},
  };
  for (const CASE& c : aCases) {
    EXPECT_EQ(Value(c.Raw, c.BaseType, c.Format, c.Digits, true, c.Group), c.sExpected) << c.sName;
  }
  EXPECT_EQ(ValueToStr(nullptr, CONTEXT, CORE_BT_INT, NUM_FORMAT_DEC, 0, false, false), "");
  // The plug-in does not know the type in this context.
  EXPECT_EQ(ValueToStr(reinterpret_cast<const U8*>("\1\0\0\0"), 0, CORE_BT_INT, NUM_FORMAT_DEC, 0,
                       false, false),
            "");
}

TEST_F(StrConvValueTest, UnusualSizes) {
  // Changes the shared type table directly; TearDown puts the saved entries back. Two bytes are no
  // float size and three bytes no integer size that the conversion supports, so printing gives an
  // empty text.
  aFakeTypes[CORE_BT_FLOAT].Size = 2;
  aFakeTypes[CORE_BT_INT].Size = 3;
  EXPECT_EQ(Value(0x3C00, CORE_BT_FLOAT, NUM_FORMAT_DEC), "");
  EXPECT_TRUE(StrToValue("1.5", CONTEXT, CORE_BT_FLOAT, 0).isEmpty());
  EXPECT_EQ(Value(5, CORE_BT_INT, NUM_FORMAT_DEC), "");
  EXPECT_EQ(Value(5, CORE_BT_INT, NUM_FORMAT_HEX), "");
  // An integer of a size without a C type is written with the size of unsigned int.
  EXPECT_EQ(StrToValue("5", CONTEXT, CORE_BT_INT, 0), Bytes({5, 0, 0, 0}));
  // Because the odd size is handled as unsigned int, a negative number is refused although the
  // table still marks the type as signed.
  EXPECT_TRUE(StrToValue("-5", CONTEXT, CORE_BT_INT, 0).isEmpty());
}

TEST_F(StrConvValueTest, ParsedValues) {
  SetDecBlockSeparator(SEP_COMMA);
  // The expected bytes of the floating types are taken from these variables as they lie in the
  // host's memory.
  const float OneAndHalf = 1.5f;
  const double Tenth = 0.1;
  const double TwoAndHalfK = 2500;
  struct CASE {
    const char* sText;
    I32 BaseType;
    I32 Base;
    QByteArray Expected;
  };
  // An empty array means that the text was refused, mostly because the value does not fit: a char
  // takes -128 to 127, and 3G is above the int limit of 2147483647. Bytes come low first, so 4k,
  // which is 0x0FA0, gives A0 0F. 0x8000000000000000 is accepted for a long long as a bit pattern.
  // 1e36k fails for a float after scaling, as 1e39 is above its maximum. For a double the comma is
  // a decimal point even while it is the block separator.
  const CASE aCases[] = {
      {"300", CORE_BT_UCHAR, 0, {}},
      {"255", CORE_BT_UCHAR, 0, Bytes({0xFF})},
      {"-1", CORE_BT_INT, 0, Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
      {"2147483648", CORE_BT_INT, 0, {}},
      {"-128", CORE_BT_CHAR, 0, Bytes({0x80})},
      {"-129", CORE_BT_CHAR, 0, {}},
      {"128", CORE_BT_CHAR, 0, {}},
      {"-32768", CORE_BT_SHORT, 0, Bytes({0x00, 0x80})},
      {"32768", CORE_BT_SHORT, 0, {}},
      {"65535", CORE_BT_USHORT, 0, Bytes({0xFF, 0xFF})},
      {"65536", CORE_BT_USHORT, 0, {}},
      {"-1", CORE_BT_UINT, 0, {}},
      {"4k", CORE_BT_INT, 0, Bytes({0xA0, 0x0F, 0, 0})},
      {"1,000", CORE_BT_INT, 0, Bytes({0xE8, 0x03, 0, 0})},
      {"FF", CORE_BT_UINT, 16, Bytes({0xFF, 0, 0, 0})},
      {"b'1010", CORE_BT_UCHAR, 2, Bytes({0x0A})},
      {"0x8000000000000000", CORE_BT_LONGLONG, 0, Bytes({0, 0, 0, 0, 0, 0, 0, 0x80})},
      {"-2", CORE_BT_LONGLONG, 0, Bytes({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
      {"0x20000000", CORE_BT_POINTER, 0, Bytes({0, 0, 0, 0x20})},
      {"1", CORE_BT_BOOL, 0, Bytes({1})},
      {"2", CORE_BT_BOOL, 0, {}},
      {"1.5", CORE_BT_FLOAT, 0, QByteArray(reinterpret_cast<const char*>(&OneAndHalf), 4)},
      {"0,1", CORE_BT_DOUBLE, 0, QByteArray(reinterpret_cast<const char*>(&Tenth), 8)},
      {"1e40", CORE_BT_FLOAT, 0, {}},
      {"1e36k", CORE_BT_FLOAT, 0, {}},
      {"2.5k", CORE_BT_DOUBLE, 0, QByteArray(reinterpret_cast<const char*>(&TwoAndHalfK), 8)},
      {"3G", CORE_BT_INT, 0, {}},
      {"abc", CORE_BT_INT, 0, {}},
      {"", CORE_BT_INT, 0, {}},
  };
  for (const CASE& c : aCases) {
    // Compares hexadecimal texts so that a failure shows readable bytes.
    EXPECT_EQ(StrToValue(c.sText, CONTEXT, c.BaseType, c.Base).toHex(' '), c.Expected.toHex(' '))
        << c.sText << " as type " << c.BaseType;
  }
}

TEST_F(StrConvNumberTest, NoPluginGivesEmptyValues) {
  // The test depends on no plug-in being set, which is why the value fixture clears it in
  // TearDown. A plug-in left over would make the checks below meaningless, so the test stops here.
  ASSERT_EQ(Core::GetPluginAPI(), nullptr);
  const U8 abBytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (I32 Type = 0; Type < 16; ++Type) {
    for (I32 Format : {0, 2, 8, 10, 16}) {
      EXPECT_EQ(ValueToStr(abBytes, 0, Type, Format, 0, true, true), "")
          << "type " << Type << " format " << Format;
    }
  }
  // Integer types other than the one-byte kinds take their size from the plug-in.
  for (I32 Type : {CORE_BT_SHORT, CORE_BT_INT, CORE_BT_ULONGLONG, CORE_BT_POINTER}) {
    EXPECT_TRUE(StrToValue("1", 0, Type, 0).isEmpty()) << "type " << Type;
  }
  // A table without the entry counts as no plug-in.
  CORE_PLUGIN_API Empty = {};
  Core::SetPluginAPI(&Empty);
  CORE_BASE_TYPE_DESC Desc;
  Desc.Size = 99;
  EXPECT_EQ(Core::DescribeBaseType(0, CORE_BT_INT, &Desc), -1);
  EXPECT_EQ(Desc.Size, 0u);
  // The empty table is a local variable, so it has to be taken out before the test returns.
  Core::SetPluginAPI(nullptr);
}

} // namespace
