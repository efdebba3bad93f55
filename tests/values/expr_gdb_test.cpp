// Constant expressions evaluated here and by gdb-multiarch's print on the values firmware
// (no target needed): equal values, and the deliberate differences, each with its reason,
// still differ (skipped without gdb-multiarch).
#include <gtest/gtest.h>

#include <QStandardPaths>

#include "tests/values/expr_test_util.h"
#include "tests/values/type_test_util.h"
#include "values/CExpression.h"

namespace {

struct GDB_CASE {
  const char* sOurs;    // the text as this evaluator takes it
  const char* sGdb;     // the text as gdb takes it
  const char* sDiffers; // why the values differ; null when they are equal
};

// clang-format off
const GDB_CASE _aCases[] = {
  {"-7/2", "-7/2", nullptr},
  {"-7%2", "-7%2", nullptr},
  {"0x100000000|1", "0x100000000|1", nullptr},
  {"0x100000000*3+1", "0x100000000*3+1", nullptr},
  {"0xFFFFFFFFFFFFFFFF/2", "0xFFFFFFFFFFFFFFFF/2", nullptr},
  {"0x10+010", "0x10+010", nullptr},
  {"10u*3", "10u*3", nullptr},
  {"1152921504606846976==1152921504606846977", "1152921504606846976==1152921504606846977", nullptr},
  {"(1)<(2)", "1<2", nullptr},
  {"2+1.5", "2+1.5", nullptr},
  {"!0.0", "!0.0", nullptr},
  {"3&&0.5", "3&&0.5", nullptr},
  {"(char)300", "(char)300", nullptr},
  {"(unsigned int)5", "(unsigned int)5", nullptr},
  {"(long long)5", "(long long)5", nullptr},
  {"(unsigned char)300", "(unsigned char)300", nullptr},
  {"sizeof(short)", "sizeof(short)", nullptr},
  {"(int*)0x100+1", "(int*)0x100+1", nullptr},
  {"(char*)0x100+3", "(char*)0x100+3", nullptr},
  {"7/0", "7/0", nullptr},
  {"0.1+0", "0.1+0", "float literals are 4 bytes here, double in gdb"},
  {"(1)<<(31)", "1<<31", "integer literals are unsigned long long here, int in gdb"},
  {"1<2", "1<2", "a<b is one identifier here: write (a)<(b)"},
  {"3 <= 4", "3 <= 4", "<= cannot be written: the tokenizer stops at ="},
  {"7.0/0", "7.0/0", "division by zero is an evaluation error here, inf in gdb"},
};
// clang-format on

// gdb's answer to each print, in order, as a number text ("error" for a refused one).
QStringList _GdbValues(const QString& Elf) {
  QStringList Commands;
  for (const GDB_CASE& c : _aCases)
    Commands << QStringLiteral("print %1").arg(QLatin1String(c.sGdb));
  QStringList Values;
  for (const QString& Answer : EXPRTEST_GdbBatch(Elf, Commands))
    Values.append(EXPRTEST_Number(Answer));
  return Values;
}

QString _OurValue(const char* sText) {
  CExpression e(QString::fromLatin1(sText));
  if (e.Evaluate(CSrcLoc()) < 0) return QStringLiteral("error");
  return e.GetResult().GetValueText(10, false, false, false, false);
}

TEST(ExprGdbTest, ConstantsAgreeWithGdb) {
  if (QStandardPaths::findExecutable(QStringLiteral("gdb-multiarch")).isEmpty())
    GTEST_SKIP() << "gdb-multiarch not installed";
  ASSERT_TRUE(TEST_InstallArmBaseTypes());
  const QStringList Gdb = _GdbValues(TEST_ValuesFirmware("values_m3_O0.elf"));
  ASSERT_EQ(sizeof(_aCases) / sizeof(_aCases[0]), (size_t)Gdb.size());
  for (size_t i = 0; i < sizeof(_aCases) / sizeof(_aCases[0]); ++i) {
    const GDB_CASE& c = _aCases[i];
    const QString Ours = _OurValue(c.sOurs);
    if (c.sDiffers == nullptr)
      EXPECT_EQ(Gdb[i].toStdString(), Ours.toStdString()) << c.sOurs;
    else
      EXPECT_NE(Gdb[i].toStdString(), Ours.toStdString()) << c.sOurs << ": " << c.sDiffers;
  }
  TEST_RestorePlugin();
}

} // namespace
