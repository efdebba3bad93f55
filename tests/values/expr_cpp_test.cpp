// Expressions on a C++ program (cpp_m3_O0.elf, built with arm-none-eabi-g++): names that are no
// locals resolve without recursing through "this", members resolve through "this" inside a
// member function, and values, sizes and enumerations agree with gdb-multiarch stopped at the
// same line under QEMU. Also: sizeof of every global object of every firmware fixture equals
// its ELF symbol size (readelf).
#include <gtest/gtest.h>

#include <QDir>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>

#include "symbols/symdb.h"
#include "tests/values/expr_test_util.h"
#include "tests/values/values_oracle.h"
#include "tools/exprctl/exprtarget.h"
#include "values/CExpression.h"

namespace {

const char* const ELF = "cpp_m3_O0.elf";

struct OURS {
  I32 Status;    // of Evaluate
  QString Value; // number text, "error" when the text does not evaluate
  QString Error; // the error text
};

OURS _Evaluate(const QString& Text, const CSrcLoc& Scope) {
  CExpression e(Text);
  const I32 Status = e.Evaluate(Scope);
  if (Status < 0) return {Status, QStringLiteral("error"), e.GetErrorText()};
  const CSymbol& r = e.GetResult();
  bool Ok = false;
  const U64 Bits = r.GetValueU64(&Ok, true);
  const QString Value = r.Kind == TYPE_KIND_POINTER && Ok
                            ? QString::number(Bits)
                            : r.GetValueText(10, false, false, false, false);
  return {Status, Value, QString()};
}

class ExprCpp : public ::testing::Test {
protected:
  void SetUp() override {
    Elf = ORACLE_Firmware(ELF);
    QString Why;
    ASSERT_TRUE(EXPRTARGET_Open(QStringLiteral(CORE_PLUGIN_PATH), Elf, &Why)) << Why.toStdString();
  }
  void TearDown() override {
    EXPRTARGET_Disconnect();
    ELF_Close();
  }

  QString Elf;
};

// Outside a member function nothing is retried through "this": a global, an unknown name and
// "this" itself end at once (each used to recurse until the stack overflowed).
TEST_F(ExprCpp, NamesOutsideMemberFunctionsDoNotRecurse) {
  // clang-format off
  const struct { const char* sText; I32 Status; const char* sError; } aCases[] = {
    {"sizeof(g_int)", 8,                    ""},
    {"sizeof(g_counter.step)", 8,           ""},
    {"nosuch", EXPR_UNKNOWN_OPERAND,        "unknown operand \"nosuch\""},
    {"this", EXPR_UNKNOWN_OPERAND,          "unknown operand \"this\""},
    {"total", EXPR_UNKNOWN_OPERAND,         "unknown operand \"total\""},
    {"this->total", EXPR_EVAL_ERROR,
     "Error evaluating operator -> : unknown operand \"this\""},
  };
  // clang-format on
  const QString Main = EXPRTEST_MarkedLine("cpp.cpp", "g_sink = (uint32_t)(uintptr_t)");
  for (const CSrcLoc& Scope : {CSrcLoc(), CSrcLoc::FromText(Main)}) {
    for (const auto& c : aCases) {
      CExpression e(QString::fromLatin1(c.sText));
      EXPECT_EQ(c.Status, e.Evaluate(Scope)) << c.sText;
      if (c.Status < 0) {
        EXPECT_EQ(c.sError, e.GetErrorText().toStdString()) << c.sText;
      }
    }
  }
}

// Inside counter::add a member name resolves through "this", and locals, parameters and
// globals resolve as in C; every value equals gdb's at the same line.
TEST_F(ExprCpp, MembersThroughThisAgreeWithGdb) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const QString InAdd = EXPRTEST_MarkedLine("cpp.cpp", "/* in add */");
  ASSERT_FALSE(InAdd.isEmpty());
  QString Why;
  ASSERT_TRUE(EXPRTARGET_RunTo(InAdd, &Why)) << Why.toStdString();
  const CSrcLoc Scope = CSrcLoc::FromText(InAdd);
  const QStringList aTexts = {"total",        "step",   "this->total", "(*this).step",
                              "total+step*2", "n",      "g_int",       "g_counter.total",
                              "this",         "&total", "sizeof(step)"};
  QList<OURS> Ours;
  QStringList Commands;
  for (const QString& Text : aTexts) {
    Ours.append(_Evaluate(Text, Scope));
    Commands << QStringLiteral("print ") + Text;
  }
  // The same names from no scope: the selected frame is in add too.
  EXPECT_EQ(Ours[0].Value.toStdString(), _Evaluate("total", CSrcLoc()).Value.toStdString());
  EXPECT_EQ(EXPR_UNKNOWN_OPERAND, _Evaluate("nosuch", Scope).Status);
  EXPRTARGET_Disconnect();
  ELF_Close();
  QList<ORACLE_REPLY> Replies;
  ASSERT_TRUE(ORACLE_RunGdb(Elf, InAdd, Commands, &Replies, &Why)) << Why.toStdString();
  for (int i = 0; i < aTexts.size(); ++i) {
    const QString Gdb =
        Replies[i].Failed ? QStringLiteral("error") : EXPRTEST_Number(Replies[i].Output);
    EXPECT_EQ(Gdb.toStdString(), Ours[i].Value.toStdString())
        << aTexts[i].toStdString() << ": " << Ours[i].Error.toStdString();
  }
}

struct GDB_CASE {
  const char* sOurs; // the text as this evaluator takes it
  const char* sGdb;  // the text as gdb takes it (C++ comparisons give bool there)
};

// Bit fields take their field value in arithmetic, enumerations their size and signedness
// from the debug information, and sizes equal gdb's.
// clang-format off
const GDB_CASE _aValueCases[] = {
  {"g_bits.mid", "g_bits.mid"},
  {"g_bits.mid==11259375", "(int)(g_bits.mid==11259375)"},
  {"g_bits.mid+0", "g_bits.mid+0"},
  {"g_bits.low*2", "g_bits.low*2"},
  {"g_bits.top+0", "g_bits.top+0"},
  {"-g_bits.top", "-g_bits.top"},
  {"(g_bits.top)<(0)", "(int)(g_bits.top<0)"},
  {"g_bitss[1].top*g_bitss[1].low", "g_bitss[1].top*(int)g_bitss[1].low"},
  {"sizeof(g_neg)", "sizeof(g_neg)"},
  {"sizeof(g_narrow)", "sizeof(g_narrow)"},
  {"g_neg==W4_NEG", "(int)(g_neg==W4_NEG)"},
  {"g_max==W4_MAX", "(int)(g_max==W4_MAX)"},
  {"W4_NEG+0", "W4_NEG+0"},
  {"W4_MAX+0", "W4_MAX+0"},
  {"g_neg+0", "g_neg+0"},
  {"(g_neg)<(0)", "(int)(g_neg<0)"},
  {"g_max-1", "g_max-1"},
  {"g_narrow+0", "g_narrow+0"},
  {"N_MAX+0", "N_MAX+0"},
  {"g_wides[2]+0", "g_wides[2]+0"},
  {"sizeof(g_ptrs)", "sizeof(g_ptrs)"},
  {"sizeof(g_texts)", "sizeof(g_texts)"},
  {"sizeof(g_fn)", "sizeof(g_fn)"},
  {"&g_fn", "(unsigned)&g_fn"},
  {"sizeof(&g_fn)", "sizeof(&g_fn)"},
  {"*&g_fn", "(unsigned)*&g_fn"},
};
// clang-format on

TEST_F(ExprCpp, ValuesAgreeWithGdb) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const QString InAdd = EXPRTEST_MarkedLine("cpp.cpp", "/* in add */");
  QString Why;
  ASSERT_TRUE(EXPRTARGET_RunTo(InAdd, &Why)) << Why.toStdString();
  QList<OURS> Ours;
  QStringList Commands;
  for (const GDB_CASE& c : _aValueCases) {
    Ours.append(_Evaluate(QString::fromLatin1(c.sOurs), CSrcLoc()));
    Commands << QStringLiteral("print %1").arg(QLatin1String(c.sGdb));
  }
  EXPRTARGET_Disconnect();
  ELF_Close();
  QList<ORACLE_REPLY> Replies;
  ASSERT_TRUE(ORACLE_RunGdb(Elf, InAdd, Commands, &Replies, &Why)) << Why.toStdString();
  for (int i = 0; i < Ours.size(); ++i) {
    const QString Gdb =
        Replies[i].Failed ? QStringLiteral("error") : EXPRTEST_Number(Replies[i].Output);
    EXPECT_EQ(Gdb.toStdString(), Ours[i].Value.toStdString())
        << _aValueCases[i].sOurs << ": " << Ours[i].Error.toStdString();
  }
}

// Data objects of an ELF as readelf lists them: name to size, for names that occur once and
// that an expression can write (no compiler-made "name.0" statics).
QMap<QString, U64> _ElfObjects(const QString& Path) {
  QProcess p;
  p.start(QStringLiteral("readelf"), {QStringLiteral("-sWC"), Path}); // C++ names demangled
  p.waitForFinished(60000);
  QMap<QString, U64> Sizes;
  QMap<QString, int> Count;
  for (const QString& Line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
    const QStringList f = Line.simplified().split(' ');
    if (f.size() < 8 || f[3] != QLatin1String("OBJECT") || f[2].toULongLong() == 0) continue;
    if (f[7].contains(QLatin1Char('.'))) continue;
    Sizes.insert(f[7], f[2].toULongLong());
    ++Count[f[7]];
  }
  for (auto It = Count.constBegin(); It != Count.constEnd(); ++It) {
    if (It.value() > 1) Sizes.remove(It.key());
  }
  return Sizes;
}

TEST(ExprSizeof, EveryGlobalObjectOfEveryFixtureHasItsSymbolSize) {
  if (QStandardPaths::findExecutable(QStringLiteral("readelf")).isEmpty())
    GTEST_SKIP() << "readelf not installed";
  QStringList Elfs;
  for (const char* sDir : {"", "/../elf"}) {
    const QDir Dir(QStringLiteral(TAVIO_FIRMWARE_DIR) + QLatin1String(sDir));
    for (const QString& Name : Dir.entryList({QStringLiteral("*.elf")}, QDir::Files))
      Elfs.append(Dir.filePath(Name));
  }
  ASSERT_FALSE(Elfs.isEmpty());
  int Checked = 0;
  for (const QString& Elf : Elfs) {
    const QMap<QString, U64> Objects = _ElfObjects(Elf);
    QString Why;
    ASSERT_TRUE(EXPRTARGET_Open(QStringLiteral(CORE_PLUGIN_PATH), Elf, &Why)) << Why.toStdString();
    for (auto It = Objects.constBegin(); It != Objects.constEnd(); ++It) {
      CExpression e(QStringLiteral("sizeof(") + It.key() + QLatin1Char(')'));
      if (e.Evaluate(CSrcLoc()) < 0) continue; // no debug information for it
      bool Ok = false;
      const U64 Size = e.GetResult().GetValueU64(&Ok, false);
      ++Checked;
      EXPECT_TRUE(Ok && Size == It.value())
          << Elf.toStdString() << ": sizeof(" << It.key().toStdString() << ") = " << Size
          << ", symbol size " << It.value();
    }
    ELF_Close();
  }
  EXPECT_GT(Checked, 0);
}

} // namespace
