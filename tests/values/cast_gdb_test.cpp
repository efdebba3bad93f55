// Casts of integers against gdb-multiarch: every operand of the casts fixture (globals, packed
// structure members reached directly and through a pointer, bit fields, enumeration members,
// array elements, parameters and locals) to every integer type, each operand followed in
// memory by non-zero bytes, evaluated on the simulated target and by gdb on QEMU stopped at
// the same line, at -O0 (operands in memory) and -O2 (parameters and locals in registers).
// A cast converts the value: a wider type never reads the bytes after its operand.
#include <gtest/gtest.h>

#include "symbols/symdb.h"
#include "tests/values/expr_test_util.h"
#include "tests/values/values_oracle.h"
#include "tools/exprctl/exprtarget.h"
#include "values/CExpression.h"

namespace {

const char* const MARKER = "/* casts here */";

// The operands, each written the same for both evaluators.
const char* const _aOperands[] = {
    "c_cells.s8",  "c_cells.u8",  "c_cells.s16", "c_cells.u16", "c_cells.s32", "c_cells.u32",
    "c_cells.s64", "c_cells.u64", "c_cells.c",   "c_cells.b",   "c_cells.st",  "c_cells.ng",
    "c_cells.w",   "c_ptr->s8",   "c_ptr->u16",  "c_ptr->st",   "c_ptr->ng",   "c_ptr->w",
    "c_bits.sf",   "c_bits.uf",   "c_bits.big",  "c_bits.ll",   "c_bits.ull",  "c_s8[1]",
    "c_u8[0]",     "c_s16[1]",    "c_u16[0]",    "c_s32[1]",    "c_u32[0]",    "c_s64[1]",
    "c_u64[0]",    "c_states[0]", "c_negs[0]",   "s",           "u",           "h",
    "n",           "w",           "t",           "c_ptr",
};

// The types cast to: every integer width, signed and unsigned, typedef names, bool and the
// fixture's enumerations.
const char* const _aTypes[] = {
    "char",         "signed char", "unsigned char", "short",     "unsigned short",     "int",
    "unsigned int", "long",        "unsigned long", "long long", "unsigned long long", "int8_t",
    "uint16_t",     "int32_t",     "uint64_t",      "_Bool",     "enum small",         "enum neg",
    "enum wide16",
};

// The number our evaluator gives for the text, in the result type's sign; "error" when it does
// not evaluate. gdb's answer is its print of the text with a unary plus, which promotes the
// value to a number without character or enumerator names.
QString _Ours(const QString& Text, const CSrcLoc& Scope) {
  CExpression e(Text);
  if (e.Evaluate(Scope) < 0) return QStringLiteral("error");
  const CSymbol& r = e.GetResult();
  bool Ok = false;
  const I64 v = r.GetValueI64(&Ok);
  if (!Ok) return QStringLiteral("error");
  return r.Type.IsSigned ? QString::number(v) : QString::number((U64)v);
}

class CastGdb : public ::testing::TestWithParam<const char*> {};

TEST_P(CastGdb, EveryIntegerCastEqualsGdb) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const QString Elf = ORACLE_Firmware(GetParam());
  const QString Line = EXPRTEST_MarkedLine("casts.c", MARKER);
  ASSERT_FALSE(Line.isEmpty());
  QStringList Texts;
  for (const char* sType : _aTypes) {
    for (const char* sOperand : _aOperands)
      Texts << QStringLiteral("(%1)%2").arg(QLatin1String(sType), QLatin1String(sOperand));
  }
  QString Why;
  ASSERT_TRUE(EXPRTARGET_Open(QStringLiteral(CORE_PLUGIN_PATH), Elf, &Why)) << Why.toStdString();
  ASSERT_TRUE(EXPRTARGET_RunTo(Line, &Why)) << Why.toStdString();
  const CSrcLoc Scope = CSrcLoc::FromText(Line);
  ASSERT_TRUE(Scope.IsValid());
  QStringList Ours, Commands;
  for (const QString& Text : Texts) {
    Ours << _Ours(Text, Scope);
    Commands << QStringLiteral("print +") + Text; // the number, promoted: no character or name
  }
  EXPRTARGET_Disconnect();
  ELF_Close();
  QList<ORACLE_REPLY> Replies;
  ASSERT_TRUE(ORACLE_RunGdb(Elf, Line, Commands, &Replies, &Why)) << Why.toStdString();
  ASSERT_EQ(Texts.size(), Replies.size());
  for (int i = 0; i < Texts.size(); ++i) {
    const QString Gdb =
        Replies[i].Failed ? QStringLiteral("error") : EXPRTEST_Number(Replies[i].Output);
    EXPECT_EQ(Gdb.toStdString(), Ours[i].toStdString())
        << GetParam() << ": " << Texts[i].toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, CastGdb, ::testing::Values("casts_m3_O0.elf", "casts_m3_O2.elf"));

} // namespace
