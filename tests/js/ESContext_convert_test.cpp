// Conversions of the context against the expected texts and, where the language agrees,
// against node in the same run; deliberate differences are rows of a checked-in file.
#include "js/ESContext.h"
#include "js/ESNative.h"

#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QStringList>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

// Drives number, text, boolean and integer conversions from one table, turning a row both into a
// call on ESContext and, where the language has a counterpart, into a script expression. The
// expressions run in a single node process and its answers are matched to rows by position, so the
// script has to print exactly one line per row. A disagreement with node passes only if the
// differences file lists it under the row's printed name with node's exact text. Separate tests
// cover wrapper objects, atoms, strict equality, bad type words and the %g form of numbers, with a
// new context for each test.
enum OP { TO_NUMBER, TO_STRING, TO_BOOLEAN, TO_UINT32, TO_INT32, TO_UINT64, TO_INTEGER };

// A non-null text decides that the row is a text input, and num is then ignored; radix matters to
// TO_STRING alone.
struct ROW {
  OP op;
  const char* text;     // a text input, or null for a number input
  double num;           // the number input
  int radix;            // toString's radix
  const char* expected; // our result as text
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Integer rows can be checked by hand as wrapping after truncation: -3000000000 + 2^32 =
// 1294967296, and -3.9 truncates to -3, giving 2^32 - 3 = 4294967293. The literal
// 9007199254740993.0 is 2^53 + 1, which a double can't hold, so the input is already
// 9007199254740992 before any conversion.
const ROW kRows[] = {
    {TO_NUMBER, "", 0, 10, "NaN"},
    {TO_NUMBER, "   ", 0, 10, "NaN"},
    {TO_NUMBER, "abc", 0, 10, "NaN"},
    {TO_NUMBER, " 42 ", 0, 10, "42"},
    {TO_NUMBER, "\t1.5\n", 0, 10, "1.5"},
    {TO_NUMBER, "-7", 0, 10, "-7"},
    {TO_NUMBER, "1e3", 0, 10, "1000"},
    {TO_NUMBER, "0x1F", 0, 10, "31"},
    {TO_NUMBER, "0X10", 0, 10, "16"},
    {TO_NUMBER, "0xFFFFFFFF", 0, 10, "4294967295"},
    {TO_NUMBER, "0x100000000", 0, 10, "NaN"},
    {TO_NUMBER, "0x", 0, 10, "NaN"},
    {TO_NUMBER, "0xg", 0, 10, "NaN"},
    {TO_NUMBER, "0x0x10", 0, 10, "16"},
    {TO_NUMBER, "0x-1", 0, 10, "NaN"},
    {TO_NUMBER, "0x 1F", 0, 10, "31"},
    {TO_NUMBER, "0x+1F", 0, 10, "31"},
    {TO_NUMBER, "Infinity", 0, 10, "NaN"},
    {TO_NUMBER, "-Infinity", 0, 10, "NaN"},
    {TO_NUMBER, "inf", 0, 10, "Infinity"},
    {TO_NUMBER, "nan", 0, 10, "NaN"},
    {TO_NUMBER, "1e400", 0, 10, "NaN"},
    {TO_NUMBER, ".5", 0, 10, "0.5"},
    {TO_NUMBER, "5.", 0, 10, "5"},
    {TO_NUMBER, "+5", 0, 10, "5"},
    {TO_NUMBER, "1,5", 0, 10, "NaN"},
    {TO_STRING, nullptr, 1.5, 10, "1.5"},
    {TO_STRING, nullptr, 0.1, 10, "0.1"},
    {TO_STRING, nullptr, 1234567.5, 10, "1.23457e+06"},
    {TO_STRING, nullptr, 255, 16, "ff"},
    {TO_STRING, nullptr, 255, 2, "11111111"},
    {TO_STRING, nullptr, 35, 36, "z"},
    {TO_STRING, nullptr, -1, 16, "ffffffffffffffff"},
    {TO_STRING, nullptr, -255, 10, "-255"},
    {TO_STRING, nullptr, -0.0, 10, "0"},
    {TO_STRING, nullptr, kNaN, 10, "NaN"},
    {TO_STRING, nullptr, kInf, 10, "Infinity"},
    {TO_STRING, nullptr, -kInf, 10, "-Infinity"},
    {TO_STRING, nullptr, 9007199254740993.0, 10, "9007199254740992"},
    {TO_STRING, nullptr, 9223372036854775808.0, 10, "9.22337e+18"},
    {TO_STRING, nullptr, -9223372036854775808.0, 16, "-9.22337e+18"},
    {TO_STRING, nullptr, 1e21, 10, "1e+21"},
    {TO_STRING, nullptr, 1.5, 16, "1.5"},
    {TO_STRING, nullptr, 255, 1, "255"},
    {TO_BOOLEAN, nullptr, kNaN, 10, "true"},
    {TO_BOOLEAN, nullptr, -0.0, 10, "false"},
    {TO_BOOLEAN, "0", 0, 10, "true"},
    {TO_BOOLEAN, "", 0, 10, "false"},
    {TO_UINT32, nullptr, -1, 10, "4294967295"},
    {TO_UINT32, nullptr, 4294967296.0, 10, "0"},
    {TO_UINT32, nullptr, -3000000000.0, 10, "1294967296"},
    {TO_UINT32, nullptr, 3.9, 10, "3"},
    {TO_UINT32, nullptr, -3.9, 10, "4294967293"},
    {TO_UINT32, nullptr, kNaN, 10, "0"},
    {TO_UINT32, nullptr, kInf, 10, "0"},
    {TO_UINT32, nullptr, 1e20, 10, "1661992960"},
    {TO_UINT32, "0x1F", 0, 10, "31"},
    {TO_INT32, nullptr, 2147483648.0, 10, "-2147483648"},
    {TO_INT32, nullptr, 4294967295.0, 10, "-1"},
    {TO_INT32, nullptr, -2147483649.0, 10, "2147483647"},
    {TO_INT32, nullptr, -kInf, 10, "0"},
    {TO_UINT64, nullptr, -1, 10, "18446744073709551615"},
    {TO_UINT64, nullptr, 18446744073709551616.0, 10, "0"},
    {TO_UINT64, nullptr, -9223372036854775808.0, 10, "9223372036854775808"},
    {TO_UINT64, nullptr, -1e19, 10, "8446744073709551616"},
    {TO_UINT64, nullptr, 1e19, 10, "10000000000000000000"},
    {TO_UINT64, nullptr, kNaN, 10, "0"},
    {TO_INTEGER, nullptr, kNaN, 10, "0"},
    {TO_INTEGER, nullptr, -2.5, 10, "-2"},
    {TO_INTEGER, nullptr, 2.5, 10, "2"},
    {TO_INTEGER, nullptr, -kInf, 10, "-Infinity"},
};

// A number as text on both sides: integers in full, other numbers in the shortest form.
QString canonical(double d) {
  if (std::isnan(d)) return QStringLiteral("NaN");
  if (std::isinf(d)) return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  // The range test has to come before the cast, since converting a double outside the 64-bit range
  // to qlonglong is undefined. The bound is 2^63 and is excluded, so -2^63 also takes the shortest
  // form. Negative zero passes through here and comes out as "0", as BigInt makes it on the node
  // side.
  if (d == std::trunc(d) && std::fabs(d) < 9223372036854775808.0)
    return QString::number(qlonglong(d));
  return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// Counterpart of canonical() inside the script. BigInt throws on a fraction or a non-finite
// number, so both are sorted out before it is called.
const char kNodeHelpers[] =
    "const canon = (x) => Number.isNaN(x) ? 'NaN' : !Number.isFinite(x) ? String(x)"
    " : Number.isInteger(x) ? BigInt(x).toString() : String(x);\n";

QString jsNumber(double d) {
  if (std::isnan(d)) return QStringLiteral("NaN");
  if (std::isinf(d)) return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  // Negative zero compares equal to 0, so only signbit can tell it apart; the sign is kept so that
  // node converts the same input and the row's name shows it.
  if (d == 0 && std::signbit(d)) return QStringLiteral("-0");
  // The shortest form reads back as the same double, so node starts from exactly the value in the
  // row.
  return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

QString jsText(const char* t) {
  QString s = QString::fromUtf8(t);
  // Backslashes go first; done later, this step would double the ones that the other replacements
  // add.
  s.replace(QLatin1String("\\"), QLatin1String("\\\\"));
  s.replace(QLatin1String("'"), QLatin1String("\\'"));
  s.replace(QLatin1String("\n"), QLatin1String("\\n"));
  // The escapes also serve rowName(): a raw tab or newline in a name could never match a key in
  // the differences file, which is split on both.
  s.replace(QLatin1String("\t"), QLatin1String("\\t"));
  return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// The row's input as a script expression.
QString jsInput(const ROW& r) {
  return r.text ? jsText(r.text) : jsNumber(r.num);
}

// The same conversion in the language, or empty where it has none.
QString nodeExpr(const ROW& r) {
  QString x = jsInput(r);
  switch (r.op) {
  case TO_NUMBER:
    return QStringLiteral("canon(Number(%1))").arg(x);
  case TO_STRING:
    // The language throws a RangeError for a radix outside 2 to 36, so such a row, for example 255
    // with radix 1, is held only against its expected text.
    if (r.radix < 2 || r.radix > 36) return QString();
    // The parentheses in the second form are needed because a literal such as 255.toString(16) is
    // a syntax error.
    return r.radix == 10 ? QStringLiteral("String(%1)").arg(x)
                         : QStringLiteral("(%1).toString(%2)").arg(x).arg(r.radix);
  case TO_BOOLEAN:
    return QStringLiteral("String(Boolean(%1))").arg(x);
  case TO_UINT32:
    return QStringLiteral("String(%1 >>> 0)").arg(x);
  case TO_INT32:
    return QStringLiteral("String(%1 | 0)").arg(x);
  case TO_UINT64:
    // BigInt accepts only whole finite numbers, hence the isFinite test and the truncation.
    // asUintN then wraps modulo 2^64: -1 becomes 18446744073709551615. The isFinite test is false
    // for a string, so this form suits number inputs only.
    return QStringLiteral("(Number.isFinite(%1) ? BigInt.asUintN(64, BigInt(Math.trunc(%1)))"
                          ".toString() : '0')")
        .arg(x);
  case TO_INTEGER:
    return QStringLiteral("canon(Math.trunc(%1))").arg(x);
  }
  return QString();
}

// Builds the key used in the differences file and in failure messages, so a change of format here
// orphans the entries already listed. The row {TO_STRING, nullptr, 255, 16} is named toString(255,
// 16); radix 10 is left out.
QString rowName(const ROW& r) {
  // Indexed by the OP value, so the order must follow the enum.
  static const char* const kOps[] = {"toNumber", "toString", "toBoolean", "toUint32",
                                     "toInt32",  "toUint64", "toInteger"};
  QString name = QString::fromLatin1(kOps[r.op]) + QLatin1Char('(') + jsInput(r);
  if (r.op == TO_STRING && r.radix != 10) name += QStringLiteral(", %1").arg(r.radix);
  return name + QLatin1Char(')');
}

// Runs the engine's side of a row and returns it as text comparable with node's line. toNumber
// works in place, so its result is read back from v, while the other conversions return theirs.
QString ours(ESContext* cx, const ROW& r) {
  ESValue v = r.text ? ESValue::fromText(QString::fromUtf8(r.text)) : ESValue::number(r.num);
  switch (r.op) {
  case TO_NUMBER:
    cx->toNumber(&v);
    return canonical(v.num);
  case TO_STRING:
    return cx->toString(v, r.radix);
  case TO_BOOLEAN:
    return ESValue::toBoolean(v) ? QStringLiteral("true") : QStringLiteral("false");
  case TO_UINT32:
    return QString::number(cx->toUint32(v));
  case TO_INT32:
    return QString::number(cx->toInt32(v));
  case TO_UINT64:
    return QString::number(cx->toUint64(v));
  case TO_INTEGER:
    return canonical(cx->toInteger(v));
  }
  return QString();
}

// Runs every expression in one node process; one output line per expression.
QStringList runNode(const QStringList& exprs) {
  QString script = QString::fromLatin1(kNodeHelpers);
  // The try block limits a throwing expression to its own line, "throws". A syntax error isn't
  // contained this way: node would reject the whole script and print no answers. An empty
  // expression still prints an empty line, which keeps later answers at their row's index.
  for (const QString& e : exprs)
    script += QStringLiteral("try { console.log(%1); } catch (e) { console.log('throws'); }\n")
                  .arg(e.isEmpty() ? QStringLiteral("''") : e);
  QProcess node;
  // The "-" argument makes node read the script from standard input.
  node.start(QStringLiteral("node"), {QStringLiteral("-")});
  if (!node.waitForStarted(30000)) return {};
  node.write(script.toUtf8());
  // Node needs the end of input before it runs the script; without this close the wait below would
  // last its full 60 seconds.
  node.closeWriteChannel();
  // The result isn't tested here: a timeout or an early exit leaves too few lines, and the
  // caller's count check reports that.
  node.waitForFinished(60000);
  QStringList lines = QString::fromUtf8(node.readAllStandardOutput()).split(QLatin1Char('\n'));
  // Drops just the piece after the final newline. An empty answer from the last row would still be
  // kept, because it has a newline of its own.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// Rows whose results differ from node on purpose: name -> node's text.
std::map<QString, QString> readDifferences() {
  std::map<QString, QString> diffs;
  // QStringLiteral needs a string literal at compile time, so the build must define
  // JS_CONVERT_DIFFERENCES as a quoted path.
  QFile f(QStringLiteral(JS_CONVERT_DIFFERENCES));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << JS_CONVERT_DIFFERENCES;
  for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    QStringList cols = line.split(QLatin1Char('\t'));
    EXPECT_EQ(cols.size(), 3) << "row, node's text, reason: " << line.toStdString();
    // A line without a reason has already failed the check above but is still stored, so it
    // doesn't cause a second failure as an unlisted difference. If a name occurs twice, the later
    // line wins.
    if (cols.size() >= 2) diffs[cols[0]] = cols[1];
  }
  return diffs;
}

class JsConvert : public testing::Test {
protected:
  // The test framework builds a new fixture for each test, so changes one test makes to its
  // context don't reach the next.
  void SetUp() override { m_cx.reset(ESContext::init()); }
  std::unique_ptr<ESContext> m_cx;
};

TEST_F(JsConvert, TableAgainstExpectedAndNode) {
  QStringList exprs;
  for (const ROW& r : kRows)
    exprs << nodeExpr(r);
  QStringList node = runNode(exprs);
  // Has to stop the test, since the loop indexes node's answers by row number.
  ASSERT_EQ(node.size(), exprs.size()) << "node did not answer every row (is nodejs installed?)";
  std::map<QString, QString> diffs = readDifferences();
  std::map<QString, QString> unused = diffs;
  for (size_t i = 0; i < std::size(kRows); i++) {
    const ROW& r = kRows[i];
    QString name = rowName(r);
    QString got = ours(m_cx.get(), r);
    EXPECT_EQ(got.toStdString(), r.expected) << name.toStdString();
    // Rows without a node expression leave before the erase below, so a differences entry for one
    // of them is reported as belonging to no row.
    if (exprs[int(i)].isEmpty()) continue;
    auto d = diffs.find(name);
    // The list must stay exact in both directions. For toNumber('') the engine gives NaN and node
    // gives 0, so an entry with the text 0 is required; were the two to agree, that same entry
    // would fail here.
    if (got == node[int(i)]) {
      EXPECT_TRUE(d == diffs.end()) << name.toStdString() << " agrees with node now";
    } else {
      // Comparing with the listed text as well means that a changed answer from node fails too,
      // even though the row is known to differ.
      EXPECT_TRUE(d != diffs.end() && d->second == node[int(i)])
          << name.toStdString() << ": ours " << got.toStdString() << ", node "
          << node[int(i)].toStdString();
    }
    unused.erase(name);
  }
  for (const auto& u : unused)
    ADD_FAILURE() << "difference of no row: " << u.first.toStdString();
}

// Texts and objects go through the same conversions: the global object and wrapper objects.
TEST_F(JsConvert, ObjectsAndAtoms) {
  ESContext* cx = m_cx.get();
  ESValue g = ESValue::object(cx->globalObject);
  EXPECT_EQ(cx->toString(g), QStringLiteral("[object global]"));
  // Converts in place: g held the object and holds its text afterwards, which the kind check
  // confirms.
  cx->toPrimitive(&g, ES_HINT_NUMBER);
  EXPECT_EQ(g.kind(), U32(ES_STRING));
  // The object becomes the text "[object global]" on the way to a number, and that text isn't
  // numeric.
  EXPECT_TRUE(std::isnan(cx->toDouble(ESValue::object(cx->globalObject))));
  EXPECT_EQ(cx->toAtom(ESValue::number(42)), ESAtom::indexAtom(42));
  EXPECT_EQ(cx->toAtom(ESValue::number(100)), ESAtom::Intern(QStringLiteral("100")));
  EXPECT_EQ(cx->toAtom(cx->newString(QStringLiteral("abc"))), ESAtom::Intern("abc"));
  EXPECT_EQ(cx->toAtom(ESValue::number(1.5)), ESAtom::Intern(QStringLiteral("1.5")));

  ESValue b = esFalse;
  cx->toObject(&b);
  // Stops the test here because the following lines dereference b.obj.
  ASSERT_TRUE(b.isObject());
  EXPECT_EQ(b.obj->cls, cx->booleanClass);
  EXPECT_EQ(b.obj->prototype, cx->booleanPrototype);
  EXPECT_TRUE(cx->strictEquals(b.obj->primitiveValue, esFalse));
  ESValue s = cx->newString(QStringLiteral("t"));
  cx->toObject(&s);
  EXPECT_EQ(s.obj->cls, cx->stringClass);
  // A made text is wrapped as it is: a method call on it interns nothing.
  EXPECT_EQ(s.obj->primitiveValue.kind(), U32(ES_STRING));
  EXPECT_EQ(ESValue::toQString(s.obj->primitiveValue), QStringLiteral("t"));
  ESValue n = ESValue::number(2);
  cx->toObject(&n);
  EXPECT_EQ(n.obj->cls, cx->numberClass);
  EXPECT_EQ(cx->toDouble(n.obj->primitiveValue), 2);
}

TEST_F(JsConvert, StrictEquals) {
  ESContext* cx = m_cx.get();
  // Kept in a variable so that one row can compare the object with itself; objects are equal by
  // identity, and the global object is a different one.
  ESValue o = ESValue::object(cx->objectPrototype);
  struct {
    ESValue a, b;
    bool equal;
  } rows[] = {
      {esUndefined, esUndefined, true},
      {esNull, esNull, true},
      {esUndefined, esNull, false},
      {ESValue::number(0), ESValue::number(-0.0), true},
      {ESValue::number(kNaN), ESValue::number(kNaN), false},
      {ESValue::number(1), esTrue, false},
      {esTrue, esTrue, true},
      {cx->newString(QStringLiteral("a")), ESValue::fromText(QStringLiteral("a")), true},
      {ESValue::fromText(QStringLiteral("a")), ESValue::fromText(QStringLiteral("b")), false},
      {o, o, true},
      {o, ESValue::object(cx->globalObject), false},
  };
  for (const auto& r : rows)
    EXPECT_EQ(cx->strictEquals(r.a, r.b), r.equal) << cx->toString(r.a).toStdString();
}

// A bad type word is a fault of the engine with its own text, never a crash.
TEST_F(JsConvert, BadTypeIsFatal) {
  ESContext* cx = m_cx.get();
  ESValue bad = esUndefined;
  bad.type = 6;
  // Returns the fatal error's message, or an empty text if nothing was thrown, which then fails
  // the comparison. An exception of another type passes through and fails the test.
  auto fatal = [](auto fn) -> QString {
    try {
      fn();
    } catch (const ESFatalError& e) {
      return e.message();
    }
    return QString();
  };
  EXPECT_EQ(fatal([&] { ESValue::toBoolean(bad); }), "bad type in toBoolean");
  EXPECT_EQ(fatal([&] {
              // toObject takes a pointer and converts in place, so it gets a copy and bad stays
              // intact for the checks after it.
              ESValue v = bad;
              cx->toObject(&v);
            }),
            "unknown type in toObject");
  EXPECT_EQ(fatal([&] { cx->toDouble(bad); }), "bad type in toNumber");
  EXPECT_EQ(fatal([&] { cx->toString(bad); }), "unknown type in toString");
  // The message names toNumber because the integer conversion goes through the number step first.
  EXPECT_EQ(fatal([&] { cx->toUint32(bad); }), "bad type in toNumber");
  // The low half is 3 and the high half is all ones, so a test of the full 64-bit word would
  // report a bad type instead of returning 0.
  bad.type = 0xFFFFFFFF00000003ull; // only the low 32 bits are tested
  EXPECT_EQ(cx->toDouble(bad), 0);
  // Strict equality reports a bad type differently from the conversions above: it throws an
  // ESException whose value is a TypeError object.
  bad.type = 8;
  try {
    cx->strictEquals(bad, bad);
    ADD_FAILURE() << "no error";
  } catch (const ESException& e) {
    ESObject* err = ESValue::getObject(e.value());
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->prototype, cx->typeErrorClass->prototypeObject);
  }
}

} // namespace

namespace {

// Fractions and integers beyond 64 bits are written as the C library's %g writes them, save
// for ties: Qt's conversion (which no process locale changes) rounds a tie away from zero where
// the C library rounds it to even.
TEST(JsConvertFormat, MatchesPrintfG) {
  std::unique_ptr<ESContext> cx(ESContext::init());
  // The values are fractions or integers of magnitude 2^63 and above, the ones written in %g form;
  // smaller integers are printed in full and don't belong here.
  const double values[] = {1.5,    0.1,    -2.75,        1234567.5,     999999.5, 1e-5,
                           3.3e-7, 0.0001, 1.0 / 3,      -1e-300,       1e300,    9.3e18,
                           -1e19,  1e21,   2.5e15 + 0.5, 6.02214076e23, 123456.5, -0.1234565};
  const struct {
    double value;
    const char* ours; // where the C library writes otherwise
  } ties[] = {{123456.5, "123457"}};
  // 123456.5 is exactly halfway at six digits, so %g gives the even 123456 and the engine 123457.
  // 999999.5 is a tie as well but needs no entry, since both rules round it up to 1e+06.
  for (double d : values) {
    char buf[64];
    snprintf(buf, sizeof(buf), "%g", d);
    std::string expected = buf;
    for (const auto& t : ties) {
      if (t.value == d) expected = t.ours;
    }
    EXPECT_EQ(cx->toString(ESValue::number(d)).toStdString(), expected) << buf;
    // Radix 16 must change nothing for these values, as the radix applies only to integers that
    // fit 64 bits.
    EXPECT_EQ(cx->toString(ESValue::number(d), 16).toStdString(), expected) << buf;
  }
}

} // namespace
