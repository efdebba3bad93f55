// The Julian-day conversions of the Date native, for white-box tests.
#pragma once

// A calendar date of the proleptic Gregorian calendar, astronomical year numbering (year 0
// is 1 BC).
struct ES_CALDATE {
  double year;  // astronomical year
  double month; // 1 to 12
  double day;   // 1 to 31
};

// The Julian Day Number of a calendar date.
double ES_DateToJdn(double year, double month, double day);
// The calendar date of a Julian Day Number (fraction dropped).
ES_CALDATE ES_JdnToDate(double jdn);
