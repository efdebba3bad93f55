// The compiler and the byte-code machine: tokens, syntax errors, listings of small programs,
// whole programs against node, the time limit, the stack limits, eval and load.
#include "js/ESClass.h"
#include "js/ESCode.h"
#include "js/ESCompiler.h"
#include "js/ESContext.h"
#include "js/ESNative.h"
#include "js_rows.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

namespace {

ESAtom* atom(const char* t) {
  return ESAtom::Intern(QString::fromUtf8(t));
}

// The type and text of a value as the rows of cases.txt write them.
QString describe(ESContext* cx, const ESCompletion& c) {
  return JS_Describe(cx, c, false);
}

// Runs a program in a context, as cases.txt describes the result.
QString run(ESContext* cx, const char* text) {
  return describe(cx, cx->eval(QString(), QString::fromUtf8(text)));
}

// Runs a program in a fresh context.
QString run(const QString& text) {
  std::unique_ptr<ESContext> cx(ESContext::init());
  return describe(cx.get(), cx->eval(QString(), text));
}

// The name, message and line of the error a text throws in a context, or "" when it throws
// none.
QString thrownError(ESContext* cx, const QString& text) {
  ESCompletion c = cx->eval(QString(), text);
  ESObject* e = ESValue::getObject(c.value);
  if (c.kind != ESCompletion::THROW || !e) return QString();
  ESClass* k = e->cls;
  return QStringLiteral("%1: %2 @%3")
      .arg(cx->toString(k->getProperty(cx, e, atom("name"))),
           cx->toString(k->getProperty(cx, e, atom("message"))),
           cx->toString(k->getProperty(cx, e, atom("lineNumber"))));
}

// The message and line of the syntax error a text raises, or "" when it compiles.
QString syntaxError(const QString& text) {
  std::unique_ptr<ESContext> cx(ESContext::init());
  ESCompletion c = cx->eval(QString(), text);
  ESObject* e = ESValue::getObject(c.value);
  if (c.kind != ESCompletion::THROW || !e) return QString();
  ESClass* k = e->cls;
  return QStringLiteral("%1: %2 @%3")
      .arg(cx->toString(k->getProperty(cx.get(), e, atom("name"))),
           cx->toString(k->getProperty(cx.get(), e, atom("message"))),
           cx->toString(k->getProperty(cx.get(), e, atom("lineNumber"))));
}

// The tokens of a text: names, numbers with their value, identifiers and strings with their
// text, and "^" before a token preceded by a line break; "!" and the message on an error.
QString tokens(const QString& text, I32* lastLine = nullptr) {
  std::unique_ptr<ESContext> cx(ESContext::init());
  ESCode code;
  ESCompiler c(cx.get());
  c.currentCode = &code;
  c.setSource(text);
  QStringList out;
  try {
    for (I32 t = c.next(); t != ES_TK_EOF; t = c.next()) {
      QString s = c.newlineBefore() ? QStringLiteral("^") : QString();
      if (t == ES_TK_NUMBER)
        s += QString::number(code.numbers[size_t(c.tokenValue())]);
      else if (t == ES_TK_IDENT || t == ES_TK_STRING)
        s += (t == ES_TK_IDENT ? "id:" : "str:") + ESAtom::byIndex(U32(c.tokenValue()))->text;
      else
        s += ESCompiler::tokenName(t);
      out << s;
    }
  } catch (const ESException& e) {
    ESObject* o = ESValue::getObject(e.value());
    out << QStringLiteral("!") + cx->toString(o->cls->getProperty(cx.get(), o, atom("message")));
  }
  if (lastLine) *lastLine = c.line();
  return out.join(QLatin1Char(' '));
}

// The listing of a program's block and of every function block compiled with it.
QString listing(const QString& text) {
  std::unique_ptr<ESContext> cx(ESContext::init());
  cx->sourceText = text;
  ESCompiler c(cx.get());
  c.setSource(text);
  std::unique_ptr<ESCode> program(c.compileProgram());
  char* buf = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&buf, &size);
  auto list = [&](const ESCode* code) {
    for (I32 pc = 0; pc < code->length;)
      pc = ESCode::listInstruction(code, cx->globalObject, pc, f);
  };
  for (const ESCode* fn : cx->functionTable) {
    fprintf(f, "function%s%s\n", fn->needsActivation ? " activation" : "",
            fn->usesArguments ? " arguments" : "");
    list(fn);
  }
  fprintf(f, "program\n");
  list(program.get());
  fclose(f);
  QString out = QString::fromUtf8(buf, int(size));
  free(buf);
  // Offsets are dropped: the rows read as instruction sequences.
  QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (QString& l : lines) {
    if (l.size() > 7 && l[4] == QLatin1Char(':')) l = l.mid(7);
    l.replace(QLatin1Char('\t'), QLatin1Char(' '));
  }
  // Hidden names count on across the process: "CG#" stands for any of them.
  return lines.join(QStringLiteral("; ")).replace(QRegularExpression("CG[0-9]+"), "CG#");
}

} // namespace

struct TOKEN_ROW {
  const char* text;   // source text
  const char* tokens; // expected tokens
};

TEST(JsLexer, TokenStreams) {
  const TOKEN_ROW rows[] = {
      {"a === b;", "id:a === id:b ;"},
      {"x\n++y", "id:x ^++ id:y"},
      {"a /* one\ntwo\nthree */ b", "id:a id:b"},
      {"'\\101' \"\\400\" '\\x41\\u0042' '\\b\\f\\n\\r\\t' '\\q\\'\\\"\\\\'",
       "str:A str: 0 str:AB str:\b\f\n\r\t str:q'\"\\"},
      {"'\\x4'", "!malformed hex escape sequence"},
      {"'\\u12'", "!malformed hex escape sequence"},
      {"caf\xc3\xa9", "id:caf !unknown character '\xc3\xa9'"},
      {"#", "!unknown character '#'"},
      {".5 a.b 1.e3 1e+ 09 0x 0x1F 017 1.5e-2 3E2 5e 0.25",
       "0.5 id:a . id:b 1000 1 0 9 0 31 15 0.015 300 5 0.25"},
      {"'abc", "!end of file in string constant"},
      {"'ab\ncd'", "!newline in string constant"},
      {"'ab\\", "!end of file in string constant"},
      {"<<= >>>= >>= >>> >> <= >= != !== == = && || &= |= ^= += -= *= /= %= ++ -- ~ ?",
       "<<= >>>= >>= >>> >> <= >= != !== == = && || &= |= ^= += -= *= /= %= ++ -- ~ ?"},
      {"a // comment\nb", "id:a ^id:b"},
      {"a\rb", "id:a ^id:b"},
      {"/* open", ""},
      {"if else while do catch true null", "if else while do catch token<181> token<183>"},
      {"$x _y Z9", "id:$x id:_y id:Z9"},
  };
  for (const TOKEN_ROW& r : rows)
    EXPECT_EQ(tokens(QString::fromUtf8(r.text)).toStdString(), r.tokens) << r.text;
}

TEST(JsLexer, LinesAndNames) {
  I32 line = 0;
  tokens("a /* one\ntwo\nthree */ b", &line);
  EXPECT_EQ(line, 3);
  tokens("a\r\nb\rc", &line);
  EXPECT_EQ(line, 2);
  // An escape of 128 adds the character 128.
  EXPECT_EQ(tokens("'\\x80' '\\200'").toStdString(), "str:\xc2\x80 str:\xc2\x80");
  EXPECT_EQ(ESCompiler::tokenName('('), "(");
  EXPECT_EQ(ESCompiler::tokenName(153), "a number");
  EXPECT_EQ(ESCompiler::tokenName(186), "++");
  EXPECT_EQ(ESCompiler::tokenName(214), "try-catch-finally");
  EXPECT_EQ(ESCompiler::tokenName(182), "token<182>");
  EXPECT_EQ(ESCompiler::tokenName(158), "token<158>");
  EXPECT_EQ(syntaxError("x = 1;\n'abc"), "SyntaxError: end of file in string constant @2");
}

struct ERROR_ROW {
  const char* text;    // program
  const char* message; // "name: message @line", empty when the text runs
};

TEST(JsParser, SyntaxErrors) {
  const ERROR_ROW rows[] = {
      {"a === b;", "SyntaxError: expected ; found === @1"},
      {"x = 1 y = 2", "SyntaxError: expected ; found an identifier @1"},
      {"x = 1\ny = 2", ""},
      {"for (var a, b in o) ;", "SyntaxError: too many variables in for-in expression @1"},
      {"\nreturn 1;", "SyntaxError: return not in a function @2"},
      {"switch (1) { default: ; default: ; }", "SyntaxError: default case already defined @1"},
      {"switch (1) { x; }",
       "SyntaxError: expected 'case' or 'default' but found 'an identifier' @1"},
      {"x = ;", "SyntaxError: expected an expression, found ; @1"},
      {"throw 1;", "SyntaxError: expected an expression, found throw @1"},
      {"try { } catch (e) { }", "SyntaxError: expected an expression, found try @1"},
      {"a = [1 2];", "SyntaxError: ']' or ',' expected, found a number @1"},
      {"a = {if: 1};",
       "SyntaxError: number, string, or identifier expected in object initialiser @1"},
      {"o.default;", "SyntaxError: expected an identifier found default @1"},
      {"o = {}; o['default'];", ""},
      {"x\n: 1;", "SyntaxError: expected an expression, found : @2"},
      {"a in b;", "SyntaxError: expected ; found in @1"},
      {"do x++; while (0);", "SyntaxError: expected { found an identifier @1"},
      {"f(1;", "SyntaxError: expected ) found ; @1"},
      {"1 = 2;", "SyntaxError: not lsh? @1"},
      {"f() = 2;", "SyntaxError: not lsh? @1"},
      {"delete 1;", "SyntaxError: not lsh? @1"},
      {"\n1++;", "SyntaxError: not lsh? @2"},
      {"for (1 in o) ;", "SyntaxError: not lsh? @1"},
      {"break;", "SyntaxError: 'break' not in a 'for' or 'while' loop @1"},
      {"while (0) { break nowhere; }", "SyntaxError: can't find label nowhere @1"},
      {"a: { continue a; }", "SyntaxError: labeled 'continue' doesn't mark a loop @1"},
      {"while (0) continue;", ""},
      {"continue;", ""},
      {"function f() {\n  return\n}\n}", "SyntaxError: expected an expression, found } @4"},
  };
  for (const ERROR_ROW& r : rows)
    EXPECT_EQ(syntaxError(QString::fromUtf8(r.text)).toStdString(), r.message) << r.text;
}

TEST(JsParser, NestingTooDeep) {
  // Parentheses, prefix operators, nested blocks and a long operator chain: each deeper than
  // the bound is refused at the line where the bound is reached; a long statement list is not.
  QString deep = QString(1000, QLatin1Char('(')) + "1" + QString(1000, QLatin1Char(')'));
  EXPECT_EQ(syntaxError("\n" + deep), "SyntaxError: nesting too deep @2");
  EXPECT_EQ(syntaxError(QString(1000, QLatin1Char('!')) + "1"), "SyntaxError: nesting too deep @1");
  EXPECT_EQ(syntaxError(QString(1000, QLatin1Char('{')) + QString(1000, QLatin1Char('}'))),
            "SyntaxError: nesting too deep @1");
  QString chain = "x = 1";
  for (int i = 0; i < 1000; i++)
    chain += "+1";
  EXPECT_EQ(syntaxError(chain), "SyntaxError: nesting too deep @1");
  // Function declarations nest through their bodies (50,000 once overflowed the stack), and
  // function expressions through their calls and bodies.
  EXPECT_EQ(syntaxError(QString("function f(){").repeated(50000) + QString(50000, '}')),
            "SyntaxError: nesting too deep @1");
  EXPECT_EQ(syntaxError("x = " + QString("function(){ return ").repeated(5000) + "1" +
                        QString(5000, '}')),
            "SyntaxError: nesting too deep @1");
  EXPECT_EQ(syntaxError(QString("function f(){").repeated(20) + QString(20, '}')), "");
  QString many;
  for (int i = 0; i < 5000; i++)
    many += "x = [1, 2, 3];\n";
  EXPECT_EQ(syntaxError(many), "");
  QString items = "x = [";
  for (int i = 0; i < 5000; i++)
    items += "1,";
  EXPECT_EQ(run(items + "]; x.length;"), "number\t5001");
}

TEST(JsCompiler, Smoke) {
  EXPECT_EQ(run("1+2;"), "number\t3");
  EXPECT_EQ(run("function f(a, b) { return a * b + 1; } f(3, 4);"), "number\t13");
}

struct LISTING_ROW {
  const char* text;    // program
  const char* listing; // functions then the program, instructions joined by "; "
};

TEST(JsGenerator, Listings) {
  const LISTING_ROW rows[] = {
      {"var x; x; 1;", "program; NUM_1; RET"},
      {"f().x; 1;", "program; CALLG f [idx=23], #0; GETF x; DROP; NUM_1; RET"},
      {"function f() { return arguments[0]; }",
       "function activation arguments; PUTLM arguments; GETLM arguments; GETF 0; RET; RETU; "
       "program; CLOSURE #0; PUTG f [idx=23]; UNDEFINED; RET"},
      {"function f() { var v = 1; function g() { return v; } return g; }",
       "function activation; CLOSURE #1; PUTLM g; NUM_1; PUTLM v; GETLM g; RET; RETU; function "
       "activation; GETW v; RET; RETU; program; CLOSURE #0; PUTG f [idx=23]; UNDEFINED; RET"},
      {"function f(a) { var b; delete b; return delete a; }",
       "function; FALSE; DROP; FALSE; RET; RETU; program; CLOSURE #0; PUTG f [idx=23]; UNDEFINED; "
       "RET"},
      {"new X; 1;", "program; NUM_1; RET"},
      {"new X(); 1;", "program; GETG X [idx=23]; NEWA #0; DROP; NUM_1; RET"},
      {"function f() { return 1; } function f() { return 2; }",
       "function; NUM_1; RET; RETU; function; NUM_2; RET; RETU; program; CLOSURE #0; PUTG f "
       "[idx=23]; CLOSURE #1; PUTG f [idx=23]; UNDEFINED; RET"},
      {"{ x = 5; }", "program; NUM 5; DUP; PUTG x [idx=23]; RET"},
      {"1+2;;", "program; UNDEFINED; RET"},
      {"for (;;) { break; }", "program; J 0006; J 0009; J 0003; UNDEFINED; RET"},
      {"do { continue; } while (x);", "program; J 0003; GETG x [idx=23]; JT 0000; UNDEFINED; RET"},
      {"while (x) { if (y) break; if (z) break; break; }",
       "program; GETG x [idx=23]; JF 001e; GETG y [idx=24]; JF 000f; J 001e; GETG z [idx=25]; JF "
       "0018; J 001e; J 001e; J 0000; UNDEFINED; RET"},
      {"switch (x) { case 1: y(); case '1': z(); }",
       "program; GETG x [idx=23]; DUP; NUM_1; IDENTITY; JT_DROP 0015; DUP; STR 1; IDENTITY; "
       "JT_DROP 001b; DROP; J 0021; CALLG y [idx=24], #0; DROP; CALLG z [idx=25], #0; DROP; "
       "UNDEFINED; RET"},
      {"a > b;", "program; GETG b [idx=23]; GETG a [idx=24]; LT; RET"},
      {"o.x++; ++o[k]; o.x--; o.y += 2;",
       "program; GETG o [idx=23]; STR x; POSTINCP; DROP; GETG o [idx=23]; GETG k [idx=24]; "
       "PREINCP; DROP; GETG o [idx=23]; STR x; POSTDECP; DROP; NUM_2; GETG o [idx=23]; STR y; "
       "ADDX; RET"},
      {"f()(); (function () {})();",
       "function; RETU; program; CALLG f [idx=23], #0; CALLV #0; DROP; CLOSURE #0; CALLV #0; RET"},
      {"with (o) { while (1) { break; } } a: with (o) with (p) break a;",
       "program; GETG o [idx=23]; WITH; NUM_1; JF 000e; J 000e; J 0004; ENDWITH; GETG o [idx=23]; "
       "WITH; GETW p; WITH; ENDWITH; ENDWITH; J 001e; ENDWITH; ENDWITH; UNDEFINED; RET"},
      {"for (var i = 0; i < 3; i++) ;", "program; NUM_0; PUTG i [idx=23]; J 000a; INCG i [idx=23]; "
                                        "GETG i [idx=23]; NUM_3; JLT 0007; UNDEFINED; RET"},
      {"for (k in o) ;", "program; GETG o [idx=24]; ENUM; PUTG CG# [idx=23]; J 000d; PUTG k "
                         "[idx=25]; GETG CG# [idx=23]; NEXT 000a; UNDEFINED; RET"},
      {"x = 7; y = 7; z = -1; w = 3;",
       "program; NUM 7; PUTG x [idx=23]; NUM 7; PUTG y [idx=24]; NUM_1; NEG; PUTG z [idx=25]; "
       "NUM_3; DUP; PUTG w [idx=26]; RET"},
      {"void 0; void f(); typeof x;",
       "program; CALLG f [idx=23], #0; VOID; DROP; GETG x [idx=24]; TYPEOF; RET"},
  };
  for (const LISTING_ROW& r : rows)
    EXPECT_EQ(listing(QString::fromUtf8(r.text)).toStdString(), r.listing) << r.text;
}

namespace {

struct CASE_ROW {
  QString program;  // program text
  QString expected; // "type\ttext"
  QString oracle;   // "node", or the reason of a deliberate difference
};

std::vector<CASE_ROW> readCases() {
  std::vector<CASE_ROW> rows;
  QFile f(QStringLiteral(JS_CASES));
  if (!f.open(QIODevice::ReadOnly)) return rows;
  for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    QStringList cols = line.split(QLatin1Char('\t'));
    if (cols.size() != 4) {
      ADD_FAILURE() << "bad row: " << line.toStdString();
      continue;
    }
    QString program = cols[0];
    program.replace(QChar(0xB6), QLatin1Char('\n'));
    rows.push_back({program, cols[1] + QLatin1Char('\t') + cols[2], cols[3]});
  }
  return rows;
}

// Evaluates each program of a JSON array in a fresh global with an indirect eval and prints
// its type and text, -0 told apart, as describe() does.
const char kNodeDriver[] = R"(
const vm = require('vm');
const rows = JSON.parse(require('fs').readFileSync(process.argv[2], 'utf8'));
function describe(v) {
  if (v === undefined) return 'undefined\t';
  if (v === null) return 'null\tnull';
  switch (typeof v) {
  case 'number': return 'number\t' + (Object.is(v, -0) ? '-0' : String(v));
  case 'boolean': return 'boolean\t' + v;
  case 'string': return 'string\t' + v;
  case 'function': return 'function\t';
  default: return 'object\t';
  }
}
for (const src of rows) {
  let out;
  try { out = describe(vm.runInNewContext('(0, eval)(src)', {src: src})); }
  catch (e) { out = 'throw\t' + (e && e.name); }
  console.log(out);
}
)";

} // namespace

TEST(JsCases, EngineRows) {
  std::vector<CASE_ROW> rows = readCases();
  ASSERT_FALSE(rows.empty());
  for (const CASE_ROW& r : rows)
    EXPECT_EQ(run(r.program).toStdString(), r.expected.toStdString()) << r.program.toStdString();
}

TEST(JsCases, NodeRows) {
  if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty()) GTEST_SKIP() << "no node";
  std::vector<CASE_ROW> rows;
  QJsonArray programs;
  for (const CASE_ROW& r : readCases()) {
    if (r.oracle != QLatin1String("node")) continue;
    rows.push_back(r);
    programs.append(r.program);
  }
  QTemporaryDir dir;
  QFile driver(dir.filePath("driver.js")), input(dir.filePath("rows.json"));
  ASSERT_TRUE(driver.open(QIODevice::WriteOnly) && input.open(QIODevice::WriteOnly));
  driver.write(kNodeDriver);
  input.write(QJsonDocument(programs).toJson());
  driver.close();
  input.close();
  QProcess node;
  node.start(QStringLiteral("node"), {driver.fileName(), input.fileName()});
  ASSERT_TRUE(node.waitForFinished(60000));
  QStringList out = QString::fromUtf8(node.readAllStandardOutput()).split(QLatin1Char('\n'));
  ASSERT_GE(out.size(), qsizetype(rows.size()));
  for (size_t i = 0; i < rows.size(); i++)
    EXPECT_EQ(out[qsizetype(i)].toStdString(), rows[i].expected.toStdString())
        << rows[i].program.toStdString();
}

namespace {

// The value of a global of a context.
ESValue global(ESContext* cx, const char* name) {
  return cx->globalObject->cls->getProperty(cx, cx->globalObject, atom(name));
}

} // namespace

// Texts made by + are plain strings: a long loop of them neither grows the process-wide atom
// table nor keeps the texts nothing holds, while the texts still held read back unchanged.
TEST(JsMachine, ConcatenationsKeepNoAtoms) {
  const QString program = QStringLiteral(
      "var s = ''; var keep = []; var k = 0;"
      "for (var i = 0; i < 100000; i++) { s = 'x' + i; if (i % 1000 == 0) keep[k++] = s; }");
  for (int pass = 0; pass < 2; pass++) {
    std::unique_ptr<ESContext> cx(ESContext::init());
    U32 before = ESAtom::count();
    ASSERT_EQ(cx->eval(QString(), program).kind, ESCompletion::NORMAL);
    if (pass == 1) {
      EXPECT_EQ(ESAtom::count(), before); // names interned by the first pass
    }
    EXPECT_LT(cx->textCount(), 3 * ESContext::kTextSweepMinimum);
    EXPECT_EQ(run(cx.get(), "keep[99] + '/' + keep[0] + '/' + s"), "string\tx99000/x0/x99999");
    EXPECT_EQ(run(cx.get(), "var o = {}; o['x' + 5] = 1; o.x5"), "number\t1");
  }
}

namespace {

// A context that notes the most texts it kept at any instruction.
class CTextWatch : public ESContext {
public:
  bool shouldContinue() override {
    peak = std::max(peak, textCount());
    return true;
  }
  size_t peak = 0; // most texts kept
};

} // namespace

// A run nested in a call or a native releases the texts it made that nothing holds, but
// never one that a native frame below it holds: the sort below keeps the element it moves in
// hand while the compare function makes thousands of long texts.
TEST(JsMachine, NestedRunsReleaseTheirTexts) {
  CTextWatch* watch = new CTextWatch;
  std::unique_ptr<ESContext> cx(ESContext::init(watch));
  EXPECT_EQ(run(cx.get(), "function f(n) { var s; for (var i = 0; i < n; i++) s = 'x' + i; "
                          "return s; } f(100000)"),
            "string\tx99999");
  EXPECT_LT(watch->peak, 3 * ESContext::kTextSweepMinimum);
  EXPECT_EQ(run(cx.get(), "var w = 'w'; for (var i = 0; i < 10; i++) w += w;"
                          "var t, r = ['p' + 1, 'q' + 2, 'r' + 3].sort(function (x, y) {"
                          "  for (var i = 0; i < 3000; i++) t = w + i; return x < y ? 1 : -1; });"
                          "r.join() + ':' + t.length"),
            "string\tr3,q2,p1:1028");
}

// A text built by appends is written once into the spare room of one buffer: the texts of the
// chain share it, each reading its own characters (a copy the host holds as well). An append
// to a text that is not the last of its chain copies it, and changes no other text; chains
// built side by side each keep their buffer.
TEST(JsMachine, AppendsWriteIntoTheBufferOfTheirChain) {
  std::unique_ptr<ESContext> cx(ESContext::init());
  auto text = [&](const char* name) {
    ESValue v;
    cx->lookupName(ESAtom::Intern(QString::fromLatin1(name)), &v);
    return cx->toString(v);
  };
  ASSERT_EQ(run(cx.get(), "var s = ''; for (var i = 0; i < 100; i++) s += 'ab';"
                          "var t = s; s += 'x'; s.length + t.length"),
            "number\t401");
  const QString s = text("s"), t = text("t");
  EXPECT_EQ(s.constData(), t.constData());
  EXPECT_EQ(run(cx.get(), "var u = t + 'y'; var w = s + 'z';"
                          "s.slice(198) + u.slice(198) + t.slice(198) + w.slice(198)"),
            "string\tabxabyababxz");
  EXPECT_NE(text("u").constData(), t.constData());
  EXPECT_EQ(text("w").constData(), s.constData());
  EXPECT_EQ(s, QString(QStringLiteral("ab").repeated(100) + QLatin1Char('x')));
  EXPECT_EQ(t, QStringLiteral("ab").repeated(100));
  ASSERT_EQ(run(cx.get(), "var p = '', q = '';"
                          "for (i = 0; i < 100; i++) { p += 'p'; q += 'q'; } p.length + q.length"),
            "number\t200");
  const QString p = text("p"), q = text("q");
  EXPECT_EQ(run(cx.get(), "p += 'P'; q += 'Q'; p.slice(98) + q.slice(98)"), "string\tppPqqQ");
  EXPECT_EQ(text("p").constData(), p.constData());
  EXPECT_EQ(text("q").constData(), q.constData());
  EXPECT_EQ(p, QStringLiteral("p").repeated(100));
}

// Elements are reached by their index, never by an atom: writing, reading, enumerating and
// deleting elements far beyond the ready-made index atoms leaves the atom table as it was.
TEST(JsMachine, ElementsMakeNoAtoms) {
  const QString program =
      QStringLiteral("var a = [], n = 0, s = 0;"
                     "for (var i = 0; i < 3000; i++) a.push(i);"
                     "a[100000] = 1; a[2147483646] = 2; a['5000'] = 3; delete a[2000];"
                     "for (var k in a) n++;"
                     "for (i = 0; i < 200000; i += 7) if (a[i] != undefined) s += a[i];"
                     "var b = Array(4294967295); typeof b[4000000000] + n + ':' + s");
  for (int pass = 0; pass < 2; pass++) {
    std::unique_ptr<ESContext> cx(ESContext::init());
    U32 before = ESAtom::count();
    EXPECT_EQ(run(cx.get(), program.toLatin1().constData()), "string\tundefined3003:642642");
    if (pass == 1) {
      // Names interned by the first pass; each compile of a for-in makes one hidden name.
      EXPECT_EQ(ESAtom::count(), before + 1);
    }
  }
}

TEST(JsMachine, TimeLimit) {
  for (const char* text :
       {"while (1) {}", "function a() { return b(); } function b() { return c(); }"
                        " function c() { while (1) {} } x = 1; a();"}) {
    SCOPED_TRACE(text);
    std::unique_ptr<ESContext> cx(ESContext::init(new CLimitedContext(1000)));
    cx->accumulator = ESValue::number(17);
    cx->stack[0] = ESValue::number(16);
    cx->stackTop = 1;
    ESCompletion c = cx->eval(QString(), QString::fromLatin1(text));
    EXPECT_EQ(c.kind, ESCompletion::NORMAL);
    EXPECT_EQ(cx->stackTop, 1);
    EXPECT_EQ(cx->accumulator.num, 17);
    EXPECT_EQ(cx->stack[0].num, 16);
    EXPECT_EQ(cx->scopeChain, nullptr);
    EXPECT_EQ(cx->thisObject, cx->globalObject);
    EXPECT_EQ(cx->argumentsBase, nullptr);
    EXPECT_EQ(cx->callDepth, 0);
  }
}

TEST(JsMachine, CallsLeaveTheStack) {
  std::unique_ptr<ESContext> cx(ESContext::init());
  ASSERT_EQ(cx->eval(QString(), "function f(a, b) { var c = 1; return typeof b; }"
                                "function g() { var v = arguments; return arguments.length; }"
                                "function h(a) { return arguments[2]; }")
                .kind,
            ESCompletion::NORMAL);
  ESObject* f = ESValue::getObject(global(cx.get(), "f"));
  ESObject* g = ESValue::getObject(global(cx.get(), "g"));
  ESObject* h = ESValue::getObject(global(cx.get(), "h"));
  ASSERT_TRUE(f && g && h);
  cx->accumulator = ESValue::number(5);
  ESValue one = ESValue::number(1), r;
  cx->callFunction(f, cx->globalObject, 1, &one, &r);
  EXPECT_EQ(ESValue::toQString(r), "undefined");
  EXPECT_EQ(cx->stackTop, 0);
  EXPECT_EQ(cx->accumulator.num, 5);
  ESValue three[] = {ESValue::number(1), ESValue::number(2), ESValue::number(3)};
  cx->callFunction(g, cx->globalObject, 3, three, &r);
  EXPECT_EQ(r.num, 3);
  // Without a `this` the global object stands in.
  ASSERT_EQ(cx->eval(QString(), "function self() { return this; }").kind, ESCompletion::NORMAL);
  cx->callFunction(ESValue::getObject(global(cx.get(), "self")), nullptr, 0, nullptr, &r);
  EXPECT_EQ(ESValue::getObject(r), cx->globalObject);
  // A function that needs an activation: surplus arguments are unnamed entries.
  cx->callFunction(h, cx->globalObject, 3, three, &r);
  EXPECT_EQ(r.num, 3);
  EXPECT_EQ(cx->stackTop, 0);
  EXPECT_EQ(cx->accumulator.num, 5);
  // An error thrown in a call leaves the caller's frame as it was.
  ASSERT_EQ(cx->eval(QString(), "function t() { var l = 1; return undefined(); }").kind,
            ESCompletion::NORMAL);
  ESObject* t = ESValue::getObject(global(cx.get(), "t"));
  EXPECT_THROW(cx->callFunction(t, cx->globalObject, 1, &one, &r), ESException);
  EXPECT_EQ(cx->stackTop, 0);
  EXPECT_EQ(cx->accumulator.num, 5);
  EXPECT_EQ(cx->scopeChain, nullptr);
}

TEST(JsMachine, ActivationLayout) {
  std::unique_ptr<ESContext> cx(ESContext::init());
  // The activation holds the parameter, two unnamed surplus entries, then the locals.
  ESCompletion c =
      cx->eval(QString(), "function f(a) { var l; with ({}) { l = 'local'; } return 1; }"
                          "f(1, 2, 3);");
  ASSERT_EQ(c.kind, ESCompletion::NORMAL);
  ESObject* act = nullptr;
  for (ESObject* o = cx->allObjects; o; o = o->nextAllocated) {
    if (o->cls == cx->activationClass && !o->props.empty() && o->props[0].name == atom("a"))
      act = o;
  }
  ASSERT_NE(act, nullptr);
  ASSERT_EQ(act->props.size(), 4u);
  EXPECT_EQ(act->props[0].value.num, 1);
  EXPECT_EQ(act->props[0].flags, U64(ES_PROP_PARAMETER | ES_PROP_DONTDELETE));
  EXPECT_EQ(act->props[1].name, nullptr);
  EXPECT_EQ(act->props[1].flags, U64(ES_PROP_DONTENUM));
  EXPECT_EQ(act->props[2].value.num, 3);
  EXPECT_EQ(act->props[3].name, atom("l"));
  EXPECT_EQ(ESValue::toQString(act->props[3].value), "local");
}

TEST(JsMachine, ConstructAndDeleteName) {
  EXPECT_EQ(run("function F() {} F.prototype = 5; o = new F(); o.x = 1; o.x").toStdString(),
            "number\t1");
  std::unique_ptr<ESContext> cx(ESContext::init());
  ASSERT_EQ(cx->eval(QString(), "function F() {} F.prototype = 5; o = new F();").kind,
            ESCompletion::NORMAL);
  EXPECT_EQ(ESValue::getObject(global(cx.get(), "o"))->prototype, cx->objectPrototype);
  // delete of a global by name finds no scope object: false, and the global stays.
  cx->globalObject->cls->putProperty(cx.get(), cx->globalObject, atom("gx"), esTrue);
  EXPECT_FALSE(cx->deleteName(atom("gx")));
  EXPECT_EQ(global(cx.get(), "gx").kind(), U32(ES_BOOLEAN));
  EXPECT_EQ(run("gx = 1; with ({}) { r = delete gx; } r + ':' + gx").toStdString(),
            "string\tfalse:1");
  EXPECT_EQ(run("o = {p: 1}; with (o) { r = delete p; } r + ':' + typeof o.p").toStdString(),
            "string\ttrue:undefined");
}

TEST(JsMachine, UnknownOpcode) {
  std::unique_ptr<ESContext> cx(ESContext::init());
  ESCode code;
  code.emitOp(ES_OP_NUM_1, 1);
  code.emitOp(ES_OP_INC, 1);
  code.emitOp(ES_OP_RET, 1);
  cx->sourceText = "x";
  testing::internal::CaptureStdout();
  ESObject* err = nullptr;
  try {
    cx->execute(&code);
  } catch (const ESException& e) {
    err = ESValue::getObject(e.value());
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "0001:  INC\n");
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->prototype, cx->typeErrorClass->prototypeObject);
  EXPECT_EQ(cx->toString(err->cls->getProperty(cx.get(), err, atom("message"))), "??");
}

TEST(JsMachine, StackLimits) {
  // Deep recursion ends in the fault: by the call depth, and by the value stack when each call
  // pushes many values.
  for (const char* text :
       {"function r(n) { return r(n + 1); } r(0);",
        "function r(n) { return r(n + 1, 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,"
        "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,"
        "16,17,18,19,20,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20); } r(0);",
        "function r() { return eval('r()'); } r();",
        // natives that call natives: the text of an array that holds itself
        "var a = []; a[0] = a; a.join();", "var a = [1]; a[1] = a; String(a);"}) {
    SCOPED_TRACE(text);
    std::unique_ptr<ESContext> cx(ESContext::init());
    QString message;
    try {
      cx->eval(QString(), QString::fromLatin1(text));
    } catch (const ESFatalError& e) {
      message = e.message();
    }
    EXPECT_EQ(message, "virtual machine stack too small");
    EXPECT_EQ(cx->stackTop, 0);
    EXPECT_EQ(cx->callDepth, 0);
  }
  // A full value stack: a call made with the stack nearly full.
  std::unique_ptr<ESContext> cx(ESContext::init());
  cx->stackTop = cx->stackCapacity - 2;
  QString message;
  try {
    cx->eval(QString(), "function f(a, b, c) { return [a, b, c, 1, 2, 3]; } f(1, 2, 3);");
  } catch (const ESFatalError& e) {
    message = e.message();
  }
  EXPECT_EQ(message, "virtual machine stack too small");
  EXPECT_EQ(cx->stackTop, cx->stackCapacity - 2);
  // The deepest calls still compile the deepest texts.
  QString nested = QString(kESMaxNesting - 10, QLatin1Char('(')) + "7" +
                   QString(kESMaxNesting - 10, QLatin1Char(')'));
  EXPECT_EQ(run("function r(n) { if (n < " + QString::number(ESContext::kMaxCallDepth - 10) +
                ") return r(n + 1); return eval('" + nested + "'); } r(0)")
                .toStdString(),
            "number\t7");
  // The depth the limit allows is reached.
  EXPECT_EQ(run("function d(n) { return n ? d(n - 1) + 1 : 0; } d(900)").toStdString(),
            "number\t900");
}

TEST(JsGlobal, EvalAndLoad) {
  const TOKEN_ROW evalRows[] = {
      {"eval(42)", "number\t42"},       {"o = {}; eval(o) == o", "boolean\ttrue"},
      {"eval('2 * 21')", "number\t42"}, {"eval('undefined()')", "undefined\t"},
      {"eval('x = ')", "undefined\t"},  {"load('/nonexistent/file.js')", "boolean\tfalse"},
  };
  for (const TOKEN_ROW& r : evalRows)
    EXPECT_EQ(run(r.text).toStdString(), r.tokens) << r.text;

  {
    // A String object evaluates its text.
    std::unique_ptr<ESContext> cx(ESContext::init());
    ESValue text = ESValue::fromText("1 + 1"), r;
    cx->toObject(&text);
    ESObject* evalFn = ESValue::getObject(global(cx.get(), "eval"));
    cx->callFunction(evalFn, cx->globalObject, 1, &text, &r);
    EXPECT_EQ(r.num, 2);
  }
  QTemporaryDir dir;
  auto write = [&](const char* name, const char* text) {
    QFile f(dir.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  };
  write("lib.js", "loaded = 'yes'; 5;");
  write("bad.js", "\n\nundefined();");
  std::unique_ptr<ESContext> cx(ESContext::init());
  cx->globalClass->searchDirs << QStringLiteral("/nonexistent") << dir.path();
  ESCompletion c = cx->eval("main.js", "r = load('lib.js'); r + ':' + loaded;");
  EXPECT_EQ(describe(cx.get(), c).toStdString(), "string\ttrue:yes");
  c = cx->eval("main.js", "load('" + dir.filePath("bad.js") + "');");
  ASSERT_EQ(c.kind, ESCompletion::THROW);
  ESObject* err = ESValue::getObject(c.value);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->prototype, cx->typeErrorClass->prototypeObject);
  EXPECT_EQ(cx->toString(err->cls->getProperty(cx.get(), err, atom("fileName"))),
            dir.filePath("bad.js"));
  EXPECT_EQ(err->cls->getProperty(cx.get(), err, atom("lineNumber")).num, 3);
}

TEST(JsCompiler, CompileFunction) {
  std::unique_ptr<ESContext> cx(ESContext::init());
  ESCompiler c(cx.get());
  ESObject* f = c.compileFunction("a, b", "var t = a * b; function inner(x) { return x + 1; }"
                                          " return inner(t);");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->function->parameterCount, 2);
  EXPECT_EQ(f->cls->getProperty(cx.get(), f, esAtomLength).num, 2);
  EXPECT_EQ(f->primitiveValue.atom, atom("anonymous"));
  ESValue args[] = {ESValue::number(6), ESValue::number(7)}, r;
  cx->callFunction(f, cx->globalObject, 2, args, &r);
  EXPECT_EQ(r.num, 43);
}

TEST(JsParser, EdgeCases) {
  const TOKEN_ROW rows[] = {
      // return on its own line returns undefined; the next line is a statement of its own.
      {"function f() { return\n 5; } typeof f()", "string\tundefined"},
      {"x = 0; while (1) { x = 1; break }\nx", "number\t1"},
      // A function in an if branch without braces is an expression: not hoisted.
      {"r = typeof g; if (1) function g() {}\nr + ':' + typeof g", "string\tundefined:function"},
      // new takes in the whole chain: the member c of the call's result is the constructor.
      {"a = {b: function (n) { return {c: function () { this.v = 'made' + n; }}; }};"
       " o = new a.b(1).c; o.v",
       "string\tmade1"},
      {"a = [1, , 2]; a.length", "number\t3"},
      {"a = []; a.length", "number\t0"},
      {"var f = function g() { return 'g'; }; g()", "string\tg"},
      {"function h() { function f() { return 1; } function f() { return 2; } return f(); } h()",
       "number\t2"},
      {"o = {1: 'one'}; o[1] + o['1']", "string\toneone"},
  };
  for (const TOKEN_ROW& r : rows)
    EXPECT_EQ(run(r.text).toStdString(), r.tokens) << r.text;
  // A key in brackets that is a string or a number literal is a member access.
  EXPECT_EQ(listing("f(o['x']);"), listing("f(o.x);"));
  EXPECT_EQ(listing("o[1];").toStdString(), "program; GETG o [idx=23]; GETF 1; RET");
}

// The too-many-names errors of a full atom table, each "got | expected" that differs; the atom
// table is process-wide and keeps every atom, so the test runs this in a child process.
namespace {
std::string tooManyNamesMismatches() {
  std::string out;
  auto check = [&](const QString& got, const char* expected) {
    if (got.toStdString() != expected) out += got.toStdString() + " | " + expected + "\n";
  };
  // Names made with every context ("length") still compile; new ones do not.
  std::unique_ptr<ESContext> first(ESContext::init());
  ESAtom* source = atom("evalSource"); // a name that stays addressable
  for (U32 i = 0; ESAtom::count() <= 0x10000; i++)
    ESAtom::Intern(QStringLiteral("filler%1").arg(i));
  check(syntaxError("length = 1;\nnewNameAfterTheTableIsFull = 2;"),
        "SyntaxError: too many names (more than 65536) @2");
  check(syntaxError("length = {};\n\nlength[123456.75];"),
        "SyntaxError: too many names (more than 65536) @3");
  check(syntaxError("'a text never seen before';"),
        "SyntaxError: too many names (more than 65536) @1");
  // eval passes the error on instead of answering undefined (other syntax errors it does not,
  // JsGlobal.EvalAndLoad).
  std::unique_ptr<ESContext> cx(ESContext::init());
  ESObject* g = cx->globalObject;
  g->cls->putProperty(cx.get(), g, source, ESValue::fromText(QStringLiteral("\nnewName = 1")));
  check(thrownError(cx.get(), "1;\n\n\neval(evalSource);"),
        "SyntaxError: too many names (more than 65536) @2");
  return out;
}
} // namespace

// Filling the atom table in a child process leaves this one's table as it was, so the whole
// program still runs in one process.
TEST(JsParser, TooManyNames) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string mismatches = tooManyNamesMismatches();
        fprintf(stderr, "%s", mismatches.c_str());
        exit(mismatches.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A function whose code outgrows the 16-bit code offsets is a script error, at the top level,
// in a function and through eval.
TEST(JsCompiler, CodeTooLongIsAScriptError) {
  QString cases;
  for (int i = 0; i < 5000; i++)
    cases += QStringLiteral("case %1: r = %1; break;\n").arg(i);
  const QString program = QStringLiteral("var r; switch (4999) {\n") + cases + QStringLiteral("}");
  const std::string message = "code too long (more than 65535 bytes in one function)";
  // The line is where the text ends: the code is made after the whole text is read.
  EXPECT_EQ(syntaxError(program).toStdString(), "SyntaxError: " + message + " @5002");
  EXPECT_EQ(syntaxError(QStringLiteral("function f() {\n") + program + QStringLiteral("\n}"))
                .toStdString(),
            "SyntaxError: " + message + " @5004");
  std::unique_ptr<ESContext> cx(ESContext::init());
  ESObject* g = cx->globalObject;
  g->cls->putProperty(cx.get(), g, atom("text"), ESValue::fromText(program));
  EXPECT_EQ(thrownError(cx.get(), "1;\n\neval(text);").toStdString(),
            "SyntaxError: " + message + " @5002");
  // Half as many cases fit.
  EXPECT_EQ(
      run(program.left(program.indexOf(QStringLiteral("case 2500:"))) + QStringLiteral("}; r"))
          .toStdString(),
      "undefined\t");
}
