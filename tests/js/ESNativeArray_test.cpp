// The Array native through whole programs, and its loops over huge lengths.
#include "js_rows.h"

#include <functional>
#include <vector>

TEST(JsNativeArray, EdgeCases) {
  const JS_ROW rows[] = {
      {"var a = Array(3); a.length + ':' + a.join() + ':' + a.toString()",
       "string\t3::undefined,undefined,undefined"},
      {"Array(-1)", "throw\tRangeError: bad length in array constructor"},
      {"Array(1.5)", "throw\tRangeError: bad length in array constructor"},
      {"Array(NaN)", "throw\tRangeError: bad length in array constructor"},
      {"Array(4294967296)", "throw\tRangeError: bad length in array constructor"},
      {"var a = Array('3'); a.length + ':' + typeof a[0]", "string\t1:string"},
      {"Array(4294967295).length", "number\t4294967295"},
      {"(new Array(2, 3)).length + Array().length", "number\t2"},
      {"var a = []; a[5] = 1; a.length", "number\t6"},
      {"var a = []; a['05'] = 1; a['-1'] = 1; a['5.0'] = 1; a['2147483647'] = 1; a.length",
       "number\t0"},
      {"var a = []; a['2147483646'] = 1; a.length", "number\t2147483647"},
      {"var a = [1, 2, 3]; a.length = 1; a[2] + ':' + a.length + ':' + a.join()", "string\t3:1:1"},
      {"var a = []; a.length = -1; a.length", "number\t4294967295"},
      {"var a = []; a.length = 2.7; a.length", "number\t2"},
      {"[undefined, 1].join()", "string\t,1"},
      {"[1, undefined].join()", "string\t1"},
      {"[1, null, 2].join('-')", "string\t1-2"},
      {"[1, null, undefined].toString()", "string\t1,,undefined"},
      {"[].join()", "string\t"},
      {"[1, 2].join(undefined)", "string\t1,2"},
      {"var o = {}; o.t = [].toString; o.t()",
       "throw\tTypeError: Array.prototype.toString requires an array"},
      {"var o = {}; o.t = [].toLocaleString; o.t()",
       "throw\tTypeError: Array.prototype.toString requires an array"},
      {"var c = [1].concat([2, undefined, 3], 4); c.length + ':' + c.join()", "string\t4:1,2,3,4"},
      {"var o = {}; o.c = [].concat; var c = o.c(1); c.length + ':' + typeof c[0]",
       "string\t2:object"},
      {"[1].concat(undefined).length", "number\t2"},
      {"var a = [1]; a.push(2, 3) + ':' + a.join()", "string\t3:1,2,3"},
      {"var a = []; typeof a.pop() + a.length", "string\tundefined0"},
      {"var a = []; typeof a.shift() + a.length", "string\tundefined0"},
      {"var a = [1, 2, 3]; a.pop() + ':' + a.length + ':' + a.hasOwnProperty(2)",
       "string\t3:2:false"},
      {"var a = [1, 2, 3]; a.shift() + ':' + a.join() + ':' + a.length", "string\t1:2,3:2"},
      {"var a = [1, , 3]; a.shift(); a.hasOwnProperty(0) + ':' + typeof a[0]",
       "string\ttrue:undefined"},
      {"[1, 2, 3].reverse().join()", "string\t3,2,1"},
      {"var a = [1, , null, 4]; a.reverse(); a.hasOwnProperty(2) + ':' + a.join()",
       "string\tfalse:4,1"},
      {"var a = [1, , null, 4]; a.reverse(); a[1] == null", "boolean\ttrue"},
      {"[1, 2, 3].slice(-2).join()", "string\t2,3"},
      {"[1, 2, 3].slice(1, -1).join()", "string\t2"},
      {"var a = []; a[5] = 1; a.slice(1, 4).length", "number\t0"},
      {"var a = [1]; a[3] = 4; var s = a.slice(0); s.length + ':' + s.hasOwnProperty(1)",
       "string\t4:false"},
      {"[1, 2, 3].slice(5).length + [1, 2, 3].slice(0, 10).length", "number\t3"},
      {"[10, 9, 1].sort().join()", "string\t1,10,9"},
      {"[10, 9, 1].sort(function (a, b) { return a - b; }).join()", "string\t1,9,10"},
      {"var a = [null, 'b', 'a'].sort(); a[0] + a[1] + a[2]", "string\tabnull"},
      {"var a = [undefined, 3, undefined, 1]; a.sort(); a[0] + ',' + a[1] + ',' + a.length",
       "string\t1,3,4"},
      {"var a = [undefined, 3, undefined, 1]; a.sort(); a.hasOwnProperty(3)", "boolean\tfalse"},
      {"[3, 1].sort(5)", "throw\tError: Array.prototype.sort argument is not a function"},
      {"[3, 1].sort({})", "throw\tError: Array.prototype.sort argument is not a function"},
      {"[5, 4].sort(function (x, y) { return x.y.z; })",
       "throw\tTypeError: can't convert undefined to an object"},
      {"var a = []; for (var i = 0; i < 100; i++) a[i] = (i * 37) % 100;"
       "a.sort(function (x, y) { return x - y; }); var ok = true;"
       "for (i = 0; i < 100; i++) if (a[i] != i) ok = false; ok",
       "boolean\ttrue"},
      {"[2, 1].sort(function () { return NaN; }).join()", "string\t1,2"},
      {"new [].join()", "throw\tTypeError: new must be given a constructor object"},
      {"(new Array(3)).length", "number\t3"},
      {"Array.prototype.length + ':' + Array.length", "string\t0:0"},
  };
  JS_CheckRows(rows);
}

// The sort is a stable merge sort: equal elements keep their order, it compares at most
// n (log2 n + 1) times (once per pair of halves already in order), an exception of the compare
// function or the context's limit leaves the array as it was, and the tail of undefined and
// missing elements keeps what stood there when it was undefined or missing.
TEST(JsNativeArray, SortIsStableAndNLogN) {
  const JS_ROW rows[] = {
      {"var n = 0, a = []; for (var i = 0; i < 16384; i++) a[i] = (i * 40503) % 16384;"
       "a.sort(function (x, y) { n++; return x - y; }); var ok = n <= 16384 * 15;"
       "for (i = 0; i < 16384; i++) if (a[i] != i) ok = false; ok",
       "boolean\ttrue"},
      {"var n = 0, a = []; for (var i = 0; i < 1000; i++) a[i] = i;"
       "a.sort(function (x, y) { n++; return x - y; }); n",
       "number\t999"},
      {"var a = [3, 1, 2], n = 0; a.sort(function (x, y) { if (++n == 2) return x.y.z; return x - "
       "y; })",
       "throw\tTypeError: can't convert undefined to an object"},
      {"var a = [1, , undefined, 0, undefined]; a.sort();"
       "a.join() + ':' + a.hasOwnProperty(2) + a.hasOwnProperty(3) + a.hasOwnProperty(4)",
       "string\t0,1:truefalsetrue"},
  };
  JS_CheckRows(rows);
  auto elements = [](ESContext* cx) {
    ESValue v;
    cx->lookupName(ESAtom::Intern(QStringLiteral("a")), &v);
    QString out;
    for (U32 k = 0; k < 3000; k++)
      out += cx->toString(cx->getIndex(ESValue::getObject(v), k)) + ',';
    return out;
  };
  // The array as it stood when the compare function left the sort.
  std::unique_ptr<ESContext> cx(ESContext::init());
  cx->eval(QString(),
           QStringLiteral("var a = [3, 1, 2], n = 0;"
                          "a.sort(function (x, y) { if (++n == 2) return x.y.z; return x - y; })"));
  EXPECT_EQ(JS_Describe(cx.get(), cx->eval(QString(), QStringLiteral("a.join()")), true),
            "string\t3,1,2");
  // A sort the limit stops keeps every element where it was.
  const QString Fill =
      QStringLiteral("var a = []; for (var i = 0; i < 3000; i++) a[i] = (i * 7) % 3000;");
  cx->eval(QString(), Fill);
  std::unique_ptr<ESContext> limited(ESContext::init(new CLimitedContext(100000)));
  limited->eval(QString(), Fill + "a.sort(function (x, y) { return x - y; })");
  EXPECT_FALSE(limited->shouldContinue());
  EXPECT_EQ(elements(limited.get()), elements(cx.get()));
}

namespace {

// A top-down merge sort of numbers written the plain way (both halves merged into a buffer of
// their length, no merge when the halves are already in order): the order in which the
// engine's sort must call its compare function, and the result. compare gets the call's
// number from 0.
struct MERGE_MODEL {
  std::function<double(double, double, int)> compare;
  QString calls; // "x,y;" for each call
  int n = 0;     // calls made

  bool after(double x, double y) {
    calls += QString::number(x) + ',' + QString::number(y) + ';';
    double r = compare(x, y, n++);
    return r > 0 || std::isnan(r);
  }
  void sort(std::vector<double>& a, size_t lo, size_t hi) {
    if (hi - lo < 2) return;
    size_t mid = lo + (hi - lo) / 2;
    sort(a, lo, mid);
    sort(a, mid, hi);
    if (!after(a[mid - 1], a[mid])) return;
    std::vector<double> out;
    size_t i = lo, j = mid;
    while (i < mid && j < hi)
      out.push_back(after(a[i], a[j]) ? a[j++] : a[i++]);
    out.insert(out.end(), a.begin() + std::ptrdiff_t(i), a.begin() + std::ptrdiff_t(mid));
    out.insert(out.end(), a.begin() + std::ptrdiff_t(j), a.begin() + std::ptrdiff_t(hi));
    std::copy(out.begin(), out.end(), a.begin() + std::ptrdiff_t(lo));
  }
};

} // namespace

// A script sees the order of the compare calls: it is the plain merge sort's, for orders a
// consistent compare function gives and for inconsistent ones, and the sort ends with every
// element still in the array. A compare function that changes the array while it sorts does
// not change what is written back.
TEST(JsNativeArray, SortCallsCompareInMergeOrder) {
  struct COMPARE {
    const char* script; // body of function (x, y) with the call's number in n
    std::function<double(double, double, int)> model;
  };
  const COMPARE compares[] = {
      {"return x - y;", [](double x, double y, int) { return x - y; }},
      {"return y - x;", [](double x, double y, int) { return y - x; }},
      {"return (x % 3) - (y % 3);",
       [](double x, double y, int) { return std::fmod(x, 3) - std::fmod(y, 3); }},
      {"return 1;", [](double, double, int) { return 1.0; }},
      {"return -1;", [](double, double, int) { return -1.0; }},
      {"return NaN;", [](double, double, int) { return std::nan(""); }},
      {"return (n % 3) - 1;", [](double, double, int n) { return double(n % 3 - 1); }},
      {"return n % 2 ? 'x' : '-1';", [](double, double, int n) { return n % 2 ? NAN : -1.0; }},
      {"return {valueOf: function () { return n % 2 ? 1 : -1; }};",
       // The result converts after the call has counted itself.
       [](double, double, int n) { return (n + 1) % 2 ? 1.0 : -1.0; }},
      {"if (n == 3) a.reverse(); return x - y;", [](double x, double y, int) { return x - y; }},
      {"if (n == 5) { a[0] = 1000; a[1] = undefined; } return x - y;",
       [](double x, double y, int) { return x - y; }},
  };
  // Inputs: count, then how element i is made.
  struct INPUT {
    size_t count;
    std::function<double(size_t)> element;
  };
  const INPUT inputs[] = {
      {2, [](size_t i) { return double(2 - i); }},
      {3, [](size_t i) { return double((i * 2) % 3); }},
      {5, [](size_t i) { return double(i); }},
      {16, [](size_t i) { return double(16 - i); }},
      {17, [](size_t i) { return double((i * 7) % 17); }},
      {100, [](size_t) { return 4.0; }},
      {257, [](size_t i) { return double((i * 40503) % 65536); }},
      {1000, [](size_t i) { return double((i * i * 31 + 7) % 1009); }},
  };
  for (const COMPARE& c : compares) {
    for (const INPUT& in : inputs) {
      std::vector<double> a;
      QString literal;
      for (size_t i = 0; i < in.count; i++) {
        a.push_back(in.element(i));
        literal += (i ? "," : "") + QString::number(a.back());
      }
      MERGE_MODEL model{c.model, QString()};
      model.sort(a, 0, a.size());
      QString expected;
      for (double v : a)
        expected += QString::number(v) + ',';
      const QString program =
          "var a = [" + literal + "], n = 0, calls = '';" +
          "a.sort(function (x, y) { calls += x + ',' + y + ';'; var r = (function () { " +
          c.script + " })(); n++; return r; });" +
          "var s = ''; for (var i = 0; i < a.length; i++) s += a[i] + ','; calls + ':' + s";
      SCOPED_TRACE(std::string(c.script) + " over " + std::to_string(in.count));
      std::unique_ptr<ESContext> cx(ESContext::init());
      ESCompletion done = cx->eval(QString(), program);
      ASSERT_EQ(done.kind, ESCompletion::NORMAL) << JS_Describe(cx.get(), done, true).toStdString();
      EXPECT_EQ(JS_Describe(cx.get(), done, true).toStdString(),
                ("string\t" + model.calls + ':' + expected).toStdString());
    }
  }
}

// A sort that an exception leaves, from its compare function or from an element's text at any
// comparison, leaves the array as it was, for arrays short and long, with holes and undefined.
TEST(JsNativeArray, SortLeftByAnExceptionKeepsTheArray) {
  const char* const arrays[] = {
      "[2, 1]",
      "[3, undefined, 1, , 2, undefined, 0]",
      "(function () { var a = []; for (var i = 0; i < 300; i++) a[i] = (i * 7) % 31; "
      "a[400] = 5; return a; })()",
  };
  struct SORT {
    const char* setup; // run before the array is read
    const char* sort;  // the sort, throwing at the conversion or call numbered k
  };
  const SORT sorts[] = {
      {"", "a.sort(function (x, y) { if (n++ == k) return x.y.z; return x - y; })"},
      {"for (var i = 0; i < 3; i++) a[i] = {i: i, toString: function () {"
       " if (on && n++ == k) return x.y.z; return 'v' + this.i; }};",
       "a.sort()"},
  };
  for (const char* array : arrays) {
    for (const SORT& sort : sorts) {
      for (int k : {0, 1, 7, 60, 500}) {
        SCOPED_TRACE(std::string(array) + " " + sort.sort + " k=" + std::to_string(k));
        std::unique_ptr<ESContext> cx(ESContext::init());
        cx->eval(QString(),
                 QStringLiteral("var a = %1, n = 0, k = %2, on = false;").arg(array).arg(k) +
                     sort.setup);
        const QString State = QStringLiteral("on = false; a.join() + ':' + a.length");
        const QString Before = JS_Describe(cx.get(), cx->eval(QString(), State), true);
        ESCompletion done =
            cx->eval(QString(), "on = true; " + QString::fromLatin1(sort.sort) + "; 'sorted'");
        const std::string Done = JS_Describe(cx.get(), done, true).toStdString();
        if (k == 0 || Done != "string\tsorted") {
          EXPECT_EQ(Done, "throw\tTypeError: can't convert undefined to an object");
          EXPECT_EQ(JS_Describe(cx.get(), cx->eval(QString(), State), true).toStdString(),
                    Before.toStdString());
        }
        EXPECT_EQ(cx->callDepth, 0);
      }
    }
  }
}

// Loops over a length the script gives stop with the context, keeping what they did.
TEST(JsNativeArray, HugeLengthsStop) {
  for (const char* text :
       {"Array(4294967295).join('-')", "Array(4294967295).toString()",
        "Array(4294967295).reverse()", "Array(4294967295).shift()", "Array(4294967295).slice(0)",
        "Array(4294967295).concat([1])", "var a = Array(4294967295); a[0] = 1; a.slice(0)",
        "var a = [3, 1]; a[2147483646] = 2; a.sort()"}) {
    SCOPED_TRACE(text);
    std::unique_ptr<ESContext> cx(ESContext::init(new CLimitedContext(20)));
    ESCompletion c = cx->eval(QString(), QString::fromLatin1(text));
    EXPECT_EQ(c.kind, ESCompletion::NORMAL);
    EXPECT_EQ(cx->callDepth, 0);
  }
}

// A native pays for its work: one instruction per element, so that a limit of 100,000
// instructions stops it early (the shift of 70,000 holes once took seconds, the join of
// 2^32 - 1 elements gigabytes). A missing element is looked up without making an atom for its
// index.
TEST(JsNativeArray, NativesPayForTheirWorkWithinTheLimit) {
  for (const char* text :
       {"Array(300000).shift()", "(new Array(4294967295)).join(',')", "Array(300000).reverse()",
        "var a = Array(70000); a[69999] = 1; a.sort()", "Array(70000).concat(Array(70000))"}) {
    SCOPED_TRACE(text);
    std::unique_ptr<ESContext> cx(ESContext::init(new CLimitedContext(100000)));
    ESCompletion c = cx->eval(QString(), QString::fromLatin1(text));
    EXPECT_EQ(c.kind, ESCompletion::NORMAL) << JS_Describe(cx.get(), c, true).toStdString();
    EXPECT_FALSE(cx->shouldContinue()); // the limit, not the work's end, stopped it
  }
  // The names of the program are made when it compiles; its natives make none.
  const QString Program = QStringLiteral("Array(70000).shift(); Array(99999).join()");
  std::unique_ptr<ESContext> cx(ESContext::init(new CLimitedContext(100000)));
  cx->eval(QString(), "if (false) { " + Program + " }");
  const U32 Atoms = ESAtom::count();
  cx->eval(QString(), Program);
  EXPECT_EQ(ESAtom::count(), Atoms);
  // Element for element within the limit, the natives still finish.
  const JS_ROW rows[] = {{"var a = [3, 1, 2]; a.shift() + ':' + a.join()", "string\t3:1,2"},
                         {"[1, 2, 3].concat([4]).reverse().join()", "string\t4,3,2,1"},
                         {"[3, 1, 2].sort().slice(1).join()", "string\t2,3"}};
  JS_CheckRows(rows);
}

// A native makes no more than a million elements: a split into more is refused before the
// parts are made.
TEST(JsNativeArray, SplitIntoTooManyElementsIsRefused) {
  const JS_ROW rows[] = {
      {"var s = 'a'; for (var i = 0; i < 21; i++) s += s; s.split('')",
       "throw\tRangeError: too many elements"},
      {"var s = 'a,'; for (var i = 0; i < 20; i++) s += s; s.split(',')",
       "throw\tRangeError: too many elements"},
      {"var s = 'a'; for (var i = 0; i < 10; i++) s += s; s.split('a').length", "number\t1025"}};
  JS_CheckRows(rows);
}
