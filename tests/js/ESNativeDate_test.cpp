// The Date native: its Julian-day conversions against QDate, and its edge cases.
#include "js/ESNativeDate_priv.h"
#include "js_rows.h"

#include <QDate>

namespace {

// QDate counts no year 0: its year -1 is the astronomical year 0.
int qtYear(double astronomical) {
  // Astronomical year 0 becomes -1 and -4713 becomes -4714, while 1 and later stay as they are, so
  // the year 0, which QDate treats as invalid, is never returned.
  return astronomical <= 0 ? int(astronomical) - 1 : int(astronomical);
}

} // namespace

// First walks day by day from 1600 through 2400, which covers leap centuries (1600, 2000, 2400) as
// well as century years without a leap day (1700, 1800, 1900, 2100 and so on), then checks a few
// dates far outside that span.
TEST(JsNativeDate, JulianDaysAgreeWithQDate) {
  const QDate last(2400, 12, 31);
  for (QDate d(1600, 1, 1); d <= last; d = d.addDays(1)) {
    double jdn = ES_DateToJdn(d.year(), d.month(), d.day());
    // ASSERT stops at the first wrong day; with EXPECT a single error in the formula could report
    // hundreds of thousands of failures.
    ASSERT_EQ(jdn, double(d.toJulianDay())) << d.toString(Qt::ISODate).toStdString();
    ES_CALDATE back = ES_JdnToDate(double(d.toJulianDay()));
    QDate q = QDate::fromJulianDay(d.toJulianDay());
    ASSERT_EQ(back.year, q.year());
    ASSERT_EQ(back.month, q.month());
    ASSERT_EQ(back.day, q.day());
  }
  const struct {
    double year, month, day; // astronomical calendar date
    // Counted in milliseconds from Julian day 0, not from 1970: 1970-01-01 is day 2440588, and
    // 2440588 * 86400000 gives the 210866803200000 of its row.
    double time;             // time value of its local midnight
  } far[] = {
      {-4713, 11, 24, 0},
      {1970, 1, 1, 210866803200000},
      {2000, 1, 1, 211813488000000},
      {9999, 12, 31, 86400000.0 * 5373484},
      {0, 3, 1, 86400000.0 * 1721120},
      {-1, 12, 31, 86400000.0 * 1721059},
  };
  for (const auto& f : far) {
    SCOPED_TRACE(f.year);
    double jdn = ES_DateToJdn(f.year, f.month, f.day);
    // Exact comparison of doubles works here because the products are whole numbers below 2^53;
    // the largest, for the year 9999, is about 4.6e14.
    EXPECT_EQ(jdn * 86400000, f.time);
    EXPECT_EQ(jdn, double(QDate(qtYear(f.year), int(f.month), int(f.day)).toJulianDay()));
    ES_CALDATE back = ES_JdnToDate(jdn);
    EXPECT_EQ(back.year, f.year);
    EXPECT_EQ(back.month, f.month);
    EXPECT_EQ(back.day, f.day);
  }
}

TEST(JsNativeDate, EdgeCases) {
  // Each row holds a script and its expected outcome: a type word or "throw", a tab, then the
  // text. The base 211813488000000 is midnight of Saturday 1 January 2000. Script months count
  // from 0, unlike those of the conversion functions, and getDay gives 7 for Sunday, as the row
  // one day after the base shows. An impossible calendar date such as 31 April gives NaN instead
  // of rolling over, whereas 1500 milliseconds carry into 1 second and 500. In the toString rows
  // 3723004 ms is 1 h 2 min 3 s and 4 ms.
  const JS_ROW rows[] = {
      {"(new Date(2020, 1)).valueOf()", "number\t0"},
      {"(new Date('x')).getTime()", "number\t0"},
      {"var d = new Date(1); d.getFullYear() + '/' + d.getMonth() + '/' + d.getDate()",
       "string\t-4713/10/24"},
      {"var d = new Date(1); d.setTime(210866803200000); d.getFullYear() + '/' + d.getMonth() +"
       " '/' + d.getDate() + ' ' + d.getDay()",
       "string\t1970/0/1 4"},
      {"var d = new Date(1); d.setTime(211813574400000); d.getDay()", "number\t7"},
      {"var d = new Date(1); d.setTime(211813660800000); d.getDay()", "number\t1"},
      {"var o = {}; o.z = Date.prototype.getTimezoneOffset; o.z()", "number\t0"},
      {"var d = new Date(1); d.setTime(211813488000000 + 5 * 3600000);"
       " d.getUTCHours() + ':' + d.getHours()",
       "string\t5:5"},
      {"var d = new Date(1); d.setTime(210866803200000.5); d.valueOf()",
       "number\t210866803200000.5"},
      {"var d = new Date(1); d.setTime(210866803200000.5); d.getTime()", "number\t210866803200000"},
      {"var d = new Date(1); d.setTime(9e15)", "number\tNaN"},
      {"var d = new Date(1); d.setTime(Infinity); d.valueOf()", "number\tInfinity"},
      {"var d = new Date(1); d.setTime(-0); 1 / d.valueOf()", "number\tInfinity"},
      {"var o = {}; o.s = Date.prototype.setTime; o.s(5); o.v = Date.prototype.valueOf; o.v()",
       "throw\tTypeError: Date object required"},
      {"var o = {}; o.g = Date.prototype.getTime; o.g()", "throw\tTypeError: Date object required"},
      {"var d = new Date(1); d.setTime(211813488000000); d.setMonth(3); d.setDate(31)",
       "number\tNaN"},
      {"var d = new Date(1); d.setTime(211813488000000 + 7 * 3600000); d.setMonth(3);"
       " d.setDate(15); d.getFullYear() + '/' + d.getMonth() + '/' + d.getDate() + ' ' +"
       " d.getHours()",
       "string\t2000/3/15 7"},
      {"var d = new Date(1); d.setTime(211813488000000); d.setMilliseconds(1500);"
       " d.getSeconds() + ':' + d.getMilliseconds()",
       "string\t1:500"},
      {"var d = new Date(1); d.setTime(211813488000000 + 7); d.setSeconds(5);"
       " d.getSeconds() + ':' + d.getMilliseconds()",
       "string\t5:7"},
      {"var d = new Date(1); d.setTime(211813488000000 + 7); d.setSeconds(5, 9);"
       " d.getMilliseconds()",
       "number\t9"},
      {"var d = new Date(1); d.setTime(211813488000000); d.setHours(1, 2, 3, 4);"
       " d.getHours() + ':' + d.getMinutes() + ':' + d.getSeconds() + ':' + d.getMilliseconds()",
       "string\t1:4:3:2"},
      {"var d = new Date(1); d.setTime(211813488000000); d.setFullYear(2001, 13)", "number\tNaN"},
      {"var d = new Date(1); d.setTime(211813488000000); d.setUTCFullYear(2004, 1, 29);"
       " d.getMonth() + '/' + d.getDate()",
       "string\t1/29"},
      {"var d = new Date(1); d.setTime(211813488000000); d.setFullYear(NaN)", "number\tNaN"},
      {"var d = new Date(1); d.setTime(NaN); d.getFullYear()", "number\tNaN"},
      {"var d = new Date(1); d.setTime(-1); d.toString()", "string\tInvalid Date"},
      {"var d = new Date(1); d.setTime(211813488000000 + 3723004); d.toString()",
       "string\tSat Jan 1 01:02:03 2000"},
      {"var d = new Date(1); d.setTime(211813488000000); d.toDateString()",
       "string\tSat Jan 1 2000"},
      {"var d = new Date(1); d.setTime(211813488000000 + 3723004); d.toTimeString()",
       "string\t01:02:03"},
      {"Date(1)", "throw\tError: bad signature in builtin call"},
      {"new Date.prototype.getDay()", "throw\tTypeError: new must be given a constructor object"},
      {"Date.prototype.length + ':' + Date.prototype.valueOf()", "string\t7:NaN"},
      {"(new Date()).getTime() > 210866803200000 + 50 * 365 * 86400000", "boolean\ttrue"},
  };
  // The last row depends on the host's clock: 50 * 365 days after 1970-01-01 is 20 December 2019,
  // so it holds only where the clock is set later than that.
  JS_CheckRows(rows);
}
