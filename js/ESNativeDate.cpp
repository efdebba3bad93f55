// The Date native: a time value in milliseconds from the start of Julian Day 0 in local
// time, read and written through calendar fields; no time zones (UTC methods are their local
// twins).
#include "ESNativeDate_priv.h"
#include "ESContext.h"
#include "ESNative.h"

#include <QDateTime>
#include <cmath>

namespace {

// The Date methods: id, name, declared arguments.
#define ES_DATE_METHODS(X)                                                                         \
  X(TOSTRING, 1, "toString", 0)                                                                    \
  X(TODATESTRING, 2, "toDateString", 0)                                                            \
  X(TOTIMESTRING, 3, "toTimeString", 0)                                                            \
  X(TOLOCALESTRING, 4, "toLocaleString", 0)                                                        \
  X(TOLOCALEDATESTRING, 5, "toLocaleDateString", 0)                                                \
  X(TOLOCALETIMESTRING, 6, "toLocaleTimeString", 0)                                                \
  X(VALUEOF, 7, "valueOf", 0)                                                                      \
  X(GETTIME, 8, "getTime", 0)                                                                      \
  X(GETFULLYEAR, 9, "getFullYear", 0)                                                              \
  X(GETUTCFULLYEAR, 10, "getUTCFullYear", 0)                                                       \
  X(GETMONTH, 11, "getMonth", 0)                                                                   \
  X(GETUTCMONTH, 12, "getUTCMonth", 0)                                                             \
  X(GETDATE, 13, "getDate", 0)                                                                     \
  X(GETUTCDATE, 14, "getUTCDate", 0)                                                               \
  X(GETDAY, 15, "getDay", 0)                                                                       \
  X(GETUTCDAY, 16, "getUTCDay", 0)                                                                 \
  X(GETHOURS, 17, "getHours", 0)                                                                   \
  X(GETUTCHOURS, 18, "getUTCHours", 0)                                                             \
  X(GETMINUTES, 19, "getMinutes", 0)                                                               \
  X(GETUTCMINUTES, 20, "getUTCMinutes", 0)                                                         \
  X(GETSECONDS, 21, "getSeconds", 0)                                                               \
  X(GETUTCSECONDS, 22, "getUTCSeconds", 0)                                                         \
  X(GETMILLISECONDS, 23, "getMilliseconds", 0)                                                     \
  X(GETUTCMILLISECONDS, 24, "getUTCMilliseconds", 0)                                               \
  X(GETTIMEZONEOFFSET, 25, "getTimezoneOffset", 0)                                                 \
  X(SETTIME, 26, "setTime", 1)                                                                     \
  X(SETMILLISECONDS, 27, "setMilliseconds", 1)                                                     \
  X(SETUTCMILLISECONDS, 28, "setUTCMilliseconds", 1)                                               \
  X(SETSECONDS, 29, "setSeconds", 2)                                                               \
  X(SETUTCSECONDS, 30, "setUTCSeconds", 2)                                                         \
  X(SETMINUTES, 31, "setMinutes", 2)                                                               \
  X(SETUTCMINUTES, 32, "setUTCMinutes", 3)                                                         \
  X(SETHOURS, 33, "setHours", 4)                                                                   \
  X(SETUTCHOURS, 34, "setUTCHours", 4)                                                             \
  X(SETDATE, 35, "setDate", 1)                                                                     \
  X(SETUTCDATE, 36, "setUTCDate", 1)                                                               \
  X(SETMONTH, 37, "setMonth", 2)                                                                   \
  X(SETUTCMONTH, 38, "setUTCMonth", 2)                                                             \
  X(SETFULLYEAR, 39, "setFullYear", 3)                                                             \
  X(SETUTCFULLYEAR, 40, "setUTCFullYear", 3)                                                       \
  X(TOUTCSTRING, 41, "toUTCString", 0)

// Ids and table rows both expand from ES_DATE_METHODS, so they cannot drift apart. The numbers
// matter beyond being unique: call picks text, reading or setting by id range, and read and set
// find a UTC twin by parity, so a new method must keep these ranges and pairs intact.
enum DATE_ID : I32 {
  DATE_CTOR = 0,
#define ES_DATE_ENUM(id, num, name, argc) DATE_##id = num,
  ES_DATE_METHODS(ES_DATE_ENUM)
#undef ES_DATE_ENUM
};

// The constructor has no row here; defineBuiltins defines it separately with id 0.
const ES_NATIVE_ROW kDateMethods[] = {
#define ES_DATE_ROW(id, num, name, argc) {num, name, argc},
    ES_DATE_METHODS(ES_DATE_ROW)
#undef ES_DATE_ROW
};

// Doubles, because a day count times this factor soon exceeds 32 bits: day 2451545 is already
// about 2.1e14 ms.
constexpr double kMsPerDay = 86400000;
constexpr double kMsPerHour = 3600000;
constexpr double kMsPerMinute = 60000;
constexpr double kMsPerSecond = 1000;
// Equals 1e8 days of 86400000 ms, counted here from Julian Day 0.
constexpr double kMaxTime = 8.64e15;

// The calendar date-time of a valid time value.
struct DATETIME {
  // construct fills this struct by position, so the order of the members matters.
  double jdn;       // Julian Day Number of the date
  ES_CALDATE date;  // its calendar fields
  int hour, minute; // fields of the time of day
  int second, ms;   // fields of the time of day
};

// NaN, infinite and negative time values have no calendar fields.
bool valid(double t) {
  return std::isfinite(t) && t >= 0;
}

// Needs a t that passed valid. Example: 90061001 is day 1 with 3661001 ms left, which gives 1 h, 1
// min, 1 s and 1 ms. A fraction of a millisecond is dropped by the integer conversion.
DATETIME fields(double t) {
  DATETIME f;
  f.jdn = std::floor(t / kMsPerDay);
  f.date = ES_JdnToDate(f.jdn);
  I64 ms = I64(std::fmod(t, kMsPerDay));
  f.hour = int((ms / 3600000) % 24);
  f.minute = int((ms / 60000) % 60);
  f.second = int((ms / 1000) % 60);
  f.ms = int(ms % 1000);
  return f;
}

// The inverse of fields for whole milliseconds. The day comes from jdn alone; the calendar fields
// in date are not read, so changing them has no effect on the result.
double timeValue(const DATETIME& f) {
  return f.jdn * kMsPerDay + ((f.hour * 60.0 + f.minute) * 60 + f.second) * 1000 + f.ms;
}

// Only the upper limit is enforced here. Infinities, NaN and negative values pass through and are
// stored, and valid turns them away when the date is read. Adding 0.0 turns -0 into +0.
double timeClip(double x) {
  if (!std::isfinite(x)) return x;
  if (x > kMaxTime) return esNaN;
  return x + 0.0;
}

// Parts outside their usual range carry over: minute 90 of hour 0 gives 5400000, which is 1:30. A
// NaN part makes the whole result NaN.
double makeTime(double h, double m, double s, double ms) {
  return std::floor(h) * kMsPerHour + std::floor(m) * kMsPerMinute + std::floor(s) * kMsPerSecond +
         std::floor(ms);
}

// The Julian Day Number of a calendar date that QDate accepts, without carrying fields.
double makeDay(double y, double m, double d) {
  // m counts from 0 as in scripts, hence the + 1 below. Unlike makeTime nothing carries: month 12
  // or 30 February gives NaN.
  if (!std::isfinite(y) || !std::isfinite(m) || !std::isfinite(d)) return esNaN;
  y = std::trunc(y);
  m = std::trunc(m) + 1;
  d = std::trunc(d);
  // The range test must come before the casts, since converting a double that does not fit an int
  // is undefined behaviour.
  bool inRange = std::fabs(y) < 1e9 && m >= 1 && m <= 12 && d >= 1 && d <= 31;
  if (!inRange || !QDate::isValid(int(y), int(m), int(d))) return esNaN;
  return ES_DateToJdn(y, m, d);
}

// A date without a value counts as time 0, midnight at the start of Julian Day 0, and not as an
// invalid date.
double stored(ESContext* cx, ESObject* self) {
  const ESValue& v = self->primitiveValue;
  return v.kind() == ES_UNDEFINED ? 0 : cx->toDouble(v);
}

QDateTime toQDateTime(const DATETIME& f) {
  return QDateTime(QDate::fromJulianDay(qint64(f.jdn)), QTime(f.hour, f.minute, f.second, f.ms));
}

// Any id that is neither date-only nor time-only gets the full text, toUTCString included, since
// there are no time zones.
ESValue text(ESContext* cx, I32 id, double t) {
  if (!valid(t)) return ESValue::fromText(QStringLiteral("Invalid Date"));
  DATETIME f = fields(t);
  QString s;
  if (id == DATE_TODATESTRING || id == DATE_TOLOCALEDATESTRING)
    s = QDate::fromJulianDay(qint64(f.jdn)).toString(Qt::TextDate);
  else if (id == DATE_TOTIMESTRING || id == DATE_TOLOCALETIMESTRING)
    s = QTime(f.hour, f.minute, f.second, f.ms).toString(Qt::TextDate);
  else
    s = toQDateTime(f).toString(Qt::TextDate);
  return ESNative::text(cx, s);
}

// The reading methods; each UTC twin has the id after its local method.
double read(I32 id, double t) {
  // valueOf hands back the stored number untouched, even when it is NaN, negative or has a
  // fraction. getTime rebuilds it from the fields instead, so 1.5 reads as 1, and an invalid value
  // reads as NaN.
  if (id == DATE_VALUEOF) return t;
  if (!valid(t)) return esNaN;
  DATETIME f = fields(t);
  // Local methods have odd ids from 9 on and their UTC twins the next even one, so getUTCHours
  // (18) becomes getHours (17). The lower bound is needed: for getTime (8) the remainder is -1,
  // which is also true, and the id would drop to 7.
  if (id > DATE_GETTIME && id < DATE_GETTIMEZONEOFFSET && (id - DATE_GETFULLYEAR) % 2) id--;
  switch (id) {
  case DATE_GETTIME:
    return timeValue(f);
  case DATE_GETFULLYEAR:
    return f.date.year;
  case DATE_GETMONTH:
    // Scripts count months from 0, the calendar fields from 1; makeDay adds the 1 back.
    return f.date.month - 1;
  case DATE_GETDATE:
    return f.date.day;
  case DATE_GETDAY:
    return std::fmod(f.jdn, 7) + 1; // JDN 0 was a Monday
  case DATE_GETHOURS:
    return f.hour;
  case DATE_GETMINUTES:
    return f.minute;
  case DATE_GETSECONDS:
    return f.second;
  default: // DATE_GETMILLISECONDS
    return f.ms;
  }
}

// The setting methods from base t (recomputed, as getTime), the given argument count and
// the converted arguments.
double set(I32 id, double t, I32 given, const double* a) {
  // The same pairing as in read, starting at 27: setUTCHours (34) becomes setHours (33). setTime
  // never gets here, as call handles it.
  if (id >= DATE_SETMILLISECONDS && (id - DATE_SETMILLISECONDS) % 2) id--;
  // An invalid base makes day, inDay and every field NaN, so each setter below yields NaN whatever
  // its arguments are. Only setTime gives such a date a valid value again.
  bool ok = valid(t);
  DATETIME f = ok ? fields(t) : DATETIME{};
  double base = ok ? timeValue(f) : esNaN;
  // The time setters build a new time of day and add day; the date setters build a new day and add
  // inDay.
  double day = std::floor(base / kMsPerDay) * kMsPerDay, inDay = std::fmod(base, kMsPerDay);
  double h = ok ? f.hour : esNaN, m = ok ? f.minute : esNaN;
  double s = ok ? f.second : esNaN, ms = ok ? f.ms : esNaN;
  double y = ok ? f.date.year : esNaN, mon = ok ? f.date.month - 1 : esNaN;
  double d = ok ? f.date.day : esNaN;
  // An optional argument that was not passed keeps the current field. One that was passed is used
  // even when it converted to NaN, and then the result is NaN.
  auto opt = [&](I32 i, double field) { return given > i ? a[i] : field; };
  switch (id) {
  case DATE_SETMILLISECONDS:
    // Since day is added outside makeTime, an overflow moves the date: setHours(25) ends at 1
    // o'clock on the next day, and setSeconds(75) at 10:20:30 gives 10:21:15.
    return makeTime(h, m, s, a[0]) + day;
  case DATE_SETSECONDS:
    return makeTime(h, m, a[0], opt(1, ms)) + day;
  case DATE_SETMINUTES:
    return makeTime(h, a[0], opt(2, s), opt(1, ms)) + day;
  case DATE_SETHOURS:
    return makeTime(a[0], opt(3, m), opt(2, s), opt(1, ms)) + day;
  case DATE_SETDATE:
    // A day the month lacks is not carried: setDate(31) in April makes the date invalid.
    return makeDay(y, mon, a[0]) * kMsPerDay + inDay;
  case DATE_SETMONTH:
    return makeDay(y, a[0], opt(1, d)) * kMsPerDay + inDay;
  default: // DATE_SETFULLYEAR
    return makeDay(a[0], opt(1, mon), opt(2, d)) * kMsPerDay + inDay;
  }
}

} // namespace

// Gregorian throughout. b counts months in years that begin in March, so the leap day falls at the
// end of a year; b / 48, b / 1200 and b / 4800 then count the leap-year steps of 4, 100 and 400
// years. For 1 January 2000, b is 81598, its month 10, c is 2481941 and the result 2451545.
// Nothing is checked here; makeDay does that first.
double ES_DateToJdn(double year, double month, double day) {
  double b = 12 * year + month + 57597;
  double c = std::floor((365 * b + 2 * (b - 12 * std::floor(b / 12)) + 7) / 12);
  return c + day + std::floor(b / 48) - 32083 + std::floor(b / 4800) - std::floor(b / 1200) + 38;
}

// The inverse of ES_DateToJdn. n counts centuries (146097 days make 400 years), i the years within
// one, and j the months from March. For 2451545, n is 68, i is 99 and j is 11, which gives 2000,
// month 1, day 1.
ES_CALDATE ES_JdnToDate(double jdn) {
  double l = std::floor(jdn) + 68569;
  double n = std::floor(4 * l / 146097);
  l = l - std::floor((146097 * n + 3) / 4);
  double i = std::floor(4000 * (l + 1) / 1461001);
  l = l - std::floor(1461 * i / 4) + 31;
  double j = std::floor(80 * l / 2447);
  double day = l - std::floor(2447 * j / 80);
  // 1 for January and February, which belong to the next calendar year because the count starts in
  // March; otherwise 0.
  l = std::floor(j / 11);
  return ES_CALDATE{100 * (n - 49) + i + l, j + 2 - 12 * l, day};
}

void ESNativeDate::defineBuiltins(ESContext* cx) {
  ESObject* dp = cx->datePrototype;
  ESNative::defineConstructor(cx, this, "Date", "Date", 1, dp);
  putProperty(cx, dp, esAtomLength, ESValue::number(7));
  // Makes the prototype's own value an invalid date; left undefined, stored would read it as time
  // 0.
  dp->primitiveValue = ESValue::number(esNaN);
  ESNative::defineRows(cx, this, dp, "Date.prototype.", kDateMethods);
}

ESObject* ESNativeDate::construct(ESContext* cx, ESObject* ctor, I32 argc, ESValue*) {
  // The methods share this class with the constructor, so new on one of them arrives here too and
  // is refused.
  if (ctor->nativeId != DATE_CTOR) ESNative::refuseConstruct(cx);
  ESObject* d = cx->newObject(cx->datePrototype, this);
  if (argc > 0) return d; // arguments are not read: the value stays undefined
  // The clock is read once, so that date and time belong to the same instant even around midnight.
  QDateTime now = QDateTime::currentDateTime();
  QTime tm = now.time();
  // The calendar fields stay empty because timeValue needs only the day number.
  DATETIME f{double(now.date().toJulianDay()), {}, tm.hour(), tm.minute(), tm.second(), tm.msec()};
  d->primitiveValue = ESValue::number(timeValue(f));
  return d;
}

// The result goes back through args[0], so args must have room for one value even when argc is 0.
void ESNativeDate::call(ESContext* cx, ESObject* fn, ESObject* thisObj, I32 argc, ESValue* args) {
  // The smaller count decides which optional arguments set treats as passed.
  I32 given = std::min(argc, cx->passedArgumentCount);
  ESObject* self = ESNative::self(cx, thisObj);
  I32 id = fn->nativeId;
  // Date called without new also ends here; badCall does not return.
  if (id == DATE_CTOR || id > DATE_TOUTCSTRING) ESNative::badCall(cx);
  if (id == DATE_GETTIMEZONEOFFSET) {
    args[0] = ESValue::number(0);
    return;
  }
  // The old value is not needed, so this bypasses set and works on an invalid date too.
  if (id == DATE_SETTIME) {
    double t = timeClip(cx->toDouble(ESNative::arg(argc, args, 0)));
    self->primitiveValue = ESValue::number(t);
    args[0] = self->primitiveValue;
    return;
  }
  // Everything below reads primitiveValue as a time value, which holds only for objects of this
  // class.
  if (self->cls != this) cx->raise(ES_MSG_DATE_REQUIRED);
  double t = stored(cx, self);
  // Ids 1 to 6 and 41 give text, 7 to 24 read a number, and the rest set.
  if (id <= DATE_TOLOCALETIMESTRING || id == DATE_TOUTCSTRING) {
    args[0] = text(cx, id, t);
  } else if (id < DATE_SETTIME) {
    args[0] = ESValue::number(read(id, t));
  } else {
    // Four is the most a setter takes. Missing arguments become NaN, so a[0] is defined even for a
    // call without arguments, which then makes the date invalid.
    double a[4];
    for (I32 i = 0; i < 4; i++)
      a[i] = i < argc ? cx->toDouble(args[i]) : esNaN;
    // set works from the t read before the arguments were converted.
    self->primitiveValue = ESValue::number(timeClip(set(id, t, given, a)));
    args[0] = self->primitiveValue;
  }
}
